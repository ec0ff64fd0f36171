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

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void ShowArchiveMessage(const char* format, const char* first, const char* second) {
  char text[messageTextSize];
  // Both texts are paths of at most MAX_PATH characters, so the message fits.
  snprintf(text, sizeof text, format, first, second);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
}

uint32_t SumBytes(const unsigned char* bytes, uint32_t count, uint32_t sum) {
  for (uint32_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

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

bool IsValidEntryName(const char* name) {
  size_t length = strlen(name);
  if (length == 0 || length > static_cast<size_t>(archiveNameLimit)) return false;
  size_t partStart = 0;
  for (size_t i = 0; i <= length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '\0') {
      size_t partLength = i - partStart;
      const char* part = name + partStart;
      if (partLength == 0) return false;
      if (part[0] == '.' && (partLength == 1 || (partLength == 2 && part[1] == '.'))) return false;
      partStart = i + 1;
    } else if (c < 32 || strchr("/:*?\"<>|", c) != nullptr) {
      return false;
    }
  }
  return true;
}

InstallArchive::InstallArchive()
    : dirty(false), dataEnd(0), fileSize(0), copyBlock(copyBlockLimit), copyBuffer(nullptr) {}

InstallArchive::~InstallArchive() {
  Close();
  free(copyBuffer);
}

void InstallArchive::SetCopyBlock(uint32_t bytes) {
  copyBlock = bytes < 1 ? 1 : (bytes > copyBlockLimit ? copyBlockLimit : bytes);
}

void InstallArchive::Open(const char* path, bool writable) {
  Close();
  DWORD access = writable ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  if (!file.Open(path, access, OPEN_ALWAYS, true, shareable)) return;
  fileSize = file.Size();
  dataEnd = static_cast<uint32_t>(fileSize);
  LoadDirectory();
}

bool InstallArchive::ReadTrailer(ArchiveTrailer& trailer, uint64_t size) {
  if (size < sizeof trailer || size > archiveSizeLimit) return false;
  file.Seek(static_cast<LONG>(size - sizeof trailer), FILE_BEGIN);
  if (file.Read(&trailer, sizeof trailer, AtCurrent) != sizeof trailer) return false;
  if (trailer.magic1 != archiveMagic1 || trailer.magic2 != archiveMagic2) return false;
  if (trailer.check != TrailerCheck(trailer)) return false;
  // A directory that would start inside the trailer or past the end of the
  // file belongs to no archive this system wrote: treat the file as having
  // none, so that new entries go behind everything in it.
  return trailer.directoryOffset <= size - sizeof trailer;
}

void InstallArchive::LoadDirectory() {
  ArchiveTrailer trailer;
  if (!ReadTrailer(trailer, fileSize)) return;
  dataEnd = trailer.directoryOffset;
  // Records must lie whole between the directory offset and the trailer.
  // Reading stops at the first that does not, so an absurd entryCount costs
  // at most the records that really fit.
  const uint64_t directoryEnd = fileSize - sizeof trailer;
  uint64_t position = trailer.directoryOffset;
  file.Seek(static_cast<LONG>(position), FILE_BEGIN);
  for (uint32_t i = 0; i < trailer.entryCount; ++i) {
    if (position + sizeof(ArchiveEntry) > directoryEnd) break;
    ArchiveEntry* entry = static_cast<ArchiveEntry*>(malloc(sizeof(ArchiveEntry)));
    if (entry == nullptr) break;
    if (file.Read(entry, sizeof *entry, AtCurrent) != sizeof *entry) {
      free(entry);
      break;
    }
    position += sizeof *entry;
    // A name without its terminator inside the field is no name: drop the
    // record rather than read past it.
    if (memchr(entry->name, '\0', sizeof entry->name) == nullptr || !entries.Add(entry)) {
      free(entry);
    }
  }
}

bool InstallArchive::Contains(const char* name) const {
  for (int i = 0; i < entries.Count(); ++i) {
    if (SameEntryName(EntryAt(i).name, name)) return true;
  }
  return false;
}

bool InstallArchive::Extract(const char* name, const char* destination) {
  bool expanded = false;
  // Every entry of the name, in directory order: the last good one wins.
  for (int i = 0; i < entries.Count(); ++i) {
    if (SameEntryName(EntryAt(i).name, name) && ExtractEntry(EntryAt(i), destination)) {
      expanded = true;
    }
  }
  return expanded;
}

bool InstallArchive::ExtractEntry(const ArchiveEntry& entry, const char* destination) {
  // Stored bytes must lie within the entry data, in front of the directory;
  // anything else is a damaged record and is not read at all.
  if (!file.IsOpen() || entry.offset > dataEnd || entry.storedSize > dataEnd - entry.offset) {
    return false;
  }
  TempFileName temporaryName;
  temporaryName.Make(temporaryPrefix);
  DiskFile temporary;
  if (!temporary.Open(temporaryName.Path(), GENERIC_WRITE, CREATE_ALWAYS, quiet, shareable)) {
    temporaryName.Delete();
    return false;
  }
  uint32_t byteSum = 0;
  bool copied = CopyToTemporary(entry, temporary, byteSum);
  temporary.Close();
  // The byte sum is checked before anything is expanded, so a damaged entry
  // never touches the destination.
  bool expanded = copied && byteSum == entry.byteSum &&
                  ExpandFile(temporaryName.Path(), destination, true);
  temporaryName.Delete();
  return expanded;
}

bool InstallArchive::CopyToTemporary(const ArchiveEntry& entry, DiskFile& temporary,
                                     uint32_t& byteSum) {
  if (copyBuffer == nullptr) copyBuffer = static_cast<unsigned char*>(malloc(copyBlockLimit));
  if (copyBuffer == nullptr) return false;
  file.Seek(static_cast<LONG>(entry.offset), FILE_BEGIN);
  uint32_t remaining = entry.storedSize;
  while (remaining > 0) {
    DWORD want = remaining < copyBlock ? remaining : copyBlock;
    DWORD got = file.Read(copyBuffer, want, AtCurrent);
    // A short read means the file ended or could not be read: the entry is
    // incomplete, and its sum can no longer prove anything.
    if (got != want) return false;
    byteSum = SumBytes(copyBuffer, got, byteSum);
    if (!temporary.Write(copyBuffer, got)) return false;
    remaining -= got;
  }
  return true;
}

bool InstallArchive::AddFile(const char* source, const char* entryName) {
  if (!file.IsOpen()) return false;
  char name[MAX_PATH];
  if (!CopyText(name, sizeof name, source)) {
    ShowArchiveMessage("Unable to add '%s'%s: the path is longer than 259 characters.", source, "");
    return false;
  }
  if (entryName == nullptr) {
    FileNamePart(source, name);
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
  temporaryName.Make(temporaryPrefix);
  if (!CompressFile(source, temporaryName.Path(), true)) {
    temporaryName.Delete();
    return false;
  }
  DiskFile temporary;
  if (!temporary.Open(temporaryName.Path(), GENERIC_READ, OPEN_EXISTING, quiet, shareable)) {
    temporaryName.Delete();
    return false;
  }
  // The whole new file must stay addressable with signed 32-bit positions:
  // data, every record and the trailer. Checked before anything is written,
  // so a refused entry leaves the target as it was.
  uint64_t storedSize = temporary.Size();
  uint64_t newSize = static_cast<uint64_t>(dataEnd) + storedSize +
                     sizeof(ArchiveEntry) * (static_cast<uint64_t>(entries.Count()) + 1) +
                     sizeof(ArchiveTrailer);
  if (newSize > archiveSizeLimit || fileSize > archiveSizeLimit) {
    ShowArchiveMessage("Unable to add '%s': '%s' would grow past the 2 GB limit of an installer.",
                       source, file.Path());
    temporary.Close();
    temporaryName.Delete();
    return false;
  }
  ArchiveEntry* entry = static_cast<ArchiveEntry*>(calloc(1, sizeof(ArchiveEntry)));
  if (entry == nullptr) {
    temporary.Close();
    temporaryName.Delete();
    return false;
  }
  CopyText(entry->name, sizeof entry->name, name);
  entry->offset = dataEnd;
  bool appended = AppendStoredBytes(temporary, static_cast<uint32_t>(storedSize), *entry);
  temporary.Close();
  temporaryName.Delete();
  // Even a failed append has overwritten the old directory, so the record
  // is kept and Close writes a directory that describes what is there.
  dataEnd += entry->storedSize;
  if (dataEnd > fileSize) fileSize = dataEnd;
  if (!entries.Add(entry)) {
    free(entry);
    appended = false;
  }
  dirty = true;
  return appended;
}

bool InstallArchive::AppendStoredBytes(DiskFile& temporary, uint32_t size, ArchiveEntry& entry) {
  if (copyBuffer == nullptr) copyBuffer = static_cast<unsigned char*>(malloc(copyBlockLimit));
  if (copyBuffer == nullptr) return false;
  file.Seek(static_cast<LONG>(dataEnd), FILE_BEGIN);
  bool written = true;
  uint32_t remaining = size;
  while (remaining > 0) {
    DWORD want = remaining < copyBlock ? remaining : copyBlock;
    DWORD got = temporary.Read(copyBuffer, want, AtCurrent);
    if (got == 0) break;
    // Counted even when the write fails: the directory then says how far the
    // data reaches, and the archive file has reported the failure once.
    entry.byteSum = SumBytes(copyBuffer, got, entry.byteSum);
    entry.storedSize += got;
    remaining -= got;
    if (!file.Write(copyBuffer, got)) {
      written = false;
      break;
    }
  }
  return written && entry.storedSize == size;
}

bool InstallArchive::Close() {
  bool written = true;
  if (dirty && file.IsOpen()) {
    file.Seek(static_cast<LONG>(dataEnd), FILE_BEGIN);
    for (int i = 0; i < entries.Count() && written; ++i) {
      written = file.Write(&EntryAt(i), sizeof(ArchiveEntry));
    }
    ArchiveTrailer trailer;
    memset(&trailer, 0, sizeof trailer);
    trailer.directoryOffset = dataEnd;
    trailer.entryCount = static_cast<uint32_t>(entries.Count());
    trailer.magic1 = archiveMagic1;
    trailer.magic2 = archiveMagic2;
    trailer.check = TrailerCheck(trailer);
    if (written) written = file.Write(&trailer, sizeof trailer);
  }
  dirty = false;
  file.Close();
  ReleaseEntries();
  return written;
}

void InstallArchive::ReleaseEntries() {
  for (int i = 0; i < entries.Count(); ++i) free(entries.At(i));
  entries.Clear();
}
