/*
 * Turns the uninstaller's raw command line into an UninstallCommand. The install-mode parser reads
 * the shared switches first, then the text after the uninstall or earlier-record switch is cut at
 * the next switch and stripped to give the script copy's path.
 */
#include "uninstall/UninstallCommandLine.h"

#include <string.h>

#include "context/InstallCommandLine.h"
#include "format/ScriptFormat.h"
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
  // The trailing trim ran first, so start cannot pass length; the extra one moves the terminator,
  // even for an empty text.
  memmove(text, text + start, length - start + 1);
}

// The script copy ends where the first switch after it begins.
void CutAtSwitches(char* rest) {
  const char* const switches[] = {silentSwitch, unattendedSwitch, logSwitch, "\"<Log>", logOption};
  for (const char* name : switches) {
    // Each cut shortens what later searches see, so the earliest switch wins whatever the order of
    // the names.
    char* found = strstr(rest, name);
    if (found != nullptr) *found = '\0';
  }
}

}  // namespace

bool ParseUninstallCommand(const char* commandLine, UninstallCommand& command) {
  command.scriptCopy[0] = '\0';
  command.keepEarlier = false;
  InstallCommand switches;
  bool switchesRead = ParseInstallCommandLine(commandLine, switches);
  // Copied before the failure return, so the caller has these even when the command line is
  // refused.
  command.silent = switches.silent;
  command.elevatedCopy = switches.elevatedCopy;
  command.arguments = switches.arguments;
  CopyText(command.logPath, sizeof command.logPath, switchesRead ? switches.logPath : "");
  if (!switchesRead) return false;
  const char* flag = strstr(commandLine, uninstallSwitch);
  const char* earlier = strstr(commandLine, earlierRecordSwitch);
  // When both switches are present, the uninstall switch wins.
  command.keepEarlier = flag == nullptr && earlier != nullptr;
  if (command.keepEarlier) flag = earlier;
  if (flag == nullptr) return false;
  char rest[uninstallCommandLineLimit + 1];
  size_t switchLength = strlen(command.keepEarlier ? earlierRecordSwitch : uninstallSwitch);
  if (!CopyText(rest, sizeof rest, flag + switchLength)) return false;
  // Cutting comes first because it exposes the quote and space before a switch: C:\a.txt" <Silent>
  // becomes C:\a.txt" and then C:\a.txt.
  CutAtSwitches(rest);
  TrimSpacesAndQuotes(rest);
  if (rest[0] == '\0') return false;
  return CopyText(command.scriptCopy, sizeof command.scriptCopy, rest);
}
