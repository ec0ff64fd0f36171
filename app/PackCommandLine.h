#pragma once
// Pack mode's command line, read into a plain record. Platform-free, so it
// builds natively for its fuzzer.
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

const size_t packPathSize = 260;  // a path buffer, terminator included
const size_t commandLineLimit = 1000;  // characters, terminator included

struct PackRequest {
  char source[packPathSize];
  char target[packPathSize];
  char entryName[packPathSize];  // empty: named after the source's file name
};

// Pack mode is chosen by "<packthis>" anywhere in the full command line.
bool IsPackCommandLine(const char* commandLine);
// "<Silent>" anywhere in the full command line.
bool IsSilentCommandLine(const char* commandLine);

// Takes both paths out of the command line. On false, problem holds a short
// reason (problemSize bytes) and request is unspecified.
bool ParsePackCommandLine(const char* commandLine, PackRequest& request, char* problem,
                          size_t problemSize);

