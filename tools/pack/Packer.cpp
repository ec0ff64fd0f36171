// The packer: appends files to an installer's archive on the build machine,
// writing exactly the file that one pack-mode run per file, in the same
// order, would write; the entries are compressed on all cores at once.
#include "tools/pack/Packer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/Dcl.h"
#include "tools/pack/TargetFile.h"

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
#if defined(_WIN32)
  size_t slash = path.find_last_of("/\\");
#else
  size_t slash = path.find_last_of('/');
#endif
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteBeside(const std::string& target, const std::vector<unsigned char>& bytes, TargetLock& lock) {
  BesideFile beside;
  return beside.Create(target) && beside.Write(bytes.data(), bytes.size()) && beside.Commit(lock);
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
  if (!WriteBeside(target, file, lock)) {
    problem = "'" + target + "' cannot be written; it is as it was";
    return false;
  }
  return true;
}

