// Throughput of the install archive: packing files into an archive (what
// pack mode does per file: open writable, AddFile, Close), with the
// archive's block copies and, side by side in the same run, with one byte
// per read and write call, and extracting them again. (Extraction expands
// each entry straight from the installer file through its own 64 KB reader,
// whatever the copy block, so it has no one-byte row.) The compression
// operations alone are timed too, so the share of the copies shows.
//
//   ArchiveBench WORKFOLDER FILE...
//
// Figures are MB (10^6 bytes) of original file data per second.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/CompressedStream.h"
#include "archive/InstallArchive.h"
#include "fileio/DiskFile.h"
#include "fileio/handles/Handles.h"

namespace {

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double Pack(const std::vector<std::string>& files, const std::string& archivePath, uint32_t block) {
  // Pack mode needs an existing target: start from an empty one.
  FileHandle created(CreateFileA(archivePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  created.Reset();
  double start = Now();
  for (const std::string& file : files) {
    InstallArchive archive;
    archive.SetCopyBlock(block);
    archive.Open(archivePath.c_str(), true);
    if (!archive.AddFile(file.c_str()) || !archive.Close()) {
      fprintf(stderr, "could not pack %s\n", file.c_str());
      return -1;
    }
  }
  return Now() - start;
}

double Extract(const std::vector<std::string>& files, const std::string& archivePath,
               const std::string& out, uint32_t block) {
  double start = Now();
  InstallArchive archive;
  archive.SetCopyBlock(block);
  archive.Open(archivePath.c_str(), false);
  for (const std::string& file : files) {
    if (!archive.Extract(NameOf(file).c_str(), out.c_str())) {
      fprintf(stderr, "could not extract %s\n", file.c_str());
      return -1;
    }
  }
  return Now() - start;
}

double CompressOnly(const std::vector<std::string>& files, const std::string& work,
                    std::vector<std::string>& streams) {
  double start = Now();
  for (size_t i = 0; i < files.size(); ++i) {
    streams.push_back(work + "stream" + std::to_string(i) + ".bin");
    if (!CompressFile(files[i].c_str(), streams.back().c_str(), true)) return -1;
  }
  return Now() - start;
}

double ExpandOnly(const std::vector<std::string>& streams, const std::string& out) {
  double start = Now();
  for (const std::string& stream : streams) {
    if (!ExpandFile(stream.c_str(), out.c_str(), true)) return -1;
  }
  return Now() - start;
}

void Row(const char* what, double bytes, double seconds) {
  if (seconds < 0) {
    printf("%-44s failed\n", what);
  } else {
    printf("%-44s %8.2f s  %8.2f MB/s\n", what, seconds, bytes / 1e6 / seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: ArchiveBench WORKFOLDER FILE...\n");
    return 1;
  }
  std::string work = argv[1];
  if (work.back() != '\\') work += '\\';
  CreateDirectoryA(work.c_str(), nullptr);
  std::vector<std::string> files(argv + 2, argv + argc);
  double bytes = 0;
  for (const std::string& file : files) bytes += static_cast<double>(FileSizeOfPath(file.c_str()));
  printf("%zu files, %.1f MB\n", files.size(), bytes / 1e6);

  std::string archivePath = work + "bench-setup.exe";
  std::string out = work + "bench-out.bin";
  std::vector<std::string> streams;
  double compress = CompressOnly(files, work, streams);
  double expand = ExpandOnly(streams, out);
  double packBlock = Pack(files, archivePath, InstallArchive::copyBlockLimit);
  double stored = static_cast<double>(FileSizeOfPath(archivePath.c_str()));
  double extractBlock = Extract(files, archivePath, out, InstallArchive::copyBlockLimit);
  double packByte = Pack(files, archivePath, 1);
  printf("archive %.1f MB\n\n", stored / 1e6);
  Row("CompressFile alone", bytes, compress);
  Row("pack, 64 KiB blocks", bytes, packBlock);
  Row("pack, one byte per call", bytes, packByte);
  Row("ExpandFile alone", bytes, expand);
  Row("Extract", bytes, extractBlock);
  for (const std::string& stream : streams) DeleteFileA(stream.c_str());
  DeleteFileA(archivePath.c_str());
  DeleteFileA(out.c_str());
  return 0;
}
