// Pack mode's command line: any text is either refused with a reason or
// gives paths that fit their buffers and come from the text itself.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "app/PackCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // up to the first zero byte, as a command line is
  PackRequest request;
  char problem[300];
  if (ParsePackCommandLine(line.c_str(), request, problem, sizeof problem)) {
    for (const char* path : {request.source, request.target}) {
      size_t length = strnlen(path, packPathSize);
      if (length == 0 || length == packPathSize || line.find(path) == std::string::npos) __builtin_trap();
    }
    if (strnlen(request.entryName, packPathSize) == packPathSize) __builtin_trap();
  } else if (strnlen(problem, sizeof problem) == 0 || strnlen(problem, sizeof problem) == sizeof problem) {
    __builtin_trap();
  }
  IsPackCommandLine(line.c_str());
  IsSilentCommandLine(line.c_str());
  return 0;
}
