#pragma once
// The uninstaller's command line, read into a plain record. Platform-free,
// so it builds natively for its fuzzer.
//
// The registered command line is "\"<uninstaller>\" <uninstall><script copy>";
// "<Silent>" anywhere on it skips the question and every message, and so does
// "<Unattended>"; <Log>"path" (or /LOG=path) writes the run log. They are read
// as install mode reads them, and may stand before or after the script copy.
#include <stddef.h>

const size_t uninstallPathSize = 260;          // a path buffer, terminator included
const size_t uninstallCommandLineLimit = 1000;  // characters read after <uninstall>

struct UninstallCommand {
  char scriptCopy[uninstallPathSize];
  // The path followed "<earlier>" rather than "<uninstall>": nothing is
  // removed; the record's lines still true are added to the copy beside it.
  bool keepEarlier;
  bool silent;
  char logPath[uninstallPathSize];  // empty: no log
  bool elevatedCopy;  // "<Elevated>" first: started elevated by this program; never asks again
  size_t arguments;   // where the arguments begin: the offset behind the program path
};

// False when the command line has no "<uninstall>" (or "<earlier>") followed
// by a path that fits a path buffer, or its switches are malformed.
bool ParseUninstallCommand(const char* commandLine, UninstallCommand& command);
