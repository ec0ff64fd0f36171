// Which processor an image is built for, from its first bytes: the machine
// field is read only where the headers say it is and the bytes reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/PeImage.h"

namespace {

// "MZ", the PE header's offset at 0x3C, "PE\0\0" and the machine there.
std::vector<unsigned char> Image(unsigned long headerAt, unsigned machine, size_t size) {
  std::vector<unsigned char> bytes(size, 0);
  if (size >= 2) bytes[0] = 'M', bytes[1] = 'Z';
  for (int i = 0; i < 4 && 0x3C + i < size; ++i) bytes[0x3C + i] = static_cast<unsigned char>(headerAt >> (8 * i));
  const unsigned char pe[] = {'P', 'E', 0, 0, static_cast<unsigned char>(machine), static_cast<unsigned char>(machine >> 8)};
  for (size_t i = 0; i < sizeof pe && headerAt + i < size; ++i) bytes[headerAt + i] = pe[i];
  return bytes;
}

}  // namespace

TEST(PeImage, TheMachineFieldSaysWhichProcessor) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    PeMachine expected;
  } cases[] = {
      {"x86", Image(0x80, 0x014C, 0x200), PeMachine::X86},
      {"x64", Image(0x80, 0x8664, 0x200), PeMachine::X64},
      {"ARM64", Image(0x80, 0xAA64, 0x200), PeMachine::Other},
      {"machine field as the last two bytes", Image(0x1FA, 0x8664, 0x200), PeMachine::X64},
      {"machine field cut off by the end", Image(0x1FB, 0x8664, 0x200), PeMachine::NotAnImage},
      {"header offset beyond the bytes", Image(0xFFFFFFF0ul, 0x8664, 0x200), PeMachine::NotAnImage},
      {"shorter than the DOS header", Image(0x80, 0x8664, 0x3F), PeMachine::NotAnImage},
      {"no MZ", std::vector<unsigned char>(0x200, 'x'), PeMachine::NotAnImage},
  };
  cases[6].bytes.resize(0x3F);
  for (const Case& c : cases) EXPECT_EQ(c.expected, ReadPeMachine(c.bytes.data(), c.bytes.size())) << c.name;
  std::vector<unsigned char> noSignature = Image(0x80, 0x8664, 0x200);
  noSignature[0x81] = 'X';
  EXPECT_EQ(PeMachine::NotAnImage, ReadPeMachine(noSignature.data(), noSignature.size()));
  EXPECT_EQ(PeMachine::NotAnImage, ReadPeMachine(nullptr, 0));
}
