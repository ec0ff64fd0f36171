#pragma once
// InstallArchive: the archive appended to an installer executable.
//
// File layout (all integers little-endian):
//
//   0 .. S             whatever precedes the archive (the executable image;
//                      nothing in a file that pack mode created)
//   S .. D             the stored bytes of every entry, back to back, in the
//                      order they were added (S = first entry's offset)
//   D .. D + 112*N     N ArchiveEntry records, same order
//   .. + 20            the ArchiveTrailer; its last byte is the file's last
//
// D is the trailer's directoryOffset and the end of the entry data. Entries
// are only ever appended: AddFile writes the new entry's data over the old
// directory and trailer, and Close writes them anew behind it.
//
// Offsets are 32-bit and the file is positioned with signed 32-bit distances,
// so an archive file never grows past archiveSizeLimit (2 GiB - 1).
#include <stddef.h>
#include <stdint.h>

#include "fileio/DiskFile.h"
#include "fileio/PointerList.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the archive records are read and written in the machine's byte order, which must be little-endian"
#endif

#pragma pack(push, 1)
// One directory record.
struct ArchiveEntry {
  char name[100];       // NUL-terminated, at most 99 characters; bytes after the NUL are zero
  uint32_t offset;      // file offset of the entry's first stored byte
  uint32_t storedSize;  // number of stored bytes
  uint32_t byteSum;     // sum of the stored bytes, each 0..255, modulo 2^32
};

// The last 20 bytes of the file.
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
// Longest entry name that fits the name field with its terminator.
const int archiveNameLimit = 99;

// The signed sum of trailer bytes 4..19 (each -128..127), as stored in check.
int32_t TrailerCheck(const ArchiveTrailer& trailer);

// Entry names compare equal ignoring the case of ASCII letters only.
bool SameEntryName(const char* a, const char* b);

// An entry name is a file name, or a relative path below the install's
// files: parts joined by single backslashes, none empty, "." or "..", none
// holding a character that a Windows file name cannot hold (control
// characters, / : * ? " < > |), archiveNameLimit characters at most.
bool IsValidEntryName(const char* name);

class InstallArchive {
 public:
  InstallArchive();
  ~InstallArchive();  // runs Close()
  InstallArchive(const InstallArchive&) = delete;
  InstallArchive& operator=(const InstallArchive&) = delete;

  // Opens (creating it empty if missing, also read-only) and loads the
  // directory. Never fails as such: a file, trailer or directory that cannot
  // be read leaves the archive empty.
  void Open(const char* path, bool writable);
  // True if any entry's name equals name, ignoring ASCII letter case.
  bool Contains(const char* name) const;
  // Verifies and expands every entry of that name, in directory order, into
  // destination; the last one that expands wins. True if one expanded.
  bool Extract(const char* name, const char* destination);
  // Compresses source and appends it as an entry named entryName, or after
  // the file-name part of the path when entryName is null. True when the
  // entry was added; on false the archive file is as it was and a message
  // has been shown.
  bool AddFile(const char* source, const char* entryName = nullptr);
  // Rewrites the directory and trailer if an entry was added, then closes.
  // False if that rewrite could not be written whole.
  bool Close();

  bool IsOpen() const { return file.IsOpen(); }
  bool IsDirty() const { return dirty; }
  int EntryCount() const { return entries.Count(); }
  const ArchiveEntry& EntryAt(int index) const {
    return *static_cast<const ArchiveEntry*>(entries.At(index));
  }
  uint32_t DataEnd() const { return dataEnd; }

  // Size of the blocks the copies between the archive and its temporary
  // files move per read and write call (1 to copyBlockLimit). Only the
  // throughput benchmark changes it, to compare with one byte per call.
  void SetCopyBlock(uint32_t bytes);
  static const uint32_t copyBlockLimit = 64 * 1024;

 private:
  void LoadDirectory();
  bool ReadTrailer(ArchiveTrailer& trailer, uint64_t fileSize);
  bool ExtractEntry(const ArchiveEntry& entry, const char* destination);
  bool CopyToTemporary(const ArchiveEntry& entry, DiskFile& temporary, uint32_t& byteSum);
  bool AppendStoredBytes(DiskFile& temporary, uint32_t size, ArchiveEntry& entry);
  void ReleaseEntries();

  PointerList entries;  // ArchiveEntry records in file order, owned here
  DiskFile file;        // the archive file, reporting its own errors
  bool dirty;           // an entry was added: Close rewrites directory and trailer
  uint32_t dataEnd;     // where the next entry's stored bytes go
  uint64_t fileSize;    // size of the file when it was opened, then as written
  uint32_t copyBlock;   // bytes per read/write call in the copies
  unsigned char* copyBuffer;  // copyBlockLimit bytes, allocated on first use
};
