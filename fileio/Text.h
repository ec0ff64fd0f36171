#pragma once
// Bounded text copies into the fixed 260- and 1000-character buffers of the
// system. A text that does not fit is refused whole: the function returns
// false and leaves the destination as it was (always terminated), because a
// cut path would name another file.
#include <stddef.h>

// Copies source into destination (destinationSize bytes, terminator included).
bool CopyText(char* destination, size_t destinationSize, const char* source);
// Appends source to the text already in destination.
bool AppendText(char* destination, size_t destinationSize, const char* source);
// Appends a backslash to a non-empty path (a buffer of 260 bytes, MAX_PATH)
// that does not end in one. False, with the path unchanged, when there is no
// room.
bool AppendBackslash(char* path);
// Formats a message text with one %s argument into a buffer of size bytes.
// False (text empty) when it does not fit.
bool FormatOneArgument(char* text, size_t size, const char* format, const char* argument);
