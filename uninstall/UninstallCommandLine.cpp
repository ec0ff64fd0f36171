#include "uninstall/UninstallCommandLine.h"

#include <string.h>

#include "engine/ScriptFormat.h"
#include "fileio/Text.h"

namespace {

void TrimSpacesAndQuotes(char* text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t' ||
                        text[length - 1] == '"')) {
    text[--length] = '\0';
  }
  size_t start = 0;
  while (text[start] == ' ' || text[start] == '\t' || text[start] == '"') ++start;
  memmove(text, text + start, length - start + 1);
}

}  // namespace

bool ParseUninstallCommand(const char* commandLine, UninstallCommand& command) {
  command.scriptCopy[0] = '\0';
  command.silent = strstr(commandLine, silentSwitch) != nullptr;
  const char* flag = strstr(commandLine, uninstallSwitch);
  if (flag == nullptr) return false;
  char rest[uninstallCommandLineLimit + 1];
  if (!CopyText(rest, sizeof rest, flag + strlen(uninstallSwitch))) return false;
  char* silentFlag = strstr(rest, silentSwitch);
  if (silentFlag != nullptr) *silentFlag = '\0';
  TrimSpacesAndQuotes(rest);
  if (rest[0] == '\0') return false;
  return CopyText(command.scriptCopy, sizeof command.scriptCopy, rest);
}
