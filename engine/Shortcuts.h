#pragma once
// Shell shortcuts through the shell-link object, and launching programs and
// documents from the script.
#include <windows.h>

// Which optional members of ShortcutOptions are applied.
const DWORD shortcutDescription = 0x01;
const DWORD shortcutArguments = 0x02;
const DWORD shortcutIcon = 0x04;
const DWORD shortcutWorkingDirectory = 0x08;
const DWORD shortcutHotkey = 0x10;
const DWORD shortcutShowCommand = 0x20;

struct ShortcutOptions {
  char target[MAX_PATH];            // always applied
  DWORD mask;
  char description[MAX_PATH];       // 0x01
  char arguments[MAX_PATH];         // 0x02
  char iconPath[MAX_PATH];          // 0x04, with iconIndex
  int iconIndex;                    // 0x04
  char workingDirectory[MAX_PATH];  // 0x08
  int showCommand;                  // 0x20
  WORD hotkey;                      // 0x10
};

// Expands the macros of shortcutPath (MAX_PATH buffer), options.target and
// options.arguments in place, and those of the working folder and the icon
// path when their bits are set; an empty working folder becomes the
// target's folder, an empty icon path the target. Then creates the
// shortcut's folder and saves the link. Properties are set in the order target, arguments, description,
// icon, working directory, show command, hotkey. Returns S_OK or the status
// of the first failing step.
HRESULT CreateShortcut(char* shortcutPath, ShortcutOptions& options);

// Reads the target of an existing shortcut into target (MAX_PATH). False,
// without touching COM, when the (expanded) path does not exist, or when no
// shell-link object could be opened; target is then empty.
bool ResolveShortcut(const char* shortcutPath, char* target);

// Runs or opens fileLine (MAX_PATH buffer, macro-expanded in place; a
// "<TempInstall>" prefix names an archive entry that is extracted to a
// temporary copy first, held against writing until it is started). A ".exe"
// file or any arguments go to CreateProcessA, always quoted and, for a full
// ".exe" path, also as the application name; anything else is opened with
// ShellExecuteExA, and with wait the process it started (if any) is waited
// for. arguments are passed unexpanded. A program's copy is deleted after
// the launch (a running one is deleted at the next start); a document's copy
// only after a waited run, and always also at the next start.
void LaunchFile(char* fileLine, const char* arguments, bool wait);
// The same with destination as "<Destination>": the uninstaller runs the
// actions of the product it removes with that product's install folder.
void LaunchFileWith(char* fileLine, const char* arguments, bool wait, const char* destination);

// CreateProcessA with applicationName (null: taken from the command line)
// and commandLine (writable); waits for the process without limit when wait
// is set. True when the process was created; with exitCode, only when it
// was also waited for and its exit code read into *exitCode.
bool RunProgram(const char* applicationName, char* commandLine, bool wait, DWORD* exitCode = nullptr);

// "\"program\"" followed by a space and the arguments when there are any.
// False when it does not fit size bytes.
bool QuotedCommandLine(const char* program, const char* arguments, char* commandLine, size_t size);
