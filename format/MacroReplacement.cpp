#include "format/MacroReplacement.h"

#include <string.h>

#include "fileio/Text.h"

// Substitution order: a value inserted for one macro is still searched for
// the macros after it, never for those before it.
const PathMacro pathMacros[] = {
    {"<System>", MacroSource::SystemFolder},     {"<Windows>", MacroSource::WindowsFolder},
    {"<Destination>", MacroSource::Destination}, {"<Program Files>", MacroSource::ProgramFiles},
    {"<Startup>", MacroSource::Startup},         {"<Start Programs>", MacroSource::StartPrograms},
    {"<Source>", MacroSource::WorkFolder},       {"<System (x86)>", MacroSource::SystemFolder32},
    {"<Desktop>", MacroSource::Desktop},         {"<Common Desktop>", MacroSource::CommonDesktop},
    {"<Common Start Programs>", MacroSource::CommonStartPrograms},
    {"<AppData>", MacroSource::AppData},         {"<Local AppData>", MacroSource::LocalAppData},
    {"<Common AppData>", MacroSource::CommonAppData},
};
const int pathMacroCount = sizeof pathMacros / sizeof pathMacros[0];

namespace {

static_assert(macroPathSize == 260, "values get their backslash as paths of MAX_PATH do");

// Every occurrence, left to right; inserted text is not searched again for
// the same macro. False when a replacement would not fit.
bool ReplaceEveryOccurrence(char* path, const char* macro, char* value) {
  size_t position = 0;
  size_t next = 0;
  bool tooLong = false;
  while (ReplaceMacro(path, macro, value, position, next, tooLong)) position = next;
  return !tooLong;
}

// From the third character on, the second of two adjacent backslashes goes;
// the scan goes on after the kept one. The first two characters stay, so a
// network path keeps its leading pair.
void ReduceDoubledBackslashes(char* path) {
  size_t length = strlen(path);
  if (length <= 2) return;
  size_t write = 2;
  for (size_t read = 2; read < length; ++read) {
    path[write++] = path[read];
    if (path[read] == '\\' && path[read + 1] == '\\') ++read;
  }
  path[write] = '\0';
}

}  // namespace

bool ReplaceMacro(char* path, const char* macro, char* value, size_t searchFrom, size_t& next,
                  bool& tooLong) {
  tooLong = false;
  // A value with no room for its backslash cannot be part of a path either.
  if (!AppendBackslash(value)) {
    tooLong = strstr(path, macro) != nullptr;
    return false;
  }
  size_t length = strlen(path);
  if (searchFrom > length) return false;
  const char* found = strstr(path + searchFrom, macro);
  if (found == nullptr) return false;
  size_t at = static_cast<size_t>(found - path);
  size_t macroLength = strlen(macro);
  size_t valueLength = strlen(value);
  size_t total = length - macroLength + valueLength;
  if (total >= macroPathSize) {
    tooLong = true;
    return false;
  }
  char scratch[macroPathSize];
  memcpy(scratch, path, at);
  memcpy(scratch + at, value, valueLength);
  memcpy(scratch + at + valueLength, found + macroLength, length - at - macroLength + 1);
  memcpy(path, scratch, total + 1);
  next = at + valueLength;
  return true;
}

bool ReplacePathMacros(char* path, MacroValueReader readValue, void* context) {
  // A buffer without a terminator in its 260 bytes is no path; it is left alone.
  if (memchr(path, '\0', macroPathSize) == nullptr) return false;
  char original[macroPathSize];
  memcpy(original, path, strlen(path) + 1);
  for (int i = 0; i < pathMacroCount; ++i) {
    const PathMacro& macro = pathMacros[i];
    // A macro the path does not hold (by now) would change nothing, so its
    // source is not asked: the shell's folders are slow to resolve.
    if (strstr(path, macro.name) == nullptr) continue;
    char value[macroPathSize];
    value[0] = '\0';
    bool fits = readValue(macro.source, value, context);
    if (!fits || memchr(value, '\0', macroPathSize) == nullptr ||
        !ReplaceEveryOccurrence(path, macro.name, value)) {
      memcpy(path, original, strlen(original) + 1);
      return false;
    }
  }
  ReduceDoubledBackslashes(path);
  return true;
}
