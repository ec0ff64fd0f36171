// Path macro replacement on arbitrary paths and values. The input is split
// at its first byte 0xFF: the path before it, the values after it (one per
// macro source, separated by byte 0xFE). A refused expansion must leave the
// path exactly as it was; an accepted one must fit a path buffer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "format/MacroReplacement.h"

namespace {

struct Values {
  char text[macroSourceCount][macroPathSize];
  int asked;
};

bool ReadValue(MacroSource source, char* value, void* context) {
  Values& values = *static_cast<Values*>(context);
  ++values.asked;
  memcpy(value, values.text[static_cast<int>(source)], macroPathSize);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[macroPathSize];
  Values values;
  memset(&values, 0, sizeof values);
  size_t at = 0;
  size_t length = 0;
  while (at < size && data[at] != 0xFF && length + 1 < macroPathSize) path[length++] = static_cast<char>(data[at++]);
  path[length] = '\0';
  if (at < size && data[at] == 0xFF) ++at;
  for (int v = 0; v < macroSourceCount && at < size; ++v) {
    size_t n = 0;
    while (at < size && data[at] != 0xFE && n + 1 < macroPathSize) values.text[v][n++] = static_cast<char>(data[at++]);
    if (at < size && data[at] == 0xFE) ++at;
  }
  char before[macroPathSize];
  memcpy(before, path, sizeof path);
  if (ReplacePathMacros(path, ReadValue, &values)) {
    if (memchr(path, '\0', macroPathSize) == nullptr) __builtin_trap();
  } else if (memcmp(before, path, strlen(before) + 1) != 0) {
    __builtin_trap();
  }
  return 0;
}
