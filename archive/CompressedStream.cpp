#include "archive/CompressedStream.h"

#include <stdio.h>
#include <string.h>

#include "archive/ArchiveFormat.h"
#include "archive/Dcl.h"
#include "fileio/MessageBox.h"

namespace {

const char messageCaption[] = "Install";

// Which kit operation a file-to-file call runs; also chooses the messages.
enum StreamOperation { Compressing, Expanding };

bool OpenSource(DiskFile& file, const char* path) {
  return file.Open(path, GENERIC_READ, OPEN_EXISTING, false, true);
}

bool OpenDestination(DiskFile& file, const char* path) {
  return file.Open(path, GENERIC_WRITE, CREATE_ALWAYS, false, true);
}

// The write form when a write through the callback failed, otherwise the
// read form; the first placeholder is always the destination.
void ShowStreamError(StreamOperation operation, const StreamEndpoints& endpoints,
                     const char* sourcePath, const char* destinationPath) {
  const char* format;
  if (operation == Compressing) {
    format = endpoints.writeFailed ? "Error whilst compressing '%s', unable to write to '%s'"
                                   : "Error whilst compressing '%s', unable to read from '%s'";
  } else {
    format = endpoints.writeFailed ? "Error whilst uncompressing '%s', unable to write to '%s'"
                                   : "Error whilst uncompressing '%s', unable to read from '%s'";
  }
  // Paths are only shown here, never used, so an overlong one may be cut.
  char text[messageTextSize];
  snprintf(text, sizeof text, format, destinationPath,
           endpoints.writeFailed ? destinationPath : sourcePath);
  ShowMessage(text, messageCaption, MB_TOPMOST | MB_ICONERROR, nullptr);
}

// Opens both files, runs the kit once between them and closes them again,
// the destination first. True only for a complete destination: the kit
// reported success and no callback recorded a failure on the way.
bool RunKit(StreamOperation operation, const char* sourcePath, const char* destinationPath,
            bool showErrors) {
  StreamEndpoints endpoints;
  memset(&endpoints, 0, sizeof endpoints);
  alignas(8) char work[dclWorkBufferSize];
  DiskFile source;
  DiskFile destination;
  bool result = false;
  if (OpenSource(source, sourcePath)) {
    if (OpenDestination(destination, destinationPath)) {
      endpoints.source = &source;
      endpoints.destination = &destination;
      unsigned code;
      bool wholeSource = true;
      if (operation == Compressing) {
        unsigned long long sourceSize = source.Size();
        unsigned literalMode = dclLiteralBinary;
        unsigned dictionarySize = 4096;
        code = implode(ReadSource, WriteDestination, work, &endpoints, &literalMode, &dictionarySize);
        wholeSource = endpoints.bytesRead == sourceSize;
      } else {
        code = explode(ReadSource, WriteDestination, work, &endpoints);
      }
      result = code == dclSuccess && wholeSource && !endpoints.readFailed && !endpoints.writeFailed;
    }
    destination.Close();
  }
  if (showErrors && !result) ShowStreamError(operation, endpoints, sourcePath, destinationPath);
  source.Close();
  return result;
}

}  // namespace

unsigned ReadSource(char* buffer, unsigned* size, void* context) {
  StreamEndpoints* endpoints = static_cast<StreamEndpoints*>(context);
  unsigned got = endpoints->source->Read(buffer, *size, AtCurrent, &endpoints->readFailed);
  endpoints->bytesRead += got;
  return got;
}

void WriteDestination(char* buffer, unsigned* size, void* context) {
  StreamEndpoints* endpoints = static_cast<StreamEndpoints*>(context);
  if (!endpoints->destination->Write(buffer, *size)) endpoints->writeFailed = true;
}

bool CompressFile(const char* sourcePath, const char* destinationPath, bool showErrors) {
  return RunKit(Compressing, sourcePath, destinationPath, showErrors);
}

bool ExpandFile(const char* sourcePath, const char* destinationPath, bool showErrors) {
  // The stream of an empty file is exactly 4 bytes (header and end marker),
  // and the kit rejects a first read that short, so such a stream is taken
  // here; any other stream of 4 bytes or fewer is damaged.
  DiskFile source;
  if (OpenSource(source, sourcePath) && source.Size() <= 4) {
    unsigned char bytes[4];
    DWORD got = source.Read(bytes, sizeof bytes, AtStart);
    source.Close();
    if (!IsEmptyStreamEncoding(bytes, got)) {
      if (showErrors) {
        StreamEndpoints endpoints;
        memset(&endpoints, 0, sizeof endpoints);
        ShowStreamError(Expanding, endpoints, sourcePath, destinationPath);
      }
      return false;
    }
    DiskFile destination;
    bool created = OpenDestination(destination, destinationPath);
    destination.Close();
    return created;
  }
  source.Close();
  return RunKit(Expanding, sourcePath, destinationPath, showErrors);
}
