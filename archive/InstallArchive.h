#pragma once
// InstallArchive: the archive appended to an installer executable, on a
// DiskFile. The layout, the checks and the rules for reading them are in
// archive/ArchiveFormat.h; this class reads and writes a real file with them.
//
// Writing: AddFile puts the whole new entry, check table, directory and
// trailer in place before it returns, in an order that keeps a readable
// archive at the end of the file at every step (see AddFile), and on any
// failure puts the old table, directory and trailer back and cuts the file
// to its old size. Every archive it writes carries the check table; it does
// not add to an archive written before the table (whose entries it could
// only vouch for as they are now).
#include <stddef.h>
#include <stdint.h>

#include "archive/ArchiveFormat.h"
#include "archive/CompressedStream.h"
#include "fileio/DiskFile.h"
#include "fileio/PointerList.h"

class InstallArchive {
 public:
  InstallArchive();
  ~InstallArchive();  // runs Close()
  InstallArchive(const InstallArchive&) = delete;
  InstallArchive& operator=(const InstallArchive&) = delete;

  // Read-only: opens (creating it empty if missing) and loads the directory;
  // a file, trailer or directory that cannot be read leaves the archive
  // empty. Writable (pack mode): the file must exist, must not be signed
  // or damaged, must hold no archive or one with the check table, and is
  // held against every other writer until Close; when it cannot be had, a
  // message is shown and IsOpen() is false.
  void Open(const char* path, bool writable);
  // Read-only, on the running program's own file (DiskFile::OpenRunningProgram:
  // by its wide-character path where Windows has one).
  void OpenRunningProgram();
  // True if any entry's name equals name, ignoring ASCII letter case.
  bool Contains(const char* name);
  // Verifies and expands the entry of that name into destination: the last
  // one of the name, which is what an archive with several holds for it (a
  // damaged last entry fails, whatever earlier entry of the name there is).
  // It expands beside the destination and replaces it only when whole, so a
  // damaged entry never harms what is there. True if it expanded.
  [[nodiscard]] bool Extract(const char* name, const char* destination);
  // Expands the last entry of that name into file, the caller's own new
  // file, open for writing and empty, which it moves into place as
  // destination (the path messages name); file is left open. EntryDamaged
  // when that entry fails its checks or does not expand (an earlier entry of
  // the name is not tried); EntryWriteFailed (writeError says why, no
  // message shown) as soon as file cannot be written. Otherwise file may
  // hold part of one. start receives the expanded file's first bytes.
  EntryExpansion ExtractInto(const char* name, DiskFile& file, const char* destination, DWORD& writeError,
                             FileStart& start);
  // True when the entry at index lies in the data and its stored bytes pass
  // its checks (size, byte sum, and the CRC of the check table or of its own
  // record). Reads only.
  bool CheckEntry(int index);
  // Checks every entry as CheckEntry does, reading the entry data once from
  // start to end. -1 when all pass, else the index of the first that does
  // not.
  int FirstDamagedEntry();
  // What the archive's check table says (checkTableAbsent for one written
  // before the table).
  CheckTableState CheckTable() const { return table; }
  // The size of the file the entry at index expands to, from the check
  // table; expandedSizeUnknown without one.
  uint64_t ExpandedSize(int index) const;
  // The same for the entry that Extract(name) expands (the last of the
  // name); expandedSizeUnknown without a table or such an entry.
  uint64_t ExpandedSizeOf(const char* name);
  // Compresses source and appends it as an entry named entryName, or after
  // the file-name part of the path when entryName is null, directory and
  // trailer included. True when the entry was added; on false the archive
  // file is as it was and a message has been shown.
  [[nodiscard]] bool AddFile(const char* source, const char* entryName = nullptr);
  // The folder (its path ending in a backslash, kept by the caller for as
  // long as the archive is open) where AddFile makes its compressed copies;
  // the temporary folder when none is set.
  void SetCompressionFolder(const char* folder) { compressionFolder = folder; }
  // Closes the file (AddFile has already written everything). True.
  bool Close();

  bool IsOpen() const { return file.IsOpen(); }
  bool IsDirty() const { return dirty; }
  bool IsSigned() const { return isSigned; }
  int EntryCount() const { return entries.Count(); }
  const ArchiveEntry& EntryAt(int index) const { return StoredAt(index).record; }
  uint32_t DataEnd() const { return dataEnd; }

  // Size of the blocks the copies between the archive and its temporary
  // files move per read and write call (1 to copyBlockLimit). Only the
  // throughput benchmark changes it, to compare with one byte per call.
  void SetCopyBlock(uint32_t bytes);
  static const uint32_t copyBlockLimit = 64 * 1024;

 private:
  // A directory record and its row of the check table.
  struct StoredEntry {
    ArchiveEntry record;
    EntryCheckRow row;
  };
  const StoredEntry& StoredAt(int index) const { return *static_cast<const StoredEntry*>(entries.At(index)); }
  const EntryCheckRow* RowOf(int index) const;

  bool OpenWriter(const char* path);
  void LoadDirectory();
  bool KeepRecords(const ArchiveDirectory& directory);
  bool KeepOldTail();
  EntryExpansion ExpandLast(const char* name, DiskFile& out, const char* destination, bool showWriteError,
                            DWORD& writeError, FileStart& start);
  bool CheckStoredBytes(const ArchiveEntry& entry, const EntryCheckRow* row);
  bool SumBytes(DiskFile& from, uint32_t offset, uint32_t size, const char* name, EntrySums& sums);
  bool WriteEntry(DiskFile& temporary, const StoredEntry& entry);
  bool WriteStoredBytes(DiskFile& temporary, uint32_t at, uint32_t size);
  unsigned char* BuildTail(const StoredEntry& added, uint32_t lead, size_t& size);
  bool RestoreOldTail();
  bool HasCopyBuffer();
  void ReleaseEntries();
  int PreviousEntryNamed(const char* name, int before);

  static const char* EntryNameAt(const void* archive, int index);

  PointerList entries;  // StoredEntry records in file order, owned here
  EntryNameIndex names;  // over entries, built at the first look-up by name
  DiskFile file;        // the archive file, reporting its own errors
  bool dirty;           // an entry was added since Open
  bool isSigned;        // the file carries an Authenticode certificate table
  CheckTableState table;  // sound: every entry's row is in entries
  bool writable;        // opened by OpenWriter: AddFile may write
  uint32_t dataEnd;     // where the next entry's stored bytes go (= T, or D without a table)
  uint64_t archiveEnd;  // where the trailer ends (= E): the file size unless signed
  uint32_t copyBlock;   // bytes per read/write call in the copies
  unsigned char* copyBuffer;  // copyBlockLimit bytes, allocated on first use
  unsigned char* oldTail;     // writable: the bytes from dataEnd to archiveEnd as opened (T..E)
  uint32_t oldTailSize;
  const char* compressionFolder;  // null: the temporary folder
};
