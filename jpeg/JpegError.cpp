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
  fputs(message, stdout);
  fflush(stdout);
  exit(-1);
}
