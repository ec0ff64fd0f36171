// The packer: appends files to an installer's archive on the build machine,
// writing exactly the file that one pack-mode run per file, in the same
// order, would write; the entries are compressed on all cores at once, each
// file read and each stream written in blocks.
#include "tools/pack/Packer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/Dcl.h"
#include "tools/pack/TargetFile.h"

namespace {

// ---- Reading the target and the files in blocks ----

const size_t copyBlock = 65536;

// Reads count bytes at offset of an open FILE (the archive reader's
// callback); returns how many were read.
size_t ReadAtFile(void* context, uint64_t offset, void* buffer, size_t count) {
  FILE* file = static_cast<FILE*>(context);
#ifdef _WIN32
  if (_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) return 0;
#else
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
#endif
  return fread(buffer, 1, count, file);
}

uint64_t SizeOfFile(FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  __int64 size = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  off_t size = ftello(file);
#endif
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

struct OpenFile {
  FILE* file;
  ~OpenFile() {
    if (file != nullptr) fclose(file);
  }
};

// Copies bytes [0, count) of from onto the end of to.
bool CopyLeadingBytes(FILE* from, uint64_t count, BesideFile& to) {
  std::vector<unsigned char> block(copyBlock);
  for (uint64_t at = 0; at < count;) {
    size_t want = count - at < copyBlock ? static_cast<size_t>(count - at) : copyBlock;
    if (ReadAtFile(from, at, block.data(), want) != want || !to.Write(block.data(), want)) return false;
    at += want;
  }
  return true;
}

// ---- One entry's stream ----

// A thread holds a stream in memory only while another file is being
// written before it, and at most this much; beyond it the thread waits
// until its file is the next to be written, then writes straight on.
const size_t streamHeld = 1u << 20;

class Compressors;

// A file compressed as pack mode compresses it (binary literals, 4096-byte
// dictionary), read in blocks. The stream goes straight into the new file
// while this file is the next to be written (direct), else into held.
struct PackItem {
  std::string path;
  std::string name;
  Compressors* compressors = nullptr;
  size_t index = 0;
  FILE* input = nullptr;
  uint64_t expandedSize = 0;        // bytes read from the file
  bool readFailed = false;
  std::vector<unsigned char> held;  // the stream not written yet
  bool full = false;                // its thread waits for its turn with held at the limit
  bool direct = false;              // held is empty and every byte so far is written
  bool writeFailed = false;
  uint64_t storedSize = 0;
  EntrySums sums = {0, 0, 0};
  std::string problem;              // empty when compressed
  bool done = false;                // compressed (or given up), under the scheduler's lock
};

// Threads take the files in order; the caller writes each file's stream in
// turn: the whole held stream of a file done before its turn, or the rest of
// one whose thread is still compressing it, which then writes on by itself.
// A thread starts a file only while fewer than two per thread wait for
// their turn, which bounds the streams held.
class Compressors {
 public:
  Compressors(std::vector<PackItem>& items, BesideFile& out) : items(items), out(out) {
    unsigned count = std::thread::hardware_concurrency();
    if (count == 0) count = 1;
    if (count > items.size()) count = static_cast<unsigned>(items.size());
    window = 2 * static_cast<size_t>(count);
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].compressors = this;
      items[i].index = i;
    }
    for (unsigned i = 0; i < count; ++i) threads.emplace_back([this] { Work(); });
  }
  ~Compressors() { Stop(); }
  Compressors(const Compressors&) = delete;
  Compressors& operator=(const Compressors&) = delete;

  // Makes item i the one whose stream goes into the file now and returns
  // once it is done, its whole stream written. False when a write failed.
  bool WriteInTurn(size_t i) {
    PackItem& item = items[i];
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return item.done || item.full; });
    if (!item.done) {
      // Its thread waits at the limit: the held part goes first, and the
      // thread writes on by itself.
      hold.unlock();
      if (!out.Write(item.held.data(), item.held.size())) item.writeFailed = true;
      std::vector<unsigned char>().swap(item.held);
      hold.lock();
      item.direct = true;
      changed.notify_all();
      changed.wait(hold, [&] { return item.done; });
    } else if (!item.direct) {
      hold.unlock();
      if (!out.Write(item.held.data(), item.held.size())) item.writeFailed = true;
      std::vector<unsigned char>().swap(item.held);
      hold.lock();
    }
    written = i + 1;
    changed.notify_all();
    return !item.writeFailed;
  }
  // No file is started any more; returns once every thread has ended.
  void Stop() {
    stopping = true;
    {
      std::lock_guard<std::mutex> hold(lock);
      stopped = true;
      changed.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }

  // From the write callback of item's thread: the stream piece held, or
  // written straight on when it is the item's turn and nothing is held.
  void Hand(PackItem& item, const char* bytes, size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    if (!item.direct && item.held.size() + count <= streamHeld) {
      item.held.insert(item.held.end(), bytes, bytes + count);
      return;
    }
    if (!item.direct) {
      // Full: the caller takes over the held part in the item's turn.
      item.full = true;
      changed.notify_all();
      changed.wait(hold, [&] { return item.direct || stopped; });
      if (!item.direct) {
        item.writeFailed = true;  // given up
        return;
      }
    }
    hold.unlock();
    if (!out.Write(bytes, count)) item.writeFailed = true;
  }

 private:
  void Work();

  std::vector<PackItem>& items;
  BesideFile& out;
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable changed;
  size_t window = 0;
  size_t next = 0;     // the first file no thread has taken
  size_t written = 0;  // files written whole
  bool stopped = false;

 public:
  // Raised by Stop: the files being compressed end early (their input ends).
  std::atomic<bool> stopping{false};
};

unsigned ReadInput(char* buffer, unsigned* size, void* context) {
  PackItem* item = static_cast<PackItem*>(context);
  if (item->compressors->stopping) return 0;
  size_t got = fread(buffer, 1, *size, item->input);
  if (got < *size && ferror(item->input)) item->readFailed = true;
  item->expandedSize += got;
  return static_cast<unsigned>(got);
}

void WriteStream(char* buffer, unsigned* size, void* context) {
  PackItem* item = static_cast<PackItem*>(context);
  UpdateEntrySums(item->sums, buffer, *size);
  item->storedSize += *size;
  item->compressors->Hand(*item, buffer, *size);
}

void Compress(PackItem& item) {
  OpenFile input = {fopen(item.path.c_str(), "rb")};
  if (input.file == nullptr) {
    item.problem = "cannot be read";
    return;
  }
  std::vector<char> readBuffer(copyBlock);
  setvbuf(input.file, readBuffer.data(), _IOFBF, readBuffer.size());
  item.input = input.file;
  item.sums = StartEntrySums(item.name.c_str());
  std::vector<char> work(dclWorkBufferSize);
  unsigned literalMode = dclLiteralBinary;
  unsigned dictionarySize = 4096;
  unsigned code = implode(ReadInput, WriteStream, work.data(), &item, &literalMode, &dictionarySize);
  bool wholeFile = !item.readFailed && feof(input.file);
  item.input = nullptr;
  if (item.readFailed) {
    item.problem = "cannot be read";
  } else if (code != dclSuccess || !wholeFile) {
    item.problem = "could not be compressed";
  }
}

void Compressors::Work() {
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return stopped || next >= items.size() || next < written + window; });
      if (stopped || next >= items.size()) return;
      i = next++;
    }
    Compress(items[i]);
    std::lock_guard<std::mutex> hold(lock);
    items[i].done = true;
    changed.notify_all();
  }
}

std::string Refusal(const std::string& target, const char* reason) {
  int length = snprintf(nullptr, 0, packRefusalFormat, target.c_str(), reason);
  std::vector<char> text(length > 0 ? length + 1 : 1, '\0');
  if (length > 0) snprintf(text.data(), text.size(), packRefusalFormat, target.c_str(), reason);
  return text.data();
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

bool ReadOldArchive(FILE* file, OldArchive& old, std::string& problem) {
  ArchiveEnd end = FindArchiveEnd(ReadAtFile, file, SizeOfFile(file));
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
  bool found = ReadArchiveDirectory(ReadAtFile, file, end.end, directory);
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
#if defined(_WIN32)
  size_t slash = path.find_last_of("/\\");
#else
  size_t slash = path.find_last_of('/');
#endif
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
  TargetLock lock;
  TargetLock::Result held = lock.Take(target);
  if (held != TargetLock::taken) {
    const char* reason = held == TargetLock::busy ? packTargetBusyText
                                                  : "it does not exist or cannot be opened for writing (pack into a "
                                                    "copy of TarvoSetup.exe)";
    problem = Refusal(target, reason);
    return false;
  }
  OpenFile file = {fopen(target.c_str(), "rb")};
  if (file.file == nullptr) {
    problem = "'" + target + "' does not exist or cannot be read (pack into a copy of TarvoSetup.exe)";
    return false;
  }
  OldArchive old;
  std::string reason;
  if (!ReadOldArchive(file.file, old, reason)) {
    problem = Refusal(target, reason.c_str());
    return false;
  }
  // The bytes of one pack-mode run after another: the file up to the old
  // table (or directory), every entry's stored bytes, the table, every
  // record, the trailer.
  const std::string unwritable = "'" + target + "' cannot be written; it is as it was";
  BesideFile beside;
  if (!beside.Create(target) || !CopyLeadingBytes(file.file, old.dataEnd, beside)) {
    problem = unwritable;
    return false;
  }
  std::vector<ArchiveEntry> records = old.records;
  std::vector<EntryCheckRow> rows = old.rows;
  uint64_t size = old.dataEnd;
  {
    Compressors compressors(items, beside);
    for (size_t i = 0; i < items.size(); ++i) {
      bool wrote = compressors.WriteInTurn(i);
      const PackItem& item = items[i];
      if (!item.problem.empty()) {
        problem = "could not add '" + item.path + "': it " + item.problem + "; nothing was added";
        return false;
      }
      if (!wrote) {
        problem = unwritable;
        return false;
      }
      if (size + item.storedSize + ArchiveTailSize(records.size() + 1) > archiveSizeLimit) {
        problem = "adding '" + item.path + "' would grow '" + target +
                  "' past the 2 GB limit of an installer; nothing was added";
        return false;
      }
      ArchiveEntry entry;
      MakeEntryRecord(entry, item.name.c_str(), static_cast<uint32_t>(size), item.sums);
      records.push_back(entry);
      rows.push_back(EntryCheckRow{item.sums.crc, item.expandedSize});
      size += item.storedSize;
      if (progress) progress(i + 1, items.size());
    }
  }
  uint32_t count = static_cast<uint32_t>(records.size());
  std::vector<unsigned char> tail(ArchiveTailSize(count));
  for (uint32_t i = 0; i < count; ++i) {
    memcpy(tail.data() + TailRowOffset(i), &rows[i], sizeof rows[i]);
    memcpy(tail.data() + TailRecordOffset(count, i), &records[i], sizeof records[i]);
  }
  SealArchiveTail(tail.data(), static_cast<uint32_t>(size), count);
  fclose(file.file);
  file.file = nullptr;
  if (!beside.Write(tail.data(), tail.size()) || !beside.Commit(lock)) {
    problem = unwritable;
    return false;
  }
  return true;
}

