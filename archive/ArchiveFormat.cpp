#include "archive/ArchiveFormat.h"

#include <stdlib.h>
#include <string.h>

#include "fileio/PathRule.h"

const unsigned char entryCheckMark[4] = {'C', 'R', 'C', '1'};
const char packRefusalFormat[] = "Unable to pack into '%s': %s.";
const char packTargetBusyText[] = "another program is writing to it or running it (two pack runs at once?)";
const char packOlderArchiveText[] =
    "it was built by an earlier TarvoSetup.exe, without the check table; pack into a fresh copy";

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---- CRC-32 table ----

// value[0] is the classic byte-at-a-time table; value[k][n] is the CRC of
// byte n followed by k zero bytes, so that eight bytes are taken per step
// (eight independent look-ups in place of eight dependent rounds).
const int crcSlices = 8;
struct CrcTable {
  uint32_t value[crcSlices][256];
};

constexpr void FillCrcTable(CrcTable& table) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table.value[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (int k = 1; k < crcSlices; ++k) {
      uint32_t previous = table.value[k - 1][n];
      table.value[k][n] = (previous >> 8) ^ table.value[0][previous & 0xFF];
    }
  }
}

constexpr CrcTable MakeCrcTable() {
  CrcTable table = {};
  FillCrcTable(table);
  return table;
}

static_assert(MakeCrcTable().value[0][1] == 0x77073096u, "CRC-32 table");
static_assert(MakeCrcTable().value[0][255] == 0x2D02EF8Du, "CRC-32 table");

// The table is filled while the program starts rather than stored in it:
// eight kilobytes less in the installer.
CrcTable crcTable;
struct CrcTableFiller {
  CrcTableFiller() { FillCrcTable(crcTable); }
} crcTableFiller;

// ---- PE header fields that lead to the certificate table ----
//
// DOS header: "MZ" at 0, the PE header's offset (e_lfanew) at 0x3C.
// PE header: "PE\0\0", the 20-byte file header (size of the optional header
// at its offset 16), then the optional header: magic 0x10B (PE32) or 0x20B
// (PE32+), the count of data directories at 92 (PE32) or 108 (PE32+), the
// directories from 96 or 112, 8 bytes each. Directory 4, the security
// directory, holds a file offset (not an address) and a size.
const uint32_t dosLfanewOffset = 0x3C;
const uint32_t fileHeaderSize = 20;
const uint32_t securityDirectory = 4;
const uint32_t optionalChecksumOffset = 64;  // in PE32 and PE32+ alike
const uint32_t alignmentLimit = 7;

// Little-endian fields (the machine's order, as the header demands).
uint32_t Le32(const unsigned char* p) {
  uint32_t value;
  memcpy(&value, p, sizeof value);
  return value;
}

// Length of a name inside a field of limit bytes (limit when unterminated).
size_t NameLength(const char* name, size_t limit) {
  const void* end = memchr(name, '\0', limit);
  return end == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(end) - name);
}

uint16_t Le16(const unsigned char* p) {
  uint16_t value;
  memcpy(&value, p, sizeof value);
  return value;
}

bool ReadExactly(ArchiveReadAt read, void* context, uint64_t offset, void* buffer, size_t count,
                 uint64_t fileSize) {
  if (offset > fileSize || count > fileSize - offset) return false;
  return read(context, offset, buffer, count) == count;
}

size_t ReadFromMemory(void* context, uint64_t offset, void* buffer, size_t count) {
  const unsigned char* const* file = static_cast<const unsigned char* const*>(context);
  memcpy(buffer, file[0] + offset, count);
  return count;
}

}  // namespace

bool FindCertificateTable(ArchiveReadAt read, void* context, uint64_t fileSize, CertificateTablePlace& place) {
  unsigned char dos[64];
  if (!ReadExactly(read, context, 0, dos, sizeof dos, fileSize)) return false;
  if (dos[0] != 'M' || dos[1] != 'Z') return false;
  uint64_t pe = Le32(dos + dosLfanewOffset);
  // Signature, file header and the optional header up to the end of the
  // security directory's entry (PE32+ is the longer), in one read.
  unsigned char head[4 + fileHeaderSize + 112 + 8 * (securityDirectory + 1)];
  if (!ReadExactly(read, context, pe, head, sizeof head, fileSize)) return false;
  if (memcmp(head, "PE\0\0", 4) != 0) return false;
  uint32_t optionalSize = Le16(head + 4 + 16);
  const unsigned char* optional = head + 4 + fileHeaderSize;
  uint16_t magic = Le16(optional);
  uint32_t countAt, directoriesAt;
  if (magic == 0x10B) {
    countAt = 92;
    directoriesAt = 96;
  } else if (magic == 0x20B) {
    countAt = 108;
    directoriesAt = 112;
  } else {
    return false;
  }
  uint32_t entryAt = directoriesAt + 8 * securityDirectory;
  if (optionalSize < entryAt + 8) return false;
  if (Le32(optional + countAt) <= securityDirectory) return false;
  const unsigned char* entry = optional + entryAt;
  place.checksumAt = static_cast<uint32_t>(pe + 4 + fileHeaderSize + optionalChecksumOffset);
  place.entryAt = static_cast<uint32_t>(pe + 4 + fileHeaderSize + entryAt);
  place.offset = Le32(entry);
  place.size = Le32(entry + 4);
  if (place.offset == 0 || place.size == 0) return false;
  return place.offset <= fileSize && place.size <= fileSize - place.offset;
}

int32_t TrailerCheck(const ArchiveTrailer& trailer) {
  // The check covers everything behind it; each byte counts as signed, so
  // 0x83 adds -125, not 131.
  const signed char* bytes = reinterpret_cast<const signed char*>(&trailer);
  int32_t sum = 0;
  for (size_t i = offsetof(ArchiveTrailer, directoryOffset); i < sizeof trailer; ++i) sum += bytes[i];
  return sum;
}

bool SameEntryName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

namespace {

// FNV-1a over the letters as SameEntryName compares them.
uint32_t EntryNameHash(const char* name) {
  uint32_t hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(FoldAscii(*name))) * 16777619u;
  return hash;
}

}  // namespace

void EntryNameIndex::Release() {
  free(slots);
  free(previous);
  slots = nullptr;
  previous = nullptr;
  slotMask = 0;
  count = -1;
}

bool EntryNameIndex::Build(int entries, NameAt nameAt, const void* names) {
  Release();
  if (entries < 0 || entries > (1 << 28)) return false;
  uint32_t slotCount = 16;
  while (slotCount < 2u * static_cast<uint32_t>(entries)) slotCount *= 2;
  slots = static_cast<int*>(malloc(slotCount * sizeof(int)));
  previous = static_cast<int*>(malloc((entries > 0 ? entries : 1) * sizeof(int)));
  if (slots == nullptr || previous == nullptr) {
    Release();
    return false;
  }
  memset(slots, 0xFF, slotCount * sizeof(int));  // every slot -1
  slotMask = slotCount - 1;
  for (int i = 0; i < entries; ++i) {
    const char* name = nameAt(names, i);
    uint32_t at = EntryNameHash(name) & slotMask;
    while (slots[at] >= 0 && !SameEntryName(nameAt(names, slots[at]), name)) at = (at + 1) & slotMask;
    previous[i] = slots[at];
    slots[at] = i;
  }
  count = entries;
  return true;
}

int EntryNameIndex::Last(const char* name, NameAt nameAt, const void* names) const {
  if (count < 0) return -1;
  uint32_t at = EntryNameHash(name) & slotMask;
  while (slots[at] >= 0) {
    if (SameEntryName(nameAt(names, slots[at]), name)) return slots[at];
    at = (at + 1) & slotMask;
  }
  return -1;
}

bool IsValidEntryName(const char* name) {
  return CheckEntryName(name, static_cast<size_t>(archiveNameLimit)).problem == PathProblem::none;
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  const uint32_t (*t)[256] = crcTable.value;
  uint32_t c = ~crc;
  for (; count >= 8; p += 8, count -= 8) {
    uint32_t low = c ^ Le32(p);
    uint32_t high = Le32(p + 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; count > 0; ++p, --count) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t ByteSumUpdate(uint32_t sum, const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  // Four bytes per step: the even and the odd bytes of each word are added
  // in two 16-bit lanes of two sums, which cannot overflow within 256 words
  // (256 * 255 < 65536); then the lanes are added up.
  while (count >= 4) {
    size_t words = count / 4 < 256 ? count / 4 : 256;
    uint32_t even = 0, odd = 0;
    for (size_t i = 0; i < words; ++i, p += 4) {
      uint32_t word = Le32(p);
      even += word & 0x00FF00FFu;
      odd += (word >> 8) & 0x00FF00FFu;
    }
    sum += (even & 0xFFFF) + (even >> 16) + (odd & 0xFFFF) + (odd >> 16);
    count -= words * 4;
  }
  for (; count > 0; ++p, --count) sum += *p;
  return sum;
}

ArchiveEnd FindArchiveEnd(ArchiveReadAt read, void* context, uint64_t fileSize) {
  ArchiveEnd result = {fileSize, false};
  CertificateTablePlace place;
  if (!FindCertificateTable(read, context, fileSize, place)) return result;
  uint32_t tableOffset = place.offset, tableSize = place.size;
  result.isSigned = true;
  // Only a table that ends the file moves the archive's end: bytes behind
  // the table were put there after signing and end the file themselves.
  if (static_cast<uint64_t>(tableOffset) + tableSize != fileSize) return result;
  unsigned char before[alignmentLimit];
  size_t available = tableOffset < alignmentLimit ? tableOffset : alignmentLimit;
  uint64_t end = tableOffset;
  if (available > 0 &&
      ReadExactly(read, context, tableOffset - available, before, available, fileSize)) {
    while (end > tableOffset - available && before[end - (tableOffset - available) - 1] == 0) --end;
  }
  result.end = end;
  return result;
}

ArchiveEnd FindArchiveEndInMemory(const unsigned char* file, size_t size) {
  return FindArchiveEnd(ReadFromMemory, &file, size);
}

bool ParseTrailer(const unsigned char bytes[20], uint64_t archiveEnd, ArchiveTrailer& trailer) {
  memcpy(&trailer, bytes, sizeof trailer);
  if (archiveEnd < sizeof trailer || archiveEnd > archiveSizeLimit) return false;
  if (trailer.magic1 != archiveMagic1 || trailer.magic2 != archiveMagic2) return false;
  if (trailer.check != TrailerCheck(trailer)) return false;
  // Computed in 64 bits: no count or offset can wrap into a false match.
  uint64_t directoryEnd = static_cast<uint64_t>(trailer.directoryOffset) +
                          static_cast<uint64_t>(trailer.entryCount) * sizeof(ArchiveEntry);
  return directoryEnd + sizeof trailer == archiveEnd;
}

bool IsRecordNamed(const ArchiveEntry& entry) {
  return memchr(entry.name, '\0', sizeof entry.name) != nullptr;
}

bool ParseEntryRecord(const unsigned char bytes[112], ArchiveEntry& entry) {
  memcpy(&entry, bytes, sizeof entry);
  // A name without its terminator inside the field is no name.
  return memchr(entry.name, '\0', sizeof entry.name) != nullptr;
}

bool EntryWithinData(const ArchiveEntry& entry, uint32_t directoryOffset) {
  return entry.offset <= directoryOffset && entry.storedSize <= directoryOffset - entry.offset;
}

ArchiveTrailer MakeTrailer(uint32_t directoryOffset, uint32_t entryCount) {
  ArchiveTrailer trailer;
  memset(&trailer, 0, sizeof trailer);
  trailer.directoryOffset = directoryOffset;
  trailer.entryCount = entryCount;
  trailer.magic1 = archiveMagic1;
  trailer.magic2 = archiveMagic2;
  trailer.check = TrailerCheck(trailer);
  return trailer;
}

EntryCheckKind ReadEntryCheck(const ArchiveEntry& entry, uint32_t* crc) {
  size_t nameLength = NameLength(entry.name, sizeof entry.name);
  if (nameLength > static_cast<size_t>(entryCheckNameLimit)) return entryUnchecked;
  const unsigned char* tail = reinterpret_cast<const unsigned char*>(entry.name) + entryCheckMarkOffset;
  // Only a whole mark makes a check: writers before it left whatever they
  // liked behind the NUL, and those bytes carry no meaning.
  if (memcmp(tail, entryCheckMark, sizeof entryCheckMark) != 0) return entryUnchecked;
  if (crc != nullptr) *crc = Le32(tail + sizeof entryCheckMark);
  return entryChecked;
}

bool HasTableMark(const ArchiveEntry& entry) {
  return NameLength(entry.name, sizeof entry.name) <= static_cast<size_t>(tableMarkNameLimit) &&
         Le32(reinterpret_cast<const unsigned char*>(entry.name) + tableMarkOffset) == tableMarkValue;
}

EntrySums StartEntrySums(const char* name) {
  EntrySums sums = {0, 0, 0};
  sums.crc = Crc32Update(0, name, NameLength(name, sizeof(ArchiveEntry::name)));
  return sums;
}

void UpdateEntrySums(EntrySums& sums, const void* bytes, size_t count) {
  sums.byteSum = ByteSumUpdate(sums.byteSum, bytes, count);
  sums.crc = Crc32Update(sums.crc, bytes, count);
  sums.count += static_cast<uint32_t>(count);
}

bool EntrySumsMatch(const ArchiveEntry& entry, const EntrySums& sums, const EntryCheckRow* row) {
  if (sums.count != entry.storedSize || sums.byteSum != entry.byteSum) return false;
  // With a table, the row alone gives the CRC; the record's tail is covered
  // by the table's own CRC and is not looked at.
  if (row != nullptr) return row->crc == sums.crc;
  uint32_t crc = 0;
  if (ReadEntryCheck(entry, &crc) == entryChecked) return crc == sums.crc;
  return true;
}

bool MakeEntryRecord(ArchiveEntry& entry, const char* name, uint32_t offset, const EntrySums& sums) {
  memset(&entry, 0, sizeof entry);
  size_t length = NameLength(name, sizeof entry.name);
  if (length > static_cast<size_t>(archiveNameLimit)) return false;
  memcpy(entry.name, name, length);
  entry.offset = offset;
  entry.storedSize = sums.count;
  entry.byteSum = sums.byteSum;
  if (length <= static_cast<size_t>(tableMarkNameLimit)) {
    memcpy(entry.name + tableMarkOffset, &tableMarkValue, sizeof tableMarkValue);
  }
  if (length <= static_cast<size_t>(entryCheckNameLimit)) {
    unsigned char* tail = reinterpret_cast<unsigned char*>(entry.name) + entryCheckMarkOffset;
    memcpy(tail, entryCheckMark, sizeof entryCheckMark);
    for (int i = 0; i < 4; ++i) tail[sizeof entryCheckMark + i] = static_cast<unsigned char>(sums.crc >> (8 * i));
  }
  return true;
}

// ---- Check table ----

uint64_t CheckTableSize(uint64_t entryCount) {
  return entryCount * sizeof(EntryCheckRow) + sizeof(CheckTableFooter);
}

uint64_t ArchiveTailSize(uint64_t count) {
  return CheckTableSize(count) + count * sizeof(ArchiveEntry) + sizeof(ArchiveTrailer);
}

size_t TailRowOffset(uint32_t index) {
  return static_cast<size_t>(index) * sizeof(EntryCheckRow);
}

size_t TailRecordOffset(uint32_t count, uint32_t index) {
  return static_cast<size_t>(CheckTableSize(count)) + static_cast<size_t>(index) * sizeof(ArchiveEntry);
}

void SealArchiveTail(unsigned char* tail, uint32_t tableOffset, uint32_t count) {
  size_t footerAt = TailRowOffset(count);
  CheckTableFooter footer;
  footer.rowCount = count;
  footer.magic1 = checkTableMagic1;
  footer.magic2 = checkTableMagic2;
  memcpy(tail + footerAt, &footer.rowCount, sizeof footer.rowCount);
  // Rows and row count lie together in front of the CRC; then the records.
  uint32_t crc = Crc32Update(0, tail, footerAt + sizeof footer.rowCount);
  footer.tableCrc = Crc32Update(crc, tail + TailRecordOffset(count, 0),
                                static_cast<size_t>(count) * sizeof(ArchiveEntry));
  memcpy(tail + footerAt, &footer, sizeof footer);
  uint32_t directoryOffset = tableOffset + static_cast<uint32_t>(CheckTableSize(count));
  ArchiveTrailer trailer = MakeTrailer(directoryOffset, count);
  memcpy(tail + TailRecordOffset(count, count), &trailer, sizeof trailer);
}

bool ReadArchiveDirectory(ArchiveReadAt read, void* context, uint64_t archiveEnd,
                          ArchiveDirectory& directory) {
  memset(&directory, 0, sizeof directory);
  unsigned char bytes[sizeof(ArchiveTrailer)];
  if (archiveEnd < sizeof bytes || read(context, archiveEnd - sizeof bytes, bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  ArchiveTrailer& trailer = directory.trailer;
  if (!ParseTrailer(bytes, archiveEnd, trailer)) return false;
  // The trailer bounds both: D + 112 * N + 20 is the archive's end, below
  // 2 GiB, so every size here fits 32 bits.
  uint32_t count = trailer.entryCount;
  uint32_t recordBytes = count * static_cast<uint32_t>(sizeof(ArchiveEntry));
  uint32_t tableSize = static_cast<uint32_t>(CheckTableSize(count));
  CheckTableFooter footer;
  bool hasFooter = trailer.directoryOffset >= sizeof footer &&
                   read(context, trailer.directoryOffset - sizeof footer, &footer, sizeof footer) == sizeof footer &&
                   footer.magic1 == checkTableMagic1 && footer.magic2 == checkTableMagic2;
  // A table that fits its directory lies with it in one block: rows, footer,
  // records.
  bool tableFits = hasFooter && footer.rowCount == count && tableSize <= trailer.directoryOffset;
  if (!tableFits) tableSize = 0;
  directory.dataLimit = trailer.directoryOffset - tableSize;
  directory.storage = static_cast<unsigned char*>(malloc(tableSize + recordBytes + 1));
  if (directory.storage == nullptr ||
      read(context, directory.dataLimit, directory.storage, tableSize + recordBytes) != tableSize + recordBytes) {
    ReleaseArchiveDirectory(directory);
    return false;
  }
  directory.records = reinterpret_cast<ArchiveEntry*>(directory.storage + tableSize);
  // Rows and row count, then the records, as the writer sealed them.
  uint32_t crc = Crc32Update(0, directory.storage, tableSize > 0 ? tableSize - 12 : 0);
  crc = Crc32Update(crc, directory.records, recordBytes);
  bool marked = false, unterminated = false;
  for (uint32_t i = 0; i < count; ++i) {
    const ArchiveEntry& record = directory.records[i];
    unterminated = unterminated || !IsRecordNamed(record);
    marked = marked || HasTableMark(record);
  }
  directory.count = count;
  if (!hasFooter) {
    // Records that say there was a table, and none: it was removed.
    directory.table = marked ? checkTableDamaged : checkTableAbsent;
  } else if (tableFits && crc == footer.tableCrc && !unterminated) {
    directory.table = checkTableSound;
    directory.rows = reinterpret_cast<EntryCheckRow*>(directory.storage);
  } else {
    directory.table = checkTableDamaged;
  }
  return true;
}

void ReleaseArchiveDirectory(ArchiveDirectory& directory) {
  free(directory.storage);
  directory.storage = nullptr;
  directory.records = nullptr;
  directory.rows = nullptr;
  directory.count = 0;
}

bool IsEmptyStreamEncoding(const unsigned char* bytes, size_t count) {
  // Header, then the end marker: flag 1, length code 0000000, extra bits
  // 11111111, sent from the least significant bit: 01 FF.
  return count == 4 && (bytes[0] == 0 || bytes[0] == 1) && bytes[1] >= 4 && bytes[1] <= 6 &&
         bytes[2] == 0x01 && bytes[3] == 0xFF;
}
