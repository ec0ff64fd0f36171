// The decoder's error path: message to standard output, exit status -1.
#include "jpeg/JpegError.h"

#include <stdio.h>
#include <stdlib.h>

const char kUnsupportedPlaneSize[] = "Unsupported plane size.\n";
const char kInvalidHuffmanTable[] = "Invalid huffman table.\n";
const char kUnsupportedJpegFormat[] = "Unsupported JPEG format.\n";
const char kUnsupportedSegment[] = "Unsupported segment.\n";
const char kUnexpectedRestartEnd[] = "Unexpected termination of restart interval.\n";
const char kUnexpectedImageBeginning[] = "Unexpected image beginning signal.\n";
const char kInvalidHuffmanCode[] = "Invalid huffman code.\n";
const char kUnexpectedMarker[] = "Unexpected marker.\n";

namespace {
JpegErrorHandler errorHandler = nullptr;
}

void SetJpegErrorHandler(JpegErrorHandler handler) { errorHandler = handler; }

void JpegFail(const char* message) {
  if (errorHandler) errorHandler(message);
  // printf rather than the stdout stream itself, which the 32-bit Windows
  // headers reach through a pointer kept in initialised data (a section of
  // its own in the installer stub).
  printf("%s", message);
  fflush(nullptr);
  exit(-1);
}
