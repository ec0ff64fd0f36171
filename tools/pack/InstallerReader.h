#pragma once
// An installer's archive read from a file on the build machine, a piece at
// a time (never the whole file in memory): its directory, each entry's
// stored bytes judged by its check, each entry expanded. The one reader
// behind the tools' listing, extraction and verification.
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "archive/ArchiveFormat.h"

class InstallerReader {
 public:
  InstallerReader() = default;
  ~InstallerReader();
  InstallerReader(const InstallerReader&) = delete;
  InstallerReader& operator=(const InstallerReader&) = delete;

  // Opens path and reads its archive's directory. False, with problem, when
  // the file cannot be read, holds no archive or a damaged one (a check
  // table that does not match its directory).
  bool Open(const std::string& path, std::string& problem);

  uint32_t Count() const { return directory.count; }
  const ArchiveEntry& Entry(uint32_t index) const { return directory.records[index]; }
  // From the check table; expandedSizeUnknown where the archive has none.
  uint64_t ExpandedSize(uint32_t index) const;
  CheckTableState Table() const { return directory.table; }
  uint64_t FileSize() const { return size; }
  const ArchiveEnd& End() const { return end; }
  const ArchiveDirectory& Directory() const { return directory; }

  // Reads entry index's stored bytes and expands them, to the file at
  // destination when it is not empty (written beside it, then renamed over
  // it), else to nothing. False, with problem (and no file at destination
  // made or changed), when its record is damaged, its stored bytes do not
  // match its check, they do not expand, or they expand to another size
  // than the check table says.
  bool Expand(uint32_t index, const std::string& destination, std::string& problem);

  // Reads count bytes at offset; how many were read.
  size_t ReadAt(uint64_t offset, void* buffer, size_t count);

 private:
  FILE* file = nullptr;
  uint64_t size = 0;
  ArchiveEnd end = {};
  ArchiveDirectory directory = {};
  bool haveDirectory = false;
};

// The listing of tarvo-pack --list and tarvo list: one line per entry with
// its stored size, byte sum, offset, expanded size ("-" where it is not
// known) and name, then the count.
void PrintEntryListing(const InstallerReader& reader, FILE* out);
