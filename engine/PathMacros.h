#pragma once
// Path macros: folders written in angle brackets in script paths, replaced
// by their current values just before a path is used.
//
//   <System>          GetSystemDirectoryA
//   <Windows>         GetWindowsDirectoryA
//   <Destination>     InstallSettings::installTo
//   <Program Files>   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion ProgramFilesDir;
//                     for a per-user product the user's own programs folder
//                     (%LOCALAPPDATA%\Programs), where the system knows one
//   <Startup>         the user's Startup folder
//   <Start Programs>  the user's Start menu Programs folder
//   <Source>          the work directory of the running install
//   <System (x86)>    the 32-bit system folder (SysWOW64 on 64-bit Windows)
//   <Desktop>                the user's desktop
//   <Common Desktop>         every user's desktop
//   <Common Start Programs>  every user's Start menu Programs folder
//   <AppData>                the user's (roaming) application data
//   <Local AppData>          the user's application data on this computer
//   <Common AppData>         application data for every user
//
// The shell's folders are asked only for a path that holds their macro.
// Where the 95 family has no folder for every user or no local application
// data, the user's own folder stands in (<Desktop>, <Start Programs>,
// <AppData>): there, what one user has is what every user has.
//
// For a 64-bit product (InstallSettings::product64) "<System>" is the 64-bit
// system folder, GetSystemDirectoryA's name taken with redirection off
// (fileio/SystemView.h), and "<Program Files>" is read from the 64-bit
// registry view. Otherwise every folder is named as native code names it:
// "<System>" is the same as "<System (x86)>".
//
// Substituted in this order by ReplacePathMacros (format/MacroReplacement.h).
#include <windows.h>
#include <stddef.h>

#include "format/MacroReplacement.h"

// Expands path (a MAX_PATH buffer) in place by ReplacePathMacros, with the
// values of this machine and <Destination> = InstallSettings::installTo.
[[nodiscard]] bool ExpandPathMacros(char* path);
// The same with destination as <Destination>: the uninstaller expands the
// paths of other products with their own install folders.
[[nodiscard]] bool ExpandPathMacrosWith(char* path, const char* destination);

// The shell's special folder csidl (CSIDL_PROGRAMS, ...) into folder (a
// MAX_PATH buffer); empty when the shell cannot resolve it.
void ReadSpecialFolder(int csidl, char* folder);

// Reads a string value into buffer (size bytes, terminator included); empty
// text on any failure, also for a value that does not fit.
void ReadRegistryString(char* buffer, DWORD size, const char* valueName, HKEY root,
                        const char* keyPath);
