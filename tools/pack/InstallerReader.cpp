#include "tools/pack/InstallerReader.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "archive/Dcl.h"

namespace {

bool Seek(FILE* file, uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

size_t ReadThrough(void* context, uint64_t offset, void* buffer, size_t count) {
  return static_cast<InstallerReader*>(context)->ReadAt(offset, buffer, count);
}

// The stored bytes of one entry going into the expander, summed on the way.
struct ExpandStreams {
  InstallerReader* reader;
  uint64_t position;
  uint64_t left;
  EntrySums sums;
  bool readFailed;
  FILE* out;  // null: expanded bytes are only counted
  uint64_t written;
  bool writeFailed;
};

unsigned ReadStored(char* buffer, unsigned* size, void* context) {
  ExpandStreams* streams = static_cast<ExpandStreams*>(context);
  size_t count = streams->left < *size ? static_cast<size_t>(streams->left) : *size;
  if (count == 0) return 0;
  size_t got = streams->reader->ReadAt(streams->position, buffer, count);
  if (got != count) streams->readFailed = true;
  UpdateEntrySums(streams->sums, buffer, got);
  streams->position += got;
  streams->left -= got;
  return static_cast<unsigned>(got);
}

void WriteExpanded(char* buffer, unsigned* size, void* context) {
  ExpandStreams* streams = static_cast<ExpandStreams*>(context);
  streams->written += *size;
  if (streams->out != nullptr && !streams->writeFailed && fwrite(buffer, 1, *size, streams->out) != *size)
    streams->writeFailed = true;
}

// The rest of the stored bytes, summed (the expander stops at its end marker).
void SumRest(ExpandStreams& streams) {
  char block[65536];
  while (streams.left > 0 && !streams.readFailed) {
    unsigned size = sizeof block;
    if (ReadStored(block, &size, &streams) == 0) break;
  }
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  remove(to.c_str());
#endif
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

InstallerReader::~InstallerReader() {
  if (haveDirectory) ReleaseArchiveDirectory(directory);
  if (file != nullptr) fclose(file);
}

size_t InstallerReader::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (file == nullptr || offset > size || count > size - offset || !Seek(file, offset)) return 0;
  return fread(buffer, 1, count, file);
}

uint64_t InstallerReader::ExpandedSize(uint32_t index) const {
  if (directory.rows == nullptr) return expandedSizeUnknown;
  uint64_t size;
  memcpy(&size, &directory.rows[index].expandedSize, sizeof size);  // a packed field
  return size;
}

bool InstallerReader::Open(const std::string& path, std::string& problem) {
  file = fopen(path.c_str(), "rb");
  if (file == nullptr || !Seek(file, 0) || fseek(file, 0, SEEK_END) != 0) {
    problem = "'" + path + "' does not exist or cannot be read";
    return false;
  }
#if defined(_WIN32)
  size = static_cast<uint64_t>(_ftelli64(file));
#else
  size = static_cast<uint64_t>(ftello(file));
#endif
  end = FindArchiveEnd(ReadThrough, this, size);
  haveDirectory = true;
  if (!ReadArchiveDirectory(ReadThrough, this, end.end, directory)) {
    problem = "'" + path + "' holds no archive (it is not an installer, or it was cut short)";
    return false;
  }
  if (directory.table == checkTableDamaged) {
    problem = "'" + path + "': the archive's check table does not match its directory";
    return false;
  }
  return true;
}

bool InstallerReader::Expand(uint32_t index, const std::string& destination, std::string& problem) {
  const ArchiveEntry& entry = directory.records[index];
  if (!IsRecordNamed(entry)) {
    problem = "entry " + std::to_string(index + 1) + ": its record is damaged (a name without an end)";
    return false;
  }
  std::string name = entry.name;
  if (!EntryWithinData(entry, directory.dataLimit)) {
    problem = "'" + name + "': its stored bytes reach past the archive's data";
    return false;
  }
  ExpandStreams streams = {this, entry.offset, entry.storedSize, StartEntrySums(entry.name), false, nullptr, 0, false};
  std::string partial;
  if (!destination.empty()) {
    partial = destination + ".tarvo-part";
    streams.out = fopen(partial.c_str(), "wb");
    if (streams.out == nullptr) {
      problem = "'" + name + "': '" + destination + "' cannot be written";
      return false;
    }
  }
  bool expanded;
  if (entry.storedSize <= 4) {
    // The expander takes no stream this short: the one of an empty file is exactly 4 bytes.
    unsigned char stored[4];
    unsigned count = entry.storedSize;
    ReadStored(reinterpret_cast<char*>(stored), &count, &streams);
    expanded = IsEmptyStreamEncoding(stored, entry.storedSize);
  } else {
    std::vector<char> work(dclWorkBufferSize);
    expanded = explode(ReadStored, WriteExpanded, work.data(), &streams) == dclSuccess;
    SumRest(streams);
  }
  uint64_t known = ExpandedSize(index);
  const EntryCheckRow* row = directory.rows != nullptr ? &directory.rows[index] : nullptr;
  if (streams.readFailed) {
    problem = "'" + name + "': its stored bytes cannot be read";
  } else if (!EntrySumsMatch(entry, streams.sums, row)) {
    problem = "'" + name + "': its stored bytes do not match its check (the installer was changed or damaged)";
  } else if (!expanded) {
    problem = "'" + name + "': its stored bytes do not expand (a damaged stream)";
  } else if (known != expandedSizeUnknown && known != streams.written) {
    problem = "'" + name + "': it expands to " + std::to_string(streams.written) + " bytes, the check table says " +
              std::to_string(known);
  }
  if (streams.out != nullptr) {
    bool closed = fclose(streams.out) == 0;
    if (problem.empty() && (streams.writeFailed || !closed || !ReplaceFile(partial, destination)))
      problem = "'" + name + "': '" + destination + "' cannot be written";
    if (!problem.empty()) remove(partial.c_str());
  }
  return problem.empty();
}

void PrintEntryListing(const InstallerReader& reader, FILE* out) {
  fprintf(out, "%10s  %8s  %10s  %10s  %s\n", "stored", "bytesum", "offset", "expanded", "name");
  for (uint32_t i = 0; i < reader.Count(); ++i) {
    const ArchiveEntry& entry = reader.Entry(i);
    uint64_t expanded = reader.ExpandedSize(i);
    char size[24] = "-";
    if (expanded != expandedSizeUnknown) snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(expanded));
    fprintf(out, "%10lu  %08lx  %10lu  %10s  %s\n", static_cast<unsigned long>(entry.storedSize),
            static_cast<unsigned long>(entry.byteSum), static_cast<unsigned long>(entry.offset), size,
            IsRecordNamed(entry) ? entry.name : "?");
  }
  fprintf(out, "entries %u\n", static_cast<unsigned>(reader.Count()));
}
