#pragma once
// SHA-256, fed in pieces; for comparing a signed file with the digest its
// Authenticode signature carries.
#include <stddef.h>
#include <stdint.h>

class Sha256 {
 public:
  Sha256();
  void Update(const void* bytes, size_t count);
  void Finish(uint8_t digest[32]);

 private:
  void Block(const uint8_t* block);
  uint32_t state[8];
  uint8_t pending[64];
  size_t pendingCount = 0;
  uint64_t totalBytes = 0;
};
