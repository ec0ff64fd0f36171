#include "context/InstallCommandLine.h"

#include <stdio.h>
#include <string.h>

const char installUsageLine[] =
    "Usage: setup.exe [<Silent>] [<Unattended>] [<Log>\"log file\"] [<InstallTo>\"folder\"] "
    "[/S] [/LOG=log file] [/D=folder, last on the line] [/?]";

namespace {

// One argument as the usual rules give it, cut to a size that holds any
// keyword with a full path; longer arguments are marked and refused if ours.
const size_t argumentLimit = 2 * commandPathLimit + 32;
struct Argument {
  char text[argumentLimit];
  size_t length;
  bool tooLong;
};

// Which settings the line has given so far (each may be given once).
struct Given {
  bool log;
  bool folder;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (Upper(*text) != Upper(*prefix)) return false;
  }
  return true;
}

// Notes why the line is refused. The first problem is the one reported; the
// walk goes on after it, so that /S and the log found later still decide how
// the refusal is told. Returns false for the caller's convenience.
bool Refuse(InstallCommand& command, const char* format, const char* name) {
  if (command.problem[0] == '\0') snprintf(command.problem, sizeof command.problem, format, name);
  return false;
}

// The program path: up to the next double quote when it starts with one
// (no escapes in it), else up to the first blank.
const char* SkipProgramPath(const char* p) {
  if (*p == '"') {
    const char* close = strchr(p + 1, '"');
    return close == nullptr ? p + strlen(p) : close + 1;
  }
  while (*p != '\0' && !IsBlank(*p)) ++p;
  return p;
}

void Put(Argument& argument, char c) {
  if (argument.length + 1 < sizeof argument.text) {
    argument.text[argument.length++] = c;
  } else {
    argument.tooLong = true;
  }
}

// The usual argument rules: blanks outside double quotes end an argument;
// 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted run ("" inside one is a literal quote); 2n+1 backslashes
// before a quote give n backslashes and a literal quote; other backslashes
// are literal. Returns where the next argument may start.
const char* ReadArgument(const char* p, Argument& argument) {
  argument.length = 0;
  argument.tooLong = false;
  bool quoted = false;
  while (*p != '\0' && (quoted || !IsBlank(*p))) {
    size_t backslashes = 0;
    while (*p == '\\') {
      ++backslashes;
      ++p;
    }
    if (*p == '"') {
      for (size_t i = 0; i < backslashes / 2; ++i) Put(argument, '\\');
      if (backslashes % 2 == 1) {
        Put(argument, '"');
      } else if (quoted && p[1] == '"') {
        Put(argument, '"');
        ++p;
      } else {
        quoted = !quoted;
      }
      ++p;
      continue;
    }
    for (size_t i = 0; i < backslashes; ++i) Put(argument, '\\');
    if (*p == '\0' || (!quoted && IsBlank(*p))) break;
    Put(argument, *p++);
  }
  argument.text[argument.length] = '\0';
  return p;
}

// Stores one path setting: given once, not empty, no quote inside, and it fits.
bool StoreValue(InstallCommand& command, char* destination, bool& given, const char* name,
                const char* value, size_t length) {
  if (given) return Refuse(command, "the %s setting is given twice.", name);
  given = true;
  if (length == 0) return Refuse(command, "the path after %s is empty.", name);
  if (memchr(value, '"', length) != nullptr) {
    return Refuse(command, "the path after %s holds a double quote.", name);
  }
  if (length >= commandPathLimit) {
    return Refuse(command, "the path after %s is longer than 259 characters.", name);
  }
  memcpy(destination, value, length);
  destination[length] = '\0';
  return true;
}

// keyword + '"' + path + '"' as typed, read like pack mode's paths. Returns
// the character after the closing quote (also when the value is refused).
// Without one the path's end cannot be told from the switches behind it, so
// the walk goes on right after the opening quote: a /S there still counts.
const char* ReadTypedPath(InstallCommand& command, const char* p, const char* keyword,
                          char* destination, bool& given) {
  const char* start = p + strlen(keyword) + 1;
  const char* close = strchr(start, '"');
  if (close == nullptr) {
    Refuse(command, "the path after %s has no closing double quote.", keyword);
    return start;
  }
  StoreValue(command, destination, given, keyword, start, static_cast<size_t>(close - start));
  return close + 1;
}

// The value of a keyword inside an argument read by the usual rules: a path
// in double quotes, or a bare path.
bool StoreArgumentValue(InstallCommand& command, const char* value, const char* keyword,
                        char* destination, bool& given) {
  size_t length = strlen(value);
  if (length > 0 && value[0] == '"') {
    if (length < 2 || value[length - 1] != '"') {
      return Refuse(command, "the path after %s has no closing double quote.", keyword);
    }
    ++value;
    length -= 2;
  }
  return StoreValue(command, destination, given, keyword, value, length);
}

// The switches that may not appear inside a /D= folder: each as a word
// after a blank, in any letter case, and /S only as a whole word (so
// "C:\My /Stuff" stays a folder). Returns where the first one starts, or null.
const char* FindSwitchInFolder(const char* value, size_t length) {
  static const char* const names[] = {silentSwitch, unattendedSwitch, logSwitch,   installToSwitch,
                                      logOption,    folderOption,     silentOption};
  for (size_t i = 1; i < length; ++i) {
    if (!IsBlank(value[i - 1])) continue;
    for (const char* name : names) {
      size_t size = strlen(name);
      if (size <= length - i && StartsWithNoCase(value + i, name) &&
          (name != silentOption || size == length - i || IsBlank(value[i + size]))) {
        return value + i;
      }
    }
  }
  return nullptr;
}

// /D= takes the rest of the line, blanks included; trailing blanks and one
// pair of enclosing quotes are dropped. A switch inside it was meant as a
// switch: the line is refused, and the walk goes on at that switch. Returns
// where the walk goes on, or null when the folder took the rest.
const char* ReadFolderToEnd(InstallCommand& command, const char* value, Given& given) {
  size_t length = strlen(value);
  while (length > 0 && IsBlank(value[length - 1])) --length;
  if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
    ++value;
    length -= 2;
  }
  const char* next = FindSwitchInFolder(value, length);
  if (next != nullptr) {
    Refuse(command, "%s must come last: its folder runs to the end of the line, and a switch "
                    "follows it.", folderOption);
    return next;
  }
  StoreValue(command, command.installTo, given.folder, folderOption, value, length);
  return nullptr;
}

// /S, in either letter case, as a whole argument.
bool IsSilentOption(const char* text) {
  return strlen(text) == strlen(silentOption) && StartsWithNoCase(text, silentOption);
}

// One argument read by the usual rules.
bool ReadRuledArgument(InstallCommand& command, const Argument& argument, Given& given) {
  const char* text = argument.text;
  if (strcmp(text, helpOption) == 0) {
    command.help = true;
    return true;
  }
  if (IsSilentOption(text)) {
    // Tools that pass /S expect no window and no message box at all.
    command.silent = true;
    command.unattended = true;
    return true;
  }
  const char* keyword = nullptr;
  if (StartsWith(text, logSwitch)) keyword = logSwitch;
  if (StartsWith(text, installToSwitch)) keyword = installToSwitch;
  if (StartsWithNoCase(text, logOption)) keyword = logOption;
  if (StartsWithNoCase(text, folderOption)) keyword = folderOption;
  if (keyword == nullptr) {
    // A path keyword glued behind other text would be lost without a word.
    if (strstr(text, logSwitch) != nullptr) {
      return Refuse(command, "%s must begin an argument.", logSwitch);
    }
    if (strstr(text, installToSwitch) != nullptr) {
      return Refuse(command, "%s must begin an argument.", installToSwitch);
    }
    return true;
  }
  if (argument.tooLong) {
    return Refuse(command, "the path after %s is longer than 259 characters.", keyword);
  }
  const char* value = text + strlen(keyword);
  bool isLog = keyword == logSwitch || keyword == logOption;
  char* destination = isLog ? command.logPath : command.installTo;
  bool& flag = isLog ? given.log : given.folder;
  if (keyword == logSwitch || keyword == installToSwitch) {
    return StoreArgumentValue(command, value, keyword, destination, flag);
  }
  return StoreValue(command, destination, flag, keyword, value, strlen(value));
}

// Every argument in turn. A refused one does not end the walk: the rest is
// still read for /S and the log, which say how the refusal is told. Only a
// /D= folder takes the rest of the line.
void WalkArguments(InstallCommand& command, const char* p) {
  Given given = {false, false};
  Argument argument;
  while (p != nullptr) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return;
    const char* typed = StartsWith(p, logSwitch) ? logSwitch
                        : StartsWith(p, installToSwitch) ? installToSwitch
                                                         : nullptr;
    if (typed != nullptr && p[strlen(typed)] == '"') {
      bool isLog = typed == logSwitch;
      p = ReadTypedPath(command, p, typed, isLog ? command.logPath : command.installTo,
                        isLog ? given.log : given.folder);
    } else if (StartsWithNoCase(p, folderOption)) {
      p = ReadFolderToEnd(command, p + strlen(folderOption), given);
    } else {
      p = ReadArgument(p, argument);
      ReadRuledArgument(command, argument, given);
    }
  }
}

}  // namespace

bool ParseInstallCommandLine(const char* commandLine, InstallCommand& command) {
  command.silent = false;
  command.unattended = false;
  command.help = false;
  command.elevatedCopy = false;
  command.arguments = 0;
  command.logPath[0] = '\0';
  command.installTo[0] = '\0';
  command.problem[0] = '\0';
  if (commandLine == nullptr) return true;
  // The switches that say whether anybody is there are found first, before
  // anything else is judged.
  command.unattended = strstr(commandLine, unattendedSwitch) != nullptr;
  command.silent = command.unattended || strstr(commandLine, silentSwitch) != nullptr;
  const char* arguments = SkipProgramPath(commandLine);
  command.arguments = static_cast<size_t>(arguments - commandLine);
  const char* first = arguments;
  while (IsBlank(*first)) ++first;
  size_t length = strlen(elevatedSwitch);
  command.elevatedCopy = StartsWith(first, elevatedSwitch) && (first[length] == '\0' || IsBlank(first[length]));
  WalkArguments(command, arguments);
  return command.problem[0] == '\0';
}
