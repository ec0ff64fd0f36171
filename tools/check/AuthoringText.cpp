#include "tools/check/AuthoringText.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsAscii(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// One UTF-8 sequence at bytes[at]: its code point and length, or length 0
// when the bytes there are no well-made sequence (overlong forms, surrogates
// and values past U+10FFFF included).
int DecodeUtf8(const std::string& bytes, size_t at, uint32_t& codePoint) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                              : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (c & 0x3F);
  }
  static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

bool IsUtf8(const std::string& bytes, size_t from) {
  for (size_t at = from; at < bytes.size();) {
    uint32_t codePoint;
    int length = DecodeUtf8(bytes, at, codePoint);
    if (length == 0) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

// The code page's byte for a code point, or -1 when it has none.
int ByteFor(uint32_t codePoint, const CodePage& codePage) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int b = 0; b < 128; ++b)
    if (codePage.upper[b] != 0 && codePage.upper[b] == codePoint) return 0x80 + b;
  return -1;
}

}  // namespace

LineEndReport ClassifyLineEnds(const std::string& bytes) {
  LineEndReport report;
  bool sawCrLf = false, sawLf = false;
  int line = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
        report.kind = lineEndsLoneCr;
        report.firstOddLine = line;
        return report;
      }
      sawCrLf = true;
      ++i;
    } else if (bytes[i] == '\n') {
      sawLf = true;
    } else {
      continue;
    }
    if (sawCrLf && sawLf) {
      report.kind = lineEndsMixed;
      report.firstOddLine = line;
      return report;
    }
    ++line;
  }
  report.kind = sawCrLf ? lineEndsCrLf : sawLf ? lineEndsLf : lineEndsNone;
  return report;
}

std::string LfToCrLf(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

ConvertedText ConvertToCodePage(const std::string& bytes, const CodePage& codePage) {
  ConvertedText result;
  size_t from = bytes.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  result.hadByteOrderMark = from == 3;
  if (from == 0 && IsAscii(bytes)) {
    result.bytes = bytes;
    return result;
  }
  if (from == 0 && !IsUtf8(bytes, 0)) {
    result.encoding = encodingCodePage;
    result.bytes = bytes;
    return result;
  }
  result.encoding = encodingUtf8;
  int line = 1, column = 1;
  for (size_t at = from; at < bytes.size();) {
    uint32_t codePoint = 0xFFFD;
    int length = DecodeUtf8(bytes, at, codePoint);
    int b = length == 0 ? -1 : ByteFor(codePoint, codePage);
    if (b < 0) {
      // With a byte-order mark the rest may still hold a broken sequence.
      result.ok = false;
      result.badLine = line;
      result.badColumn = column;
      result.badCharacter = length == 0 ? 0xFFFD : codePoint;
      result.bytes.clear();
      return result;
    }
    result.bytes += static_cast<char>(b);
    at += static_cast<size_t>(length);
    if (codePoint == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return result;
}

std::string Utf8Of(uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}
