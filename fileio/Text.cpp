#include "fileio/Text.h"

#include <string.h>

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
