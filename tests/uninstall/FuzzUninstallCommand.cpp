// The uninstaller's command line: any text gives either no script copy or
// one that fits its buffer, with no blank or quote at either end.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "uninstall/UninstallCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();
  UninstallCommand command;
  if (ParseUninstallCommand(line.c_str(), command)) {
    size_t length = strnlen(command.scriptCopy, sizeof command.scriptCopy);
    if (length == 0 || length == sizeof command.scriptCopy) __builtin_trap();
    const char ends[] = " \t\"";
    if (strchr(ends, command.scriptCopy[0]) || strchr(ends, command.scriptCopy[length - 1])) __builtin_trap();
  } else if (command.scriptCopy[0] != '\0') {
    __builtin_trap();
  }
  return 0;
}
