#include "archive/InstallArchive.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/CompressedStream.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/TempFileName.h"
#include "fileio/Text.h"

namespace {

const char* const temporaryPrefix = "Ext";

// Every DiskFile of the archive's temporary files: shareable, silent.
const bool quiet = false;
const bool shareable = true;

void ShowArchiveMessage(const char* format, const char* first, const char* second) {
  char text[messageTextSize];
  // Both texts are paths of at most MAX_PATH characters, so the message fits.
  snprintf(text, sizeof text, format, first, second);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
}

size_t ReadFromArchiveFile(void* context, uint64_t offset, void* buffer, size_t count) {
  DiskFile* file = static_cast<DiskFile*>(context);
  if (offset > archiveSizeLimit) return 0;
  file->Seek(static_cast<LONG>(offset), FILE_BEGIN);
  return file->Read(buffer, static_cast<DWORD>(count), AtCurrent);
}

}  // namespace

InstallArchive::InstallArchive()
    : dirty(false),
      isSigned(false),
      table(checkTableAbsent),
      writable(false),
      dataEnd(0),
      archiveEnd(0),
      copyBlock(copyBlockLimit),
      copyBuffer(nullptr),
      oldTail(nullptr),
      oldTailSize(0),
      compressionFolder(nullptr) {}

InstallArchive::~InstallArchive() {
  Close();
  free(copyBuffer);
}

void InstallArchive::SetCopyBlock(uint32_t bytes) {
  copyBlock = bytes < 1 ? 1 : (bytes > copyBlockLimit ? copyBlockLimit : bytes);
}

bool InstallArchive::HasCopyBuffer() {
  if (copyBuffer == nullptr) copyBuffer = static_cast<unsigned char*>(malloc(copyBlockLimit));
  return copyBuffer != nullptr;
}

void InstallArchive::Open(const char* path, bool writable) {
  Close();
  if (writable) {
    if (!OpenWriter(path)) Close();
    return;
  }
  if (!file.Open(path, GENERIC_READ, OPEN_ALWAYS, true, shareable)) return;
  LoadDirectory();
}

void InstallArchive::OpenRunningProgram() {
  Close();
  if (!file.OpenRunningProgram(true)) return;
  LoadDirectory();
}

// Pack mode writes only into an installer that is there, and alone: a
// second writer would read the same directory and write over the first
// one's entry. A signed file is refused, since adding would break its
// signature and the entry would land behind the certificate table.
bool InstallArchive::OpenWriter(const char* path) {
  if (!file.OpenSoleWriter(path, OPEN_EXISTING, quiet)) {
    DWORD error = file.OpenError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      ShowArchiveMessage(packRefusalFormat, path, "the file does not exist (pack into a copy of TarvoSetup.exe)");
    } else if (error == ERROR_SHARING_VIOLATION) {
      ShowArchiveMessage(packRefusalFormat, path, packTargetBusyText);
    } else {
      // The file layer's own message says what went wrong; the open is
      // known to fail.
      static_cast<void>(file.OpenSoleWriter(path, OPEN_EXISTING, true));
    }
    return false;
  }
  LoadDirectory();
  const char* refusal = nullptr;
  if (isSigned) {
    refusal = "the file is signed; add every file first, then sign it";
  } else if (table == checkTableAbsent && entries.Count() > 0) {
    refusal = packOlderArchiveText;
  } else if (table == checkTableDamaged || !KeepOldTail()) {
    // A table that does not match its directory: no directory to add to.
    refusal = "its directory cannot be read";
  }
  if (refusal != nullptr) {
    ShowArchiveMessage(packRefusalFormat, path, refusal);
    return false;
  }
  // A file without an archive gets one with a table from its first entry.
  table = checkTableSound;
  writable = true;
  return true;
}

void InstallArchive::LoadDirectory() {
  uint64_t fileSize = file.Size();
  ArchiveEnd end = FindArchiveEnd(ReadFromArchiveFile, &file, fileSize);
  archiveEnd = end.end;
  isSigned = end.isSigned;
  dataEnd = static_cast<uint32_t>(archiveEnd > archiveSizeLimit ? archiveSizeLimit : archiveEnd);
  table = checkTableAbsent;
  ArchiveDirectory directory;
  // A trailer that does not describe the file is no archive: new entries
  // then go behind everything in it.
  if (ReadArchiveDirectory(ReadFromArchiveFile, &file, archiveEnd, directory) && KeepRecords(directory)) {
    dataEnd = directory.dataLimit;
    table = directory.table;
  } else {
    ReleaseEntries();
  }
  ReleaseArchiveDirectory(directory);
}

bool InstallArchive::KeepRecords(const ArchiveDirectory& directory) {
  for (uint32_t i = 0; i < directory.count; ++i) {
    // A record whose name has no terminator is no record.
    if (!IsRecordNamed(directory.records[i])) continue;
    StoredEntry* stored = static_cast<StoredEntry*>(calloc(1, sizeof(StoredEntry)));
    if (stored == nullptr) return false;
    stored->record = directory.records[i];
    // Without a table the row is made only for writing one (pack mode).
    if (directory.rows != nullptr) stored->row = directory.rows[i];
    if (!entries.Add(stored)) {
      free(stored);
      return false;
    }
  }
  return true;
}

const EntryCheckRow* InstallArchive::RowOf(int index) const {
  return table == checkTableSound ? &StoredAt(index).row : nullptr;
}

uint64_t InstallArchive::ExpandedSize(int index) const {
  const EntryCheckRow* row = RowOf(index);
  return row != nullptr ? row->expandedSize : expandedSizeUnknown;
}

uint64_t InstallArchive::ExpandedSizeOf(const char* name) {
  int last = PreviousEntryNamed(name, entries.Count());
  return last < 0 ? expandedSizeUnknown : ExpandedSize(last);
}

// The old table, directory and trailer, byte for byte, for putting back
// after a failed append. They are small (124 bytes per entry and 36).
bool InstallArchive::KeepOldTail() {
  free(oldTail);
  oldTail = nullptr;
  oldTailSize = static_cast<uint32_t>(archiveEnd - dataEnd);
  if (oldTailSize == 0) return true;
  oldTail = static_cast<unsigned char*>(malloc(oldTailSize));
  if (oldTail == nullptr) return false;
  return ReadFromArchiveFile(&file, dataEnd, oldTail, oldTailSize) == oldTailSize;
}

bool InstallArchive::Contains(const char* name) {
  return PreviousEntryNamed(name, entries.Count()) >= 0;
}

// The stored bytes are expanded where they lie, into a file beside the
// destination, and checked on the way; that file replaces the destination
// in one step only when the bytes passed their checks and expanded whole.
bool InstallArchive::Extract(const char* name, const char* destination) {
  TempFileName expandedName;
  if (!expandedName.MakeBeside(destination, temporaryPrefix)) return false;
  // A file beside that cannot be made is skipped silently, as a temporary
  // file is; the callers say what is missing.
  DiskFile out;
  if (!out.Open(expandedName.Path(), GENERIC_WRITE, CREATE_ALWAYS, quiet, shareable)) return false;
  DWORD writeError = 0;
  FileStart start;
  if (ExpandLast(name, out, destination, true, writeError, start) != EntryExpanded) return false;
  out.Close();
  if (!MoveFileExA(expandedName.Path(), destination, MOVEFILE_REPLACE_EXISTING)) return false;
  expandedName.Keep();  // it is the destination now
  return true;
}

EntryExpansion InstallArchive::ExtractInto(const char* name, DiskFile& out, const char* destination,
                                           DWORD& writeError, FileStart& start) {
  return ExpandLast(name, out, destination, false, writeError, start);
}

EntryExpansion InstallArchive::ExpandLast(const char* name, DiskFile& out, const char* destination,
                                          bool showWriteError, DWORD& writeError, FileStart& start) {
  writeError = 0;
  start.count = 0;
  if (!file.IsOpen() || table == checkTableDamaged) return EntryDamaged;
  // Only the last entry of the name: an earlier one is an older version,
  // never a stand-in for a damaged later one. Stored bytes must lie within
  // the entry data, in front of the table and the directory; anything else
  // is a damaged record and is not read at all.
  int last = PreviousEntryNamed(name, entries.Count());
  if (last < 0 || !EntryWithinData(EntryAt(last), dataEnd)) return EntryDamaged;
  return ExpandStoredEntryInto(file, EntryAt(last), RowOf(last), out, destination, true, showWriteError,
                               writeError, &start);
}

const char* InstallArchive::EntryNameAt(const void* archive, int index) {
  return static_cast<const InstallArchive*>(archive)->EntryAt(index).name;
}

// The entry of name with the largest index below before, or -1. An installer
// of many files looks up each of them: through the index, not a comparison
// with every entry (the index is built again when entries were added).
int InstallArchive::PreviousEntryNamed(const char* name, int before) {
  int count = entries.Count();
  if (names.Count() != count) names.Build(count, EntryNameAt, this);
  if (names.Count() == count) {
    return before >= count ? names.Last(name, EntryNameAt, this) : names.Previous(before);
  }
  for (int i = before - 1; i >= 0; --i) {
    if (SameEntryName(EntryAt(i).name, name)) return i;
  }
  return -1;
}

bool InstallArchive::CheckEntry(int index) {
  const ArchiveEntry& entry = EntryAt(index);
  return file.IsOpen() && table != checkTableDamaged && EntryWithinData(entry, dataEnd) &&
         CheckStoredBytes(entry, RowOf(index));
}

int InstallArchive::FirstDamagedEntry() {
  // Entries lie back to back in the order they were added, so checking them
  // in directory order reads the data once from start to end.
  for (int i = 0; i < entries.Count(); ++i) {
    if (!CheckEntry(i)) return i;
  }
  return -1;
}

// Reads the entry's stored bytes and proves them against the record: its
// size, byte sum and CRC-32.
bool InstallArchive::CheckStoredBytes(const ArchiveEntry& entry, const EntryCheckRow* row) {
  EntrySums sums;
  return SumBytes(file, entry.offset, entry.storedSize, entry.name, sums) && EntrySumsMatch(entry, sums, row);
}

// The sums over size bytes of from at offset, for an entry of that name;
// false when they cannot all be read (the file ended or a read failed).
bool InstallArchive::SumBytes(DiskFile& from, uint32_t offset, uint32_t size, const char* name, EntrySums& sums) {
  if (!HasCopyBuffer()) return false;
  sums = StartEntrySums(name);
  from.Seek(static_cast<LONG>(offset), FILE_BEGIN);
  uint32_t remaining = size;
  while (remaining > 0) {
    DWORD want = remaining < copyBlock ? remaining : copyBlock;
    if (from.Read(copyBuffer, want, AtCurrent) != want) return false;
    UpdateEntrySums(sums, copyBuffer, want);
    remaining -= want;
  }
  return true;
}

bool InstallArchive::AddFile(const char* source, const char* entryName) {
  if (!file.IsOpen() || !writable) return false;
  char name[MAX_PATH];
  if (!CopyText(name, sizeof name, source)) {
    ShowArchiveMessage("Unable to add '%s'%s: the path is longer than 259 characters.", source, "");
    return false;
  }
  if (entryName == nullptr) {
    // Windows takes / as well as \ between the parts of a path, and so does
    // the entry's name: it is what follows the last of either.
    const char* slash = strrchr(source, '/');
    FileNamePart(slash != nullptr && strrchr(source, '\\') < slash ? slash + 1 : source, name);
  } else if (!CopyText(name, sizeof name, entryName)) {
    ShowArchiveMessage("Unable to add '%s'%s: the entry name is longer than 259 characters.", source, "");
    return false;
  }
  if (strlen(name) > static_cast<size_t>(archiveNameLimit)) {
    ShowArchiveMessage("Unable to add '%s': the entry name '%s' is longer than 99 characters.",
                       source, name);
    return false;
  }
  if (!IsValidEntryName(name)) {
    ShowArchiveMessage("Unable to add '%s': the entry name '%s' is not a file name or a relative "
                       "path of file names joined by single backslashes.",
                       source, name);
    return false;
  }
  TempFileName temporaryName;
  temporaryName.Make(temporaryPrefix, compressionFolder);
  unsigned long long sourceBytes = 0;
  if (!CompressFile(source, temporaryName.Path(), true, &sourceBytes)) return false;
  DiskFile temporary;
  if (!temporary.Open(temporaryName.Path(), GENERIC_READ, OPEN_EXISTING, quiet, shareable)) {
    return false;
  }
  // The whole new file must stay addressable with signed 32-bit positions:
  // data, the table, every record and the trailer. Checked before anything
  // is written, so a refused entry leaves the target as it was.
  uint64_t storedSize = temporary.Size();
  uint64_t newSize = static_cast<uint64_t>(dataEnd) + storedSize +
                     ArchiveTailSize(static_cast<uint64_t>(entries.Count()) + 1);
  if (newSize > archiveSizeLimit || archiveEnd > archiveSizeLimit) {
    ShowArchiveMessage("Unable to add '%s': '%s' would grow past the 2 GB limit of an installer.",
                       source, file.Path());
    return false;
  }
  EntrySums sums;
  StoredEntry* entry = static_cast<StoredEntry*>(calloc(1, sizeof(StoredEntry)));
  if (entry == nullptr || !SumBytes(temporary, 0, static_cast<uint32_t>(storedSize), name, sums) ||
      !MakeEntryRecord(entry->record, name, dataEnd, sums)) {
    free(entry);
    ShowArchiveMessage("Unable to add '%s': its compressed copy '%s' cannot be read.", source,
                       temporaryName.Path());
    return false;
  }
  entry->row.crc = sums.crc;
  entry->row.expandedSize = sourceBytes;
  if (!WriteEntry(temporary, *entry) || !entries.Add(entry)) {
    free(entry);
    if (RestoreOldTail()) {
      ShowArchiveMessage("'%s' was not added; '%s' is as it was.", source, file.Path());
    } else {
      ShowArchiveMessage("'%s' was not added, and '%s' could not be put back as it was: build it "
                         "again.", source, file.Path());
    }
    return false;
  }
  dataEnd += entry->record.storedSize;
  archiveEnd = newSize;
  dirty = true;
  // What the next AddFile of this run would have to put back.
  return KeepOldTail();
}


// Order of writes. The archive file must end in a trailer that describes it
// at every moment a process could be ended, so:
//  - when the new directory lies wholly behind the old end of the file (the
//    usual case: the entry is at least as long as the old directory), the
//    new directory and trailer are written there first, in one call; then
//    the stored bytes, over the old directory and up to the new one. Until
//    they are all there, the new entry fails its check and every older
//    entry still reads whole.
//  - otherwise the entry is shorter than the old directory, and entry,
//    directory and trailer are one small block written in one call.
bool InstallArchive::WriteEntry(DiskFile& temporary, const StoredEntry& entry) {
  uint32_t storedSize = entry.record.storedSize;
  bool directoryFirst = static_cast<uint64_t>(dataEnd) + storedSize >= archiveEnd;
  size_t size = 0;
  unsigned char* block = BuildTail(entry, directoryFirst ? 0 : storedSize, size);
  if (block == nullptr) return false;
  bool written;
  if (directoryFirst) {
    file.Seek(static_cast<LONG>(dataEnd + storedSize), FILE_BEGIN);
    written = file.Write(block, static_cast<DWORD>(size)) &&
              WriteStoredBytes(temporary, dataEnd, storedSize);
  } else {
    temporary.Seek(0, FILE_BEGIN);
    written = temporary.Read(block, storedSize, AtCurrent) == storedSize;
    file.Seek(static_cast<LONG>(dataEnd), FILE_BEGIN);
    written = written && file.Write(block, static_cast<DWORD>(size));
  }
  free(block);
  return written;
}

bool InstallArchive::WriteStoredBytes(DiskFile& temporary, uint32_t at, uint32_t size) {
  if (!HasCopyBuffer()) return false;
  temporary.Seek(0, FILE_BEGIN);
  file.Seek(static_cast<LONG>(at), FILE_BEGIN);
  uint32_t remaining = size;
  while (remaining > 0) {
    DWORD want = remaining < copyBlock ? remaining : copyBlock;
    if (temporary.Read(copyBuffer, want, AtCurrent) != want) return false;
    if (!file.Write(copyBuffer, want)) return false;
    remaining -= want;
  }
  return true;
}

// lead bytes of room, then the check table (every row, the added one last),
// every record likewise and the trailer; size receives the whole block's
// size. Null when out of memory.
unsigned char* InstallArchive::BuildTail(const StoredEntry& added, uint32_t lead, size_t& size) {
  uint32_t count = static_cast<uint32_t>(entries.Count()) + 1;
  size = lead + static_cast<size_t>(ArchiveTailSize(count));
  unsigned char* block = static_cast<unsigned char*>(malloc(size));
  if (block == nullptr) return nullptr;
  unsigned char* tail = block + lead;
  for (uint32_t i = 0; i < count; ++i) {
    const StoredEntry& stored = i + 1 < count ? StoredAt(static_cast<int>(i)) : added;
    memcpy(tail + TailRowOffset(i), &stored.row, sizeof stored.row);
    memcpy(tail + TailRecordOffset(count, i), &stored.record, sizeof stored.record);
  }
  SealArchiveTail(tail, dataEnd + added.record.storedSize, count);
  return block;
}

// The file back to what it was when opened (or after the last good
// AddFile): cut to the old end, the old directory and trailer written back
// where they were. Those bytes were part of the file already, so this works
// on a full disk too.
bool InstallArchive::RestoreOldTail() {
  bool restored = file.SetEnd(archiveEnd);
  file.Seek(static_cast<LONG>(dataEnd), FILE_BEGIN);
  if (oldTailSize > 0) restored = file.Write(oldTail, oldTailSize) && restored;
  return restored;
}

bool InstallArchive::Close() {
  dirty = false;
  isSigned = false;
  table = checkTableAbsent;
  writable = false;
  file.Close();
  ReleaseEntries();
  free(oldTail);
  oldTail = nullptr;
  oldTailSize = 0;
  return true;
}

void InstallArchive::ReleaseEntries() {
  for (int i = 0; i < entries.Count(); ++i) free(entries.At(i));
  entries.Clear();
  names.Release();
}
