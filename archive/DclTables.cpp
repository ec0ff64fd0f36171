// Compile-time checks of the shared code tables against codes the stream
// format states outright (written here in sending order, first bit leftmost).
#include "archive/DclTables.h"

namespace {
// The code as a string of bits in sending order, packed for comparison.
constexpr bool SentAs(const DclCode& code, const char* sent) {
  int length = 0;
  while (sent[length]) ++length;
  if (length != code.length) return false;
  for (int bit = 0; bit < length; ++bit) {
    if (((code.bits >> bit) & 1u) != unsigned(sent[bit] - '0')) return false;
  }
  return true;
}
}  // namespace

static_assert(SentAs(dclLengthCodes[0], "101") && SentAs(dclLengthCodes[1], "11") &&
              SentAs(dclLengthCodes[2], "100") && SentAs(dclLengthCodes[3], "011") &&
              SentAs(dclLengthCodes[4], "0101") && SentAs(dclLengthCodes[7], "00101") &&
              SentAs(dclLengthCodes[11], "000011") && SentAs(dclLengthCodes[14], "0000001") &&
              SentAs(dclLengthCodes[15], "0000000"),
              "length codes");
static_assert(SentAs(dclDistanceCodes[0], "11") && SentAs(dclDistanceCodes[1], "1011") &&
              SentAs(dclDistanceCodes[2], "1010") && SentAs(dclDistanceCodes[3], "10011") &&
              SentAs(dclDistanceCodes[6], "10000") && SentAs(dclDistanceCodes[7], "011111") &&
              SentAs(dclDistanceCodes[21], "010001") && SentAs(dclDistanceCodes[22], "0100001") &&
              SentAs(dclDistanceCodes[47], "0001000") && SentAs(dclDistanceCodes[48], "00001111") &&
              SentAs(dclDistanceCodes[63], "00000000"),
              "distance codes");
// The most frequent literal (space, 4 bits) gets the all-ones code.
static_assert(SentAs(dclLiteralCodes[' '], "1111"), "literal codes");
static_assert(DclLengthRowOf(2) == 0 && DclLengthRowOf(9) == 7 && DclLengthRowOf(10) == 8 &&
                  DclLengthRowOf(11) == 8 && DclLengthRowOf(263) == 14 && DclLengthRowOf(264) == 15 &&
                  DclLengthRowOf(519) == 15,
              "length rows");
static_assert(DclLengthBits(dclEndMarkerLength) == 15, "end marker takes 7 + 8 bits");
