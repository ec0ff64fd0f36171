// The packer: appends files to an installer's archive on the build machine,
// writing exactly the file that one pack-mode run per file, in the same
// order, would write; the entries are compressed on all cores at once.
#include "tools/pack/Packer.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/Dcl.h"

namespace {

struct PackItem {
  std::string path;
  std::string name;
  std::vector<unsigned char> stored;
  uint64_t expandedSize = 0;  // bytes read from the file
  std::string problem;        // empty when compressed
};

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  unsigned char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// The kit's callbacks over memory.
struct MemoryStreams {
  const std::vector<unsigned char>* input;
  size_t position;
  std::vector<unsigned char>* output;
};

unsigned ReadMemory(char* buffer, unsigned* size, void* context) {
  MemoryStreams* streams = static_cast<MemoryStreams*>(context);
  size_t left = streams->input->size() - streams->position;
  size_t count = left < *size ? left : *size;
  if (count > 0) memcpy(buffer, streams->input->data() + streams->position, count);
  streams->position += count;
  return static_cast<unsigned>(count);
}

void WriteMemory(char* buffer, unsigned* size, void* context) {
  MemoryStreams* streams = static_cast<MemoryStreams*>(context);
  streams->output->insert(streams->output->end(), buffer, buffer + *size);
}

// Compresses as pack mode does: binary literals, 4096-byte dictionary.
void Compress(PackItem& item) {
  std::vector<unsigned char> input;
  if (!ReadWhole(item.path, input)) {
    item.problem = "cannot be read";
    return;
  }
  MemoryStreams streams = {&input, 0, &item.stored};
  std::vector<char> work(dclWorkBufferSize);
  unsigned literalMode = dclLiteralBinary;
  unsigned dictionarySize = 4096;
  unsigned code = implode(ReadMemory, WriteMemory, work.data(), &streams, &literalMode, &dictionarySize);
  if (code != dclSuccess || streams.position != input.size()) item.problem = "could not be compressed";
  item.expandedSize = input.size();
}

std::string Refusal(const std::string& target, const char* reason) {
  int length = snprintf(nullptr, 0, packRefusalFormat, target.c_str(), reason);
  std::vector<char> text(length > 0 ? length + 1 : 1, '\0');
  if (length > 0) snprintf(text.data(), text.size(), packRefusalFormat, target.c_str(), reason);
  return text.data();
}

void CompressAll(std::vector<PackItem>& items, const PackProgress& progress) {
  std::mutex reporting;
  size_t done = 0;
  unsigned workers = std::thread::hardware_concurrency();
  if (workers == 0) workers = 1;
  if (workers > items.size()) workers = static_cast<unsigned>(items.size());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&items, &progress, &reporting, &done, w, workers] {
      for (size_t i = w; i < items.size(); i += workers) {
        Compress(items[i]);
        if (!progress) continue;
        std::lock_guard<std::mutex> hold(reporting);
        progress(++done, items.size());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// The archive already in the target, read as pack mode reads it: its
// records and their check rows (made from the stored bytes, as pack mode
// makes them, for an archive written before the table).
struct OldArchive {
  uint32_t dataEnd = 0;
  std::vector<ArchiveEntry> records;
  std::vector<EntryCheckRow> rows;
  CheckTableState table = checkTableAbsent;
};

size_t ReadFromMemory(void* context, uint64_t offset, void* buffer, size_t count) {
  const std::vector<unsigned char>* file = static_cast<const std::vector<unsigned char>*>(context);
  if (offset > file->size() || count > file->size() - offset) return 0;
  memcpy(buffer, file->data() + offset, count);
  return count;
}

bool ReadOldArchive(const std::vector<unsigned char>& file, OldArchive& old, std::string& problem) {
  ArchiveEnd end = FindArchiveEndInMemory(file.data(), file.size());
  if (end.isSigned) {
    problem = "the file is signed; add every file first, then sign it";
    return false;
  }
  if (end.end > archiveSizeLimit) {
    problem = "the file is larger than the 2 GB limit of an installer";
    return false;
  }
  old.dataEnd = static_cast<uint32_t>(end.end);
  ArchiveDirectory directory;
  bool found = ReadArchiveDirectory(ReadFromMemory, const_cast<std::vector<unsigned char>*>(&file), end.end,
                                    directory);
  if (found) {
    old.dataEnd = directory.dataLimit;
    old.table = directory.table;
    for (uint32_t i = 0; i < directory.count; ++i) {
      // A record whose name has no terminator is dropped, as pack mode drops it.
      if (!IsRecordNamed(directory.records[i])) continue;
      old.records.push_back(directory.records[i]);
      if (directory.rows != nullptr) old.rows.push_back(directory.rows[i]);
    }
  }
  ReleaseArchiveDirectory(directory);
  if (old.table == checkTableDamaged) {
    problem = "its directory cannot be read";
    return false;
  }
  if (old.table == checkTableAbsent && !old.records.empty()) {
    problem = packOlderArchiveText;
    return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target held against every other writer until the process ends: an
// exclusive lock on the file that the path names when the lock is had (a
// run that replaced it meanwhile has made a new file, which is locked
// instead). -1, with errno, when another writer holds it.
int HoldSoleWriter(const std::string& target) {
  for (;;) {
    int descriptor = open(target.c_str(), O_RDWR);
    if (descriptor < 0) return -1;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(descriptor);
      errno = error;
      return -1;
    }
    struct stat held, named;
    if (fstat(descriptor, &held) == 0 && stat(target.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      return descriptor;
    }
    close(descriptor);
  }
}

// The new file is written beside TARGET as TARGET.tarvo-pack.XXXXXX and held
// under an exclusive lock (flock) from its creation until it has replaced
// TARGET. The lock goes with the process that took it, so such a file whose
// lock can be taken was left by a run that was killed; one whose lock is
// held belongs to a run still writing it.
const char besideInfix[] = ".tarvo-pack.";
const size_t besideUniqueLength = 6;  // the XXXXXX that mkstemp fills in

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsBesideFileName(const std::string& name, const std::string& targetName) {
  std::string lead = targetName + besideInfix;
  if (name.size() != lead.size() + besideUniqueLength || name.compare(0, lead.size(), lead) != 0) return false;
  for (size_t i = lead.size(); i < name.size(); ++i) {
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The open file is still the one at path (no other run removed the name and
// made a new file of it meanwhile).
bool IsFileAt(int descriptor, const char* path) {
  struct stat open, named;
  return fstat(descriptor, &open) == 0 && lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Removes the files that killed runs left beside target: each is removed
// while this run holds its lock, so two runs never remove the same file, and
// a file whose run still holds it is left alone.
void RemoveKilledRunsFiles(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string targetName = BaseName(target);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (dirent* item = readdir(directory)) {
    if (!IsBesideFileName(item->d_name, targetName)) continue;
    std::string path = folder + "/" + item->d_name;
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        IsFileAt(descriptor, path.c_str())) {
      unlink(path.c_str());
    }
    close(descriptor);
  }
  closedir(directory);
}

// Creates the file beside target under a fresh name and takes its lock; -1
// when it cannot be created. A sweep of another run may take the new file's
// lock before this run does (and remove it): then a new name is tried.
int CreateLockedBesideFile(const std::string& target, std::vector<char>& name) {
  const int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string pattern = target + besideInfix + std::string(besideUniqueLength, 'X');
    name.assign(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return -1;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && IsFileAt(descriptor, name.data())) return descriptor;
    close(descriptor);  // the name is another run's to remove now
  }
  return -1;
}

bool WriteBeside(const std::string& target, const std::vector<unsigned char>& bytes) {
  RemoveKilledRunsFiles(target);
  std::vector<char> name;
  int descriptor = CreateLockedBesideFile(target, name);
  if (descriptor < 0) return false;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) fchmod(descriptor, info.st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  bool ok = done == bytes.size() && fsync(descriptor) == 0;
  // Moved over the target (or removed) while still locked; closing the
  // descriptor then only gives up the lock (fsync has seen every byte).
  ok = ok && rename(name.data(), target.c_str()) == 0;
  if (!ok) unlink(name.data());
  close(descriptor);
  return ok;
}

// Releases the lock at the end of one packing.
struct HeldLock {
  int descriptor;
  ~HeldLock() {
    if (descriptor >= 0) close(descriptor);
  }
};

}  // namespace

bool PackIntoInstaller(const std::string& target, const std::vector<PackSource>& sources, std::string& problem,
                       const PackProgress& progress) {
  std::vector<PackItem> items;
  for (const PackSource& source : sources) {
    PackItem item;
    item.path = source.path;
    item.name = source.name.empty() ? BaseName(source.path) : source.name;
    if (item.name.size() > static_cast<size_t>(archiveNameLimit)) {
      problem = "could not add '" + item.path + "': the entry name '" + item.name + "' is longer than " +
                std::to_string(archiveNameLimit) + " characters; nothing was added";
      return false;
    }
    if (!IsValidEntryName(item.name.c_str())) {
      problem = "could not add '" + item.path + "': the entry name '" + item.name +
                "' is not a file name or a relative path of file names joined by single backslashes; nothing "
                "was added";
      return false;
    }
    items.push_back(item);
  }
  HeldLock lock = {HoldSoleWriter(target)};
  if (lock.descriptor < 0) {
    const char* reason = errno == EWOULDBLOCK ? packTargetBusyText
                                              : "it does not exist or cannot be opened for writing (pack into a "
                                                "copy of TarvoSetup.exe)";
    problem = Refusal(target, reason);
    return false;
  }
  std::vector<unsigned char> file;
  if (!ReadWhole(target, file)) {
    problem = "'" + target + "' does not exist or cannot be read (pack into a copy of TarvoSetup.exe)";
    return false;
  }
  OldArchive old;
  std::string reason;
  if (!ReadOldArchive(file, old, reason)) {
    problem = Refusal(target, reason.c_str());
    return false;
  }
  CompressAll(items, progress);
  // The bytes of one pack-mode run after another: the file up to the old
  // table (or directory), every entry's stored bytes, the table, every
  // record, the trailer.
  file.resize(old.dataEnd);
  std::vector<ArchiveEntry> records = old.records;
  std::vector<EntryCheckRow> rows = old.rows;
  for (const PackItem& item : items) {
    if (!item.problem.empty()) {
      problem = "could not add '" + item.path + "': it " + item.problem + "; nothing was added";
      return false;
    }
    uint64_t end = uint64_t(file.size()) + item.stored.size() + ArchiveTailSize(records.size() + 1);
    if (end > archiveSizeLimit) {
      problem = "adding '" + item.path + "' would grow '" + target +
                "' past the 2 GB limit of an installer; nothing was added";
      return false;
    }
    EntrySums sums = StartEntrySums(item.name.c_str());
    UpdateEntrySums(sums, item.stored.data(), item.stored.size());
    ArchiveEntry entry;
    MakeEntryRecord(entry, item.name.c_str(), static_cast<uint32_t>(file.size()), sums);
    records.push_back(entry);
    rows.push_back(EntryCheckRow{sums.crc, item.expandedSize});
    file.insert(file.end(), item.stored.begin(), item.stored.end());
  }
  uint32_t count = static_cast<uint32_t>(records.size());
  size_t tableOffset = file.size();
  file.resize(tableOffset + ArchiveTailSize(count));
  unsigned char* tail = file.data() + tableOffset;
  for (uint32_t i = 0; i < count; ++i) {
    memcpy(tail + TailRowOffset(i), &rows[i], sizeof rows[i]);
    memcpy(tail + TailRecordOffset(count, i), &records[i], sizeof records[i]);
  }
  SealArchiveTail(tail, static_cast<uint32_t>(tableOffset), count);
  if (!WriteBeside(target, file)) {
    problem = "'" + target + "' cannot be written; it is as it was";
    return false;
  }
  return true;
}

