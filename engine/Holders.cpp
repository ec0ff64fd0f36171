#include "engine/Holders.h"

#include <stdio.h>

bool FormatOneArgument(char* text, size_t size, const char* format, const char* argument) {
  int length = snprintf(text, size, format, argument);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    text[0] = '\0';
    return false;
  }
  return true;
}
