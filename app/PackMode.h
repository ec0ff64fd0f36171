#pragma once
// Pack mode: one run appends one file to an installer's archive.
//
// The command line is read by ParsePackCommandLine (app/PackCommandLine.h).
#include "app/PackCommandLine.h"

// Exit codes of pack mode.
enum PackResult {
  packAdded = 0,      // the entry was added and the directory written
  packMalformed = 1,  // the command line was refused; no file was touched
  packNotAdded = 2    // the entry was not added (see the message shown)
};

// Parses, then opens the target writable, adds the source and closes it.
// Shows its messages through ShowMessage; returns a PackResult.
int RunPackMode(const char* commandLine);
