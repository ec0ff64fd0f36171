#include "format/PeImage.h"

namespace {

unsigned ReadLittle16(const unsigned char* at) { return at[0] | (at[1] << 8); }

unsigned long ReadLittle32(const unsigned char* at) {
  return at[0] | (at[1] << 8) | (static_cast<unsigned long>(at[2]) << 16) | (static_cast<unsigned long>(at[3]) << 24);
}

}  // namespace

PeMachine ReadPeMachine(const unsigned char* bytes, size_t size) {
  if (bytes == nullptr || size < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return PeMachine::NotAnImage;
  unsigned long header = ReadLittle32(bytes + 0x3C);
  // The signature and the machine field must lie within the bytes given.
  if (header > size || size - header < 6) return PeMachine::NotAnImage;
  const unsigned char* pe = bytes + header;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return PeMachine::NotAnImage;
  switch (ReadLittle16(pe + 4)) {
    case 0x014C: return PeMachine::X86;
    case 0x8664: return PeMachine::X64;
  }
  return PeMachine::Other;
}
