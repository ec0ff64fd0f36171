// libFuzzer target: the input is a whole installer file. Finds the archive's
// end, reads the trailer, the check table and every record as the installer
// and TarvoList do, and checks each entry whose bytes lie in the data.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "archive/ArchiveFormat.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

size_t ReadInput(void* context, uint64_t offset, void* buffer, size_t count) {
  const Input* input = static_cast<const Input*>(context);
  if (offset > input->size || count > input->size - offset) return 0;
  memcpy(buffer, input->data + offset, count);
  return count;
}

// The checks over the input, one bit and one byte at a time, against the
// checks that take several bytes per step, in two pieces split where the
// first byte says.
void CompareChecksWithPlainOnes(const uint8_t* data, size_t size) {
  uint32_t crc = ~0u, sum = 0;
  for (size_t i = 0; i < size; ++i) {
    sum += data[i];
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (0xEDB88320u ^ (crc >> 1)) : (crc >> 1);
  }
  crc = ~crc;
  size_t split = size > 0 ? data[0] % (size + 1) : 0;
  if (Crc32Update(Crc32Update(0, data, split), data + split, size - split) != crc) __builtin_trap();
  if (ByteSumUpdate(ByteSumUpdate(7, data, split), data + split, size - split) != sum + 7) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CompareChecksWithPlainOnes(data, size);
  ArchiveEnd end = FindArchiveEndInMemory(data, size);
  if (end.end > size) return 0;
  Input input = {data, size};
  ArchiveDirectory directory;
  if (ReadArchiveDirectory(ReadInput, &input, end.end, directory) && directory.table != checkTableDamaged) {
    for (uint32_t i = 0; i < directory.count; ++i) {
      const ArchiveEntry& entry = directory.records[i];
      if (!EntryWithinData(entry, directory.dataLimit)) continue;
      EntrySums sums = StartEntrySums(entry.name);
      UpdateEntrySums(sums, data + entry.offset, entry.storedSize);
      const EntryCheckRow* row = directory.rows != nullptr ? &directory.rows[i] : nullptr;
      if (EntrySumsMatch(entry, sums, row) && entry.storedSize <= 4) {
        IsEmptyStreamEncoding(data + entry.offset, entry.storedSize);
      }
    }
  }
  ReleaseArchiveDirectory(directory);
  return 0;
}
