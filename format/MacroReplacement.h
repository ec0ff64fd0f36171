#pragma once
// The replacement step of the path macros, apart from where their values
// come from: platform-free, so it builds natively for tests and fuzzing.
// engine/PathMacros.h lists the macros and their sources.
//
// Macros are substituted in table order; each value gets a trailing
// backslash unless it is empty. Afterwards doubled backslashes from the third
// character on are reduced, so a network path keeps its two leading
// backslashes.
#include <stddef.h>

// Path buffers hold 260 bytes, terminator included.
const size_t macroPathSize = 260;

enum class MacroSource {
  SystemFolder,
  WindowsFolder,
  Destination,
  ProgramFiles,
  Startup,
  StartPrograms,
  WorkFolder,
  SystemFolder32,
  Desktop,             // the user's desktop
  CommonDesktop,       // every user's desktop
  CommonStartPrograms, // every user's Start menu Programs folder
  AppData,             // the user's application data (roaming)
  LocalAppData,        // the user's application data on this computer only
  CommonAppData        // the last: macroSourceCount follows it
};
const int macroSourceCount = static_cast<int>(MacroSource::CommonAppData) + 1;

struct PathMacro {
  const char* name;  // "<System>", ...
  MacroSource source;
};
extern const PathMacro pathMacros[];
extern const int pathMacroCount;

// Writes the current value of source into value (macroPathSize bytes). False
// when the value exists but cannot fit a path buffer.
typedef bool (*MacroValueReader)(MacroSource source, char* value, void* context);

// Expands path (a macroPathSize buffer) in place. A value is read only for a
// macro the path holds, just before it is substituted. An expansion longer
// than macroPathSize - 1 characters, or a value that does not fit, is
// refused: the path stays exactly as it was and the result is false.
bool ReplacePathMacros(char* path, MacroValueReader readValue, void* context);

// Replaces the first occurrence of macro at or after searchFrom by value
// (which first gets its trailing backslash, in the value buffer itself).
// True when one was replaced; next is then the position just after the
// inserted value. False with tooLong set when the result would not fit a
// path buffer (path unchanged).
bool ReplaceMacro(char* path, const char* macro, char* value, size_t searchFrom, size_t& next,
                  bool& tooLong);
