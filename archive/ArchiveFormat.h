#pragma once
// The install archive's on-disk format: records, checks and the rules for
// reading them, all from bytes in memory. Platform-free (no Windows header),
// so pack mode, the installer, TarvoList, the native packer and the fuzzer
// share one reading of every byte.
//
// File layout (all integers little-endian):
//
//   0 .. S             whatever precedes the archive (the executable image)
//   S .. T             the stored bytes of every entry, back to back, in the
//                      order they were added (S = first entry's offset)
//   T .. T + 12*N      (new archives) N EntryCheckRow, same order as the records
//   .. + 16            (new archives) the CheckTableFooter; it ends at D
//   D .. D + 112*N     N ArchiveEntry records, same order
//   .. + 20            the ArchiveTrailer; it ends at the archive's end E
//   E .. E + 7         (signed files only) zero bytes of alignment
//   ..                 (signed files only) the certificate table, to the end
//
// E is the file size, or in a file signed with Authenticode the start of the
// certificate table that the PE header's security directory names, less the
// up to 7 zero bytes that signing tools insert in front of it (the
// trailer's last byte, 0x0E, is never zero). A trailer describes an archive
// only when D + 112*N + 20 == E; any other trailer is no archive at all.
//
// Check table: the archives this system writes now carry, in front of the
// directory, one row per record with the CRC-32 of the entry's name and
// stored bytes and the size of the file it expands to, and a footer with
// the row count, the table's own CRC-32 (over the rows, the row count and
// every directory record) and two magic values. No entry's stored bytes
// reach into the table (T is where the next entry goes). Readers that know
// no table see bytes in front of the directory that no record names, and
// ignore them. An archive whose footer is there is judged by the table
// alone: a table that does not match its directory (count, CRC) makes every
// entry damaged, and so does a directory without a table in front of it
// whose records say there was one (a removed table). Behind a name of at most tableMarkNameLimit
// (87) characters, bytes 88..91 of the name field hold the mark "TBL1":
// the archive was written with a table. Setup.dat, in every installer,
// carries it. (So an archive that a packer from before the table has added
// to after a new one reads as damaged: it buried the table in its data.)
//
// Entry check of an archive without a table (written before the table
// existed): when the name has at most entryCheckNameLimit (91) characters,
// bytes 92..95 of the name field may hold the mark "CRC1" and bytes 96..99
// the CRC-32 of the name's characters followed by the entry's stored bytes.
// Such an entry is verified by both the byte sum and the CRC; any other
// entry by the byte sum alone, whatever its name field holds behind the NUL.
// New writers still put the mark there, for readers without the table.
//
// Offsets are 32-bit and files are positioned with signed 32-bit distances,
// so an archive file never grows past archiveSizeLimit (2 GiB - 1).
#include <stddef.h>
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the archive records are read and written in the machine's byte order, which must be little-endian"
#endif

#pragma pack(push, 1)
// One directory record.
struct ArchiveEntry {
  char name[100];       // NUL-terminated, at most 99 characters; then zeros or the entry check
  uint32_t offset;      // file offset of the entry's first stored byte
  uint32_t storedSize;  // number of stored bytes
  uint32_t byteSum;     // sum of the stored bytes, each 0..255, modulo 2^32
};

// The last 20 bytes of the archive.
struct ArchiveTrailer {
  int32_t check;             // signed sum of bytes 4..19, each taken as -128..127
  uint32_t directoryOffset;  // offset of the first ArchiveEntry (= D)
  uint32_t entryCount;       // number of ArchiveEntry records (= N)
  uint32_t magic1;           // archiveMagic1
  uint32_t magic2;           // archiveMagic2
};
#pragma pack(pop)

static_assert(sizeof(ArchiveEntry) == 112, "ArchiveEntry is 112 bytes");
static_assert(offsetof(ArchiveEntry, offset) == 100, "ArchiveEntry.offset at 100");
static_assert(offsetof(ArchiveEntry, storedSize) == 104, "ArchiveEntry.storedSize at 104");
static_assert(offsetof(ArchiveEntry, byteSum) == 108, "ArchiveEntry.byteSum at 108");
static_assert(sizeof(ArchiveTrailer) == 20, "ArchiveTrailer is 20 bytes");
static_assert(offsetof(ArchiveTrailer, directoryOffset) == 4, "directoryOffset at 4");
static_assert(offsetof(ArchiveTrailer, entryCount) == 8, "entryCount at 8");
static_assert(offsetof(ArchiveTrailer, magic1) == 12, "magic1 at 12");
static_assert(offsetof(ArchiveTrailer, magic2) == 16, "magic2 at 16");

const uint32_t archiveMagic1 = 0x03345283;
const uint32_t archiveMagic2 = 0x0EFFF343;
// Largest archive file: positions are signed 32-bit distances from the start.
const uint32_t archiveSizeLimit = 0x7FFFFFFF;
// What pack mode and tarvo-pack say when they refuse a target: a printf
// format for its path and the reason; the reasons both give.
extern const char packRefusalFormat[];
extern const char packTargetBusyText[];
extern const char packOlderArchiveText[];
// Longest entry name that fits the name field with its terminator.
const int archiveNameLimit = 99;

// Where the entry check sits in the name field, and the longest name that
// leaves room for it.
const size_t entryCheckMarkOffset = 92;
const size_t entryCheckValueOffset = 96;
const int entryCheckNameLimit = 91;
static_assert(entryCheckValueOffset + 4 == sizeof(ArchiveEntry::name), "check ends the name field");
static_assert(entryCheckNameLimit + 1 == static_cast<int>(entryCheckMarkOffset),
              "a checked name's NUL lies in front of the mark");
extern const unsigned char entryCheckMark[4];
const size_t tableMarkOffset = 88;
const int tableMarkNameLimit = 87;
static_assert(tableMarkOffset + 4 == entryCheckMarkOffset, "the table mark lies in front of the check");
static_assert(tableMarkNameLimit + 1 == static_cast<int>(tableMarkOffset), "a marked name's NUL lies in front of the mark");
const uint32_t tableMarkValue = 0x314C4254;  // bytes "TBL1"
// True when the record carries the table mark.
bool HasTableMark(const ArchiveEntry& entry);

// The signed sum of trailer bytes 4..19 (each -128..127), as stored in check.
int32_t TrailerCheck(const ArchiveTrailer& trailer);

// Entry names compare equal ignoring the case of ASCII letters only.
bool SameEntryName(const char* a, const char* b);

// The entries of one name among the names of a directory, found without
// comparing the name with every entry: for each name the last entry that
// carries it, and from each entry the one of the same name before it.
// Built once for the names as they are; rebuilt after entries are added.
class EntryNameIndex {
 public:
  typedef const char* (*NameAt)(const void* names, int index);

  EntryNameIndex() : slots(nullptr), slotMask(0), previous(nullptr), count(-1) {}
  ~EntryNameIndex() { Release(); }
  EntryNameIndex(const EntryNameIndex&) = delete;
  EntryNameIndex& operator=(const EntryNameIndex&) = delete;

  // Indexes names 0..entries-1 of nameAt. False (and nothing indexed) when
  // memory runs out.
  bool Build(int entries, NameAt nameAt, const void* names);
  // The number of names indexed, -1 when none are.
  int Count() const { return count; }
  // The last index carrying name, or -1.
  int Last(const char* name, NameAt nameAt, const void* names) const;
  // The index before index that carries the same name, or -1.
  int Previous(int index) const { return previous[index]; }
  void Release();

 private:
  int* slots;         // an index per distinct name, -1 for a free slot
  uint32_t slotMask;  // slot count - 1 (a power of two)
  int* previous;
  int count;
};

// An entry name is a file name, or a relative path below the install's
// files, of archiveNameLimit characters at most, by the path rule's
// CheckEntryName (fileio/PathRule.h): parts joined by single backslashes,
// none empty, "." or "..", none a device name, none holding a character that
// a Windows file name cannot hold.
bool IsValidEntryName(const char* name);

// CRC-32 (the polynomial of zip and PNG, reflected, starting from and ending
// with all bits inverted). Crc32Update continues a running value: start from
// 0, feed the bytes in any number of pieces.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t count);
// The byte sum (each byte 0..255, modulo 2^32) continued over bytes.
uint32_t ByteSumUpdate(uint32_t sum, const void* bytes, size_t count);

// ---- Archive end ----------------------------------------------------------

// Reads count bytes at offset into buffer; returns how many were read.
typedef size_t (*ArchiveReadAt)(void* context, uint64_t offset, void* buffer, size_t count);

struct ArchiveEnd {
  uint64_t end;   // where the trailer must end (E)
  bool isSigned;  // the PE header names a certificate table inside the file
};

// Finds E for a file of fileSize bytes read through read(context, ...): the
// file size, or for a signed file the start of its certificate table less
// the zero bytes of alignment in front of it. Reads at most a few hundred
// bytes. The one place that decides where an archive ends.
ArchiveEnd FindArchiveEnd(ArchiveReadAt read, void* context, uint64_t fileSize);

#pragma pack(push, 1)
// The header of each entry of a certificate table; an Authenticode
// signature is an entry of revision 2.0 holding PKCS#7 signed data.
struct CertificateHeader {
  uint32_t length;    // of the entry, header included
  uint16_t revision;  // certificateRevision
  uint16_t type;      // certificatePkcsSignedData
};
#pragma pack(pop)
static_assert(sizeof(CertificateHeader) == 8, "CertificateHeader is 8 bytes");
static_assert(offsetof(CertificateHeader, revision) == 4, "CertificateHeader.revision at 4");
static_assert(offsetof(CertificateHeader, type) == 6, "CertificateHeader.type at 6");

const uint16_t certificateRevision = 0x0200;
const uint16_t certificatePkcsSignedData = 0x0002;

// Where a PE image's certificate table is, and the two header fields that
// its signature's digest leaves out.
struct CertificateTablePlace {
  uint32_t checksumAt;  // file offset of the optional header's 4-byte checksum
  uint32_t entryAt;     // file offset of the security directory's 8-byte entry
  uint32_t offset;      // the table's file offset
  uint32_t size;        // and size
};
// True when the file is a PE image whose security directory names a table
// lying whole inside the file.
bool FindCertificateTable(ArchiveReadAt read, void* context, uint64_t fileSize, CertificateTablePlace& place);

// The same over a whole file held in memory.
ArchiveEnd FindArchiveEndInMemory(const unsigned char* file, size_t size);

// ---- Trailer and directory ------------------------------------------------

// Takes the 20 bytes that end at archiveEnd. True only for a trailer with
// both magic values and a matching check whose directory reaches exactly to
// it (directoryOffset + 112 * entryCount + 20 == archiveEnd), in a file
// within archiveSizeLimit.
bool ParseTrailer(const unsigned char bytes[20], uint64_t archiveEnd, ArchiveTrailer& trailer);

// Takes one 112-byte directory record. False (a damaged record) when the name
// has no NUL within its field.
bool ParseEntryRecord(const unsigned char bytes[112], ArchiveEntry& entry);
// False (a damaged record, which readers drop) when the name has no NUL
// within its field.
bool IsRecordNamed(const ArchiveEntry& entry);

// True when the entry's stored bytes lie whole in front of the directory.
bool EntryWithinData(const ArchiveEntry& entry, uint32_t directoryOffset);

// The bytes of a new trailer for a directory of entryCount records at
// directoryOffset.
ArchiveTrailer MakeTrailer(uint32_t directoryOffset, uint32_t entryCount);

// ---- Entry check ----------------------------------------------------------

enum EntryCheckKind {
  entryUnchecked,     // no check stored: the byte sum alone
  entryChecked        // byte sum and CRC-32
};

// The check an entry's own record carries (archives without a table): a
// "CRC1" tail behind a short name, otherwise none.
EntryCheckKind ReadEntryCheck(const ArchiveEntry& entry, uint32_t* crc);

// Running sums over an entry's stored bytes, for reader and writer alike.
struct EntrySums {
  uint32_t byteSum;  // unsigned byte sum
  uint32_t crc;      // CRC-32 of the name, then the stored bytes
  uint32_t count;    // stored bytes seen
};
// Starts with the name's characters (without its NUL) in the CRC.
EntrySums StartEntrySums(const char* name);
void UpdateEntrySums(EntrySums& sums, const void* bytes, size_t count);
struct EntryCheckRow;
// True when the stored bytes seen match the record: size and byte sum, and
// the CRC of row when the archive carries a check table (row not null),
// else the CRC of the record's own tail where it carries one.
bool EntrySumsMatch(const ArchiveEntry& entry, const EntrySums& sums, const EntryCheckRow* row);

// Fills a zeroed record for a name of at most archiveNameLimit characters:
// name, offset, size, byte sum and, when the name is short enough, the table
// mark and the check.
// False (record unusable) for a longer name.
bool MakeEntryRecord(ArchiveEntry& entry, const char* name, uint32_t offset, const EntrySums& sums);

// ---- Check table ----------------------------------------------------------

#pragma pack(push, 1)
// One row per directory record, in the same order.
struct EntryCheckRow {
  uint32_t crc;           // CRC-32 of the name's characters, then the stored bytes
  uint64_t expandedSize;  // bytes of the file the entry expands to, or expandedSizeUnknown
};

// The last 16 bytes in front of the directory.
struct CheckTableFooter {
  uint32_t rowCount;  // = the trailer's entryCount
  uint32_t tableCrc;  // CRC-32 of the rows and rowCount, then the directory records
  uint32_t magic1;    // checkTableMagic1
  uint32_t magic2;    // checkTableMagic2
};
#pragma pack(pop)

static_assert(sizeof(EntryCheckRow) == 12, "EntryCheckRow is 12 bytes");
static_assert(offsetof(EntryCheckRow, expandedSize) == 4, "EntryCheckRow.expandedSize at 4");
static_assert(sizeof(CheckTableFooter) == 16, "CheckTableFooter is 16 bytes");
static_assert(offsetof(CheckTableFooter, tableCrc) == 4, "tableCrc at 4");
static_assert(offsetof(CheckTableFooter, magic1) == 8, "magic1 at 8");
static_assert(offsetof(CheckTableFooter, magic2) == 12, "magic2 at 12");

const uint32_t checkTableMagic1 = 0x4C425443;  // bytes "CTBL"
const uint32_t checkTableMagic2 = 0x0E3155F7;
// An entry added to an archive without a table before this one: its row
// carries a CRC computed from its stored bytes, but its size is not known.
const uint64_t expandedSizeUnknown = ~static_cast<uint64_t>(0);

// Bytes of the table (rows and footer) for entryCount records.
uint64_t CheckTableSize(uint64_t entryCount);

enum CheckTableState {
  checkTableAbsent,   // an archive written before the table: records judge themselves
  checkTableSound,    // every entry is judged by its row
  checkTableDamaged   // the table or the directory was changed: every entry is damaged
};

// The directory of an archive as read through a callback.
struct ArchiveDirectory {
  ArchiveTrailer trailer;
  CheckTableState table;
  uint32_t dataLimit;     // stored bytes must end here: T with a table, else D
  uint32_t count;         // records, as the trailer says (readers drop those !IsRecordNamed)
  ArchiveEntry* records;  // count records, in storage
  EntryCheckRow* rows;    // with a sound table: one per record, in storage; else null
  unsigned char* storage;  // what was read (table and records), malloc'd
};

// Reads the trailer ending at archiveEnd, the directory and the check table
// in front of it, and judges the table (see the layout above). False when
// there is no archive (no valid trailer) or it cannot be read whole (a short
// read, no memory); the directory is then empty. Release with
// ReleaseArchiveDirectory in every case.
bool ReadArchiveDirectory(ArchiveReadAt read, void* context, uint64_t archiveEnd,
                          ArchiveDirectory& directory);
void ReleaseArchiveDirectory(ArchiveDirectory& directory);

// A writer's tail, everything from T to the archive's end, in a buffer of
// ArchiveTailSize(count) bytes: the rows at TailRowOffset(i), the records at
// TailRecordOffset(count, i), then SealArchiveTail fills in the footer and
// the trailer for a tail that starts at file offset tableOffset.
uint64_t ArchiveTailSize(uint64_t count);
size_t TailRowOffset(uint32_t index);
size_t TailRecordOffset(uint32_t count, uint32_t index);
void SealArchiveTail(unsigned char* tail, uint32_t tableOffset, uint32_t count);

// ---- Stored stream --------------------------------------------------------

// True when bytes are exactly the stream of an empty file: a valid header
// (literal mode 0 or 1, dictionary code 4 to 6) and the end marker, 4 bytes.
// Any other stream of 4 bytes or fewer is damaged.
bool IsEmptyStreamEncoding(const unsigned char* bytes, size_t count);
