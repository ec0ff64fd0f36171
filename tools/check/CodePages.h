#pragma once
// The single-byte Windows code pages an installer's text files can be
// written in. Bytes 0x00..0x7F are ASCII in all of them; upper[b - 0x80] is
// the character (a UTF-16 code unit) of byte b, 0 where the code page
// defines no character.
#include <stdint.h>

struct CodePage {
  int number;
  const uint16_t* upper;  // 128 entries
};

extern const CodePage kCodePages[];
extern const int kCodePageCount;

// The table of code page number, or null when it is not one of these.
const CodePage* FindCodePage(int number);
