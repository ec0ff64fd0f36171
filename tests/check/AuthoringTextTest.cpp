// Line ends and encodings of the author's text files, turned into what the
// installer reads.
#include <gtest/gtest.h>

#include "tools/check/AuthoringText.h"

namespace {

TEST(LineEnds, OneKindIsKeptOrConvertedAndMixturesAreFoundByLine) {
  struct Case {
    const char* text;
    LineEndKind kind;
    int oddLine;
  } cases[] = {
      {"one line", lineEndsNone, 0},
      {"a\r\nb\r\n", lineEndsCrLf, 0},
      {"a\nb\nc", lineEndsLf, 0},
      {"a\r\nb\r\nc\nd\n", lineEndsMixed, 3},
      {"a\nb\r\n", lineEndsMixed, 2},
      {"a\r\nb\rc\r\n", lineEndsLoneCr, 2},
      {"ends in CR\r", lineEndsLoneCr, 1},
  };
  for (const Case& c : cases) {
    LineEndReport report = ClassifyLineEnds(c.text);
    EXPECT_EQ(c.kind, report.kind) << c.text;
    EXPECT_EQ(c.oddLine, report.firstOddLine) << c.text;
  }
  EXPECT_EQ("a\r\nb\r\n\r\nc", LfToCrLf("a\nb\n\nc"));
}

// Line and column count characters from 1, not bytes, and a leading mark is not counted: in "ok "
// with a broken byte after it, the column is 4. The mark also decides how bad UTF-8 is taken.
// Without it the bytes pass as code page text; with it they are an error, reported as U+FFFD.
TEST(Encoding, Utf8BecomesTheCodePageAndAsciiStaysAsItIs) {
  const CodePage& western = *FindCodePage(1252);
  const CodePage& central = *FindCodePage(1250);
  struct Case {
    const char* name;
    std::string text;
    const CodePage& page;
    TextEncoding encoding;
    bool ok;
    std::string bytes;  // when ok
    int line, column;   // of the refused character
    uint32_t character;
  } cases[] = {
      {"ASCII", "[Project Name]\r\nNotes\r\n", western, encodingAscii, true, "[Project Name]\r\nNotes\r\n", 0, 0, 0},
      {"UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", western, encodingUtf8, true, "Caf\xE9 \x80", 0, 0, 0},
      {"UTF-8 with mark", "\xEF\xBB\xBFNotes", western, encodingUtf8, true, "Notes", 0, 0, 0},
      {"mark on ASCII", "\xEF\xBB\xBF", western, encodingUtf8, true, "", 0, 0, 0},
      {"not in 1252", "a\nb\n G\xC5\x91z", western, encodingUtf8, false, "", 3, 3, 0x151},
      {"in 1250", "G\xC5\x91z", central, encodingUtf8, true, "G\xF5z", 0, 0, 0},
      {"emoji", "x \xF0\x9F\x99\x82", western, encodingUtf8, false, "", 1, 3, 0x1F642},
      {"code page text", "Caf\xE9\r\n", western, encodingCodePage, true, "Caf\xE9\r\n", 0, 0, 0},
      {"overlong form is no UTF-8", "\xC0\xAF", western, encodingCodePage, true, "\xC0\xAF", 0, 0, 0},
      {"broken UTF-8 after a mark", "\xEF\xBB\xBFok \xC3", western, encodingUtf8, false, "", 1, 4, 0xFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertedText converted = ConvertToCodePage(c.text, c.page);
    // The encoding is compared for refused texts too, since it is set whether or not the
    // conversion succeeds.
    EXPECT_EQ(c.encoding, converted.encoding);
    EXPECT_EQ(c.ok, converted.ok);
    if (c.ok) {
      EXPECT_EQ(c.bytes, converted.bytes);
    } else {
      EXPECT_EQ(c.line, converted.badLine);
      EXPECT_EQ(c.column, converted.badColumn);
      EXPECT_EQ(c.character, converted.badCharacter);
    }
  }
}

// The table holds one character for each byte from 0x80 on, indexed by byte minus 0x80, with 0 for
// an undefined byte. UTF-8 (65001) and the double-byte page 932 do not fit that form and give
// null.
TEST(Encoding, CodePagesAreTheWindowsSingleByteOnes) {
  EXPECT_EQ(nullptr, FindCodePage(65001));
  EXPECT_EQ(nullptr, FindCodePage(932));
  const CodePage* western = FindCodePage(1252);
  ASSERT_NE(nullptr, western);
  EXPECT_EQ(0x20AC, western->upper[0x80 - 0x80]);  // euro sign
  EXPECT_EQ(0, western->upper[0x81 - 0x80]);       // undefined
  EXPECT_EQ(0x00FF, western->upper[0xFF - 0x80]);
  EXPECT_EQ(0x0451, FindCodePage(1251)->upper[0xB8 - 0x80]);  // Cyrillic small io
}

}  // namespace
