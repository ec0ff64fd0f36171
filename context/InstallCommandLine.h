#pragma once
// The install-mode command line, read into a plain record before anything
// acts on it. Platform-free: no Windows header, so it builds and is tested
// natively.
//
// Forms accepted (after the program path, arguments separated by blanks):
//   <Silent>                  anywhere on the line; no value
//   <Unattended>              anywhere on the line; implies <Silent>
//   <Log>"file"               the keyword, then at once a double quote, the
//   <InstallTo>"folder"       path and a closing double quote (as pack mode
//                             reads its paths: no escapes inside)
//   "<Log>\"file\""           the same, with the whole argument quoted by the
//                             usual argument rules (deployment tools and
//                             PowerShell write it so)
//   /S                        either letter case, a whole argument by the
//                             usual rules; <Silent> <Unattended>
//   /LOG=file                 read by the usual argument rules
//   /D=folder                 the rest of the line, spaces included; last
//   /?                        a whole argument: show the switches, install nothing
//   <Elevated>                only as the first argument: this run is the
//                             elevated copy that a run without an
//                             administrator's rights started (context/Elevation.h)
// Anything else is ignored, as it always was. A keyword that takes a path and
// has none, a path that does not fit a path buffer, an unclosed quote, the
// same setting given twice, or a /D= folder that holds a switch (/S, /LOG=
// or /D= as a word after a blank, any angle-bracket switch; any letter case)
// make the line malformed. A malformed line is still read to its end, so
// that /S and the log given anywhere say how the refusal is told.
#include <stddef.h>

#include "format/ScriptFormat.h"  // the spellings of the switches

// The line shown (or logged) when a command line is refused, and for /?.
extern const char installUsageLine[];

const size_t commandPathLimit = 260;      // a path buffer, terminator included
const size_t commandProblemLimit = 200;

struct InstallCommand {
  bool silent;      // <Silent>, or implied by <Unattended>
  bool unattended;  // no message box at all; each is answered with its safe choice
  bool help;        // /?: the switches are shown and nothing else is done
  bool elevatedCopy;  // <Elevated> first: never ask for elevation again
  size_t arguments;   // where the arguments begin: the offset behind the program path
  char logPath[commandPathLimit];    // empty: no log
  char installTo[commandPathLimit];  // empty: the folder the script proposes
  char problem[commandProblemLimit];  // why the line was refused; empty when accepted
};

// Reads the full command line (program path first, as GetCommandLineA gives
// it). False when it is malformed: problem says why (the first problem met),
// and the flags and the log path are still set from the whole line, so that
// an unattended run stays unattended and logs the refusal.
bool ParseInstallCommandLine(const char* commandLine, InstallCommand& command);
