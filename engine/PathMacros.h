#pragma once
// Path macros: folders written in angle brackets in script paths, replaced
// by their current values just before a path is used.
//
//   <System>          GetSystemDirectoryA
//   <Windows>         GetWindowsDirectoryA
//   <Destination>     InstallSettings::installTo
//   <Program Files>   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion ProgramFilesDir
//   <Startup>         the user's Startup folder
//   <Start Programs>  the user's Start menu Programs folder
//   <Source>          the work directory of the running install
//
// Substituted in this order; each value gets a trailing backslash unless it
// is empty. Afterwards doubled backslashes from the third character on are
// reduced, so a network path keeps its two leading backslashes.
#include <windows.h>
#include <stddef.h>

// Expands path (a MAX_PATH buffer) in place. A value is queried on each call
// that finds its macro in the path, just before it is substituted. An expansion longer than MAX_PATH - 1 characters is refused: the
// path stays exactly as it was and the result is false.
bool ExpandPathMacros(char* path);

// Replaces the first occurrence of macro at or after searchFrom by value
// (which first gets its trailing backslash, in the value buffer itself).
// True when one was replaced; next is then the position just after the
// inserted value. False with tooLong set when the result would not fit a
// MAX_PATH buffer (path unchanged).
bool ReplaceMacro(char* path, const char* macro, char* value, size_t searchFrom, size_t& next,
                  bool& tooLong);

// Reads a string value into buffer (size bytes, terminator included); empty
// text on any failure, also for a value that does not fit.
void ReadRegistryString(char* buffer, DWORD size, const char* valueName, HKEY root,
                        const char* keyPath);
