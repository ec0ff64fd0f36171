#pragma once
// Pack mode: one run appends one file to an installer's archive.
//
// Command line: <packthis>"source" ... <packto>"target" — each keyword
// followed at once by a double quote, the path and a closing double quote,
// the source first. Optionally <packas>"entry name" behind the target, with
// the same rule, names the entry (a file name or a relative path with backslashes,
// such as bin\x.dll); without it the entry is named after the source's file
// name. Text between and after is ignored. "<Silent>" anywhere
// keeps failures out of message boxes (the entry point then only writes them
// to the standard error stream), for unattended builds.
#include <stddef.h>
#include <windows.h>

// Exit codes of pack mode.
enum PackResult {
  packAdded = 0,      // the entry was added and the directory written
  packMalformed = 1,  // the command line was refused; no file was touched
  packNotAdded = 2    // the entry was not added (see the message shown)
};

const size_t commandLineLimit = 1000;  // characters, terminator included

struct PackRequest {
  char source[MAX_PATH];
  char target[MAX_PATH];
  char entryName[MAX_PATH];  // empty: named after the source's file name
};

// Pack mode is chosen by "<packthis>" anywhere in the full command line.
bool IsPackCommandLine(const char* commandLine);
// "<Silent>" anywhere in the full command line.
bool IsSilentCommandLine(const char* commandLine);

// Takes both paths out of the command line. On false, problem holds a short
// reason (problemSize bytes) and request is unspecified.
bool ParsePackCommandLine(const char* commandLine, PackRequest& request, char* problem,
                          size_t problemSize);

// Parses, then opens the target writable, adds the source and closes it.
// Shows its messages through ShowMessage; returns a PackResult.
int RunPackMode(const char* commandLine);
