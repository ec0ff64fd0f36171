#pragma once
// The installer's text files as an author writes them, made into what the
// installer reads: lines that end in CR LF, characters in the installer's
// ANSI code page.
//
// Line ends: CR LF throughout is kept; LF alone throughout is turned into
// CR LF; a file that mixes them, or that has a CR without its LF, is refused
// (its lines cannot be told apart reliably). A file of one line has none.
//
// Encoding: pure ASCII is kept byte for byte. A file that starts with the
// UTF-8 byte-order mark, or whose other bytes all form well-made UTF-8
// sequences, is UTF-8: the mark is dropped and every character is written
// in the code page; a character the code page cannot hold is refused with
// its line. Any other file is taken to be written in the code page already
// and is kept.
#include <stdint.h>

#include <string>

#include "tools/check/CodePages.h"

enum LineEndKind { lineEndsNone, lineEndsCrLf, lineEndsLf, lineEndsMixed, lineEndsLoneCr };

struct LineEndReport {
  LineEndKind kind = lineEndsNone;
  int firstOddLine = 0;  // mixed or lone CR: the line whose end differs first (1-based)
};

LineEndReport ClassifyLineEnds(const std::string& bytes);

// LF-only text with CR LF instead.
std::string LfToCrLf(const std::string& bytes);

enum TextEncoding { encodingAscii, encodingUtf8, encodingCodePage };

struct ConvertedText {
  TextEncoding encoding = encodingAscii;
  bool hadByteOrderMark = false;
  std::string bytes;          // in the code page
  bool ok = true;
  int badLine = 0;            // first character the code page cannot hold: its line (1-based),
  int badColumn = 0;          // column (1-based, in characters)
  uint32_t badCharacter = 0;  // and code point
};

ConvertedText ConvertToCodePage(const std::string& bytes, const CodePage& codePage);

// A code point as UTF-8, for messages.
std::string Utf8Of(uint32_t codePoint);
