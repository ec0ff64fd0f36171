// libFuzzer target: the input is a whole installer file. Finds the archive's
// end, reads the trailer and every record, and checks each entry whose bytes
// lie in the data, as the installer and TarvoList do before expanding.
#include <stddef.h>
#include <stdint.h>

#include "archive/ArchiveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ArchiveEnd end = FindArchiveEndInMemory(data, size);
  if (end.end > size || end.end < sizeof(ArchiveTrailer)) return 0;
  ArchiveTrailer trailer;
  if (!ParseTrailer(data + end.end - sizeof trailer, end.end, trailer)) return 0;
  const uint8_t* record = data + trailer.directoryOffset;
  for (uint32_t i = 0; i < trailer.entryCount; ++i, record += sizeof(ArchiveEntry)) {
    ArchiveEntry entry;
    if (!ParseEntryRecord(record, entry) || !EntryWithinData(entry, trailer.directoryOffset)) {
      continue;
    }
    EntrySums sums = StartEntrySums(entry.name);
    UpdateEntrySums(sums, data + entry.offset, entry.storedSize);
    if (EntrySumsMatch(entry, sums) && entry.storedSize <= 4) {
      IsEmptyStreamEncoding(data + entry.offset, entry.storedSize);
    }
  }
  return 0;
}
