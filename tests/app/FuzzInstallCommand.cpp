// The installer's switches: any text is either accepted with settings that
// fit their buffers, or refused with a reason.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "context/InstallCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();
  InstallCommand command;
  memset(&command, 0x5A, sizeof command);  // nothing may rely on a cleared record
  bool accepted = ParseInstallCommandLine(line.c_str(), command);
  if (strnlen(command.logPath, sizeof command.logPath) == sizeof command.logPath ||
      strnlen(command.installTo, sizeof command.installTo) == sizeof command.installTo ||
      strnlen(command.problem, sizeof command.problem) == sizeof command.problem) {
    __builtin_trap();
  }
  if (accepted != (command.problem[0] == '\0')) __builtin_trap();
  if (command.unattended && !command.silent) __builtin_trap();
  return 0;
}
