#include "fileio/Text.h"

#include <stdio.h>
#include <string.h>

namespace {
const size_t pathBufferSize = 260;  // MAX_PATH
}  // namespace

bool CopyText(char* destination, size_t destinationSize, const char* source) {
  if (destination == nullptr || destinationSize == 0) return false;
  size_t length = strlen(source);
  if (length >= destinationSize) return false;
  memmove(destination, source, length + 1);
  return true;
}

bool AppendText(char* destination, size_t destinationSize, const char* source) {
  if (destination == nullptr || destinationSize == 0) return false;
  size_t used = strnlen(destination, destinationSize);
  if (used == destinationSize) return false;  // not terminated: refuse to touch it
  size_t length = strlen(source);
  if (used + length >= destinationSize) return false;
  memmove(destination + used, source, length + 1);
  return true;
}

bool AppendBackslash(char* path) {
  size_t length = strnlen(path, pathBufferSize);
  if (length == 0) return true;
  if (length >= pathBufferSize) return false;  // not a terminated path buffer
  if (path[length - 1] == '\\') return true;
  if (length + 1 >= pathBufferSize) return false;
  path[length] = '\\';
  path[length + 1] = '\0';
  return true;
}

bool FormatOneArgument(char* text, size_t size, const char* format, const char* argument) {
  int length = snprintf(text, size, format, argument);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    text[0] = '\0';
    return false;
  }
  return true;
}
