#pragma once
// Which processor an executable image (a program or a library) is built for,
// read from the first bytes of the file. Platform-free: the installer asks it
// which registration program a library needs, the build-time checker whether
// a file suits the script's architecture.
//
//   offset 0            "MZ"
//   offset 0x3C         32-bit offset of the PE header (within the bytes read)
//   PE header + 0       "PE\0\0"
//   PE header + 4       16-bit machine: 0x014C x86, 0x8664 x64
#include <stddef.h>

enum class PeMachine { NotAnImage, X86, X64, Other };

// Bytes to read from the start of a file for ReadPeMachine; an image whose
// PE header lies further in is taken for no image.
const size_t peProbeSize = 4096;

PeMachine ReadPeMachine(const unsigned char* bytes, size_t size);
