// tarvo-pack: appends files to an installer's archive on the build machine
// (tools/pack/Packer.h), or lists its entries.
//
//   tarvo-pack TARGET [--as ENTRY] FILE [[--as ENTRY] FILE...]
//   tarvo-pack --list TARGET
//
// TARGET must exist (a copy of TarvoSetup.exe) and must not be signed. Each
// entry is named ENTRY when given (a relative path with backslashes, as
// <packas> takes it), else after the file's name. Exit 0 when every file was
// added, 1 for a wrong command line, 2 when nothing was added (the reason on
// standard error).
//
// --list prints the archive's entries as TarvoList list does, with the size
// each expands to from the check table ("-" where it is not known); exit 2
// when TARGET holds no archive or a damaged one.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/pack/InstallerReader.h"
#include "tools/pack/Packer.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: tarvo-pack TARGET [--as ENTRY] FILE [[--as ENTRY] FILE...]\n"
                  "       tarvo-pack --list TARGET\n");
  return 1;
}

int ListArchive(const std::string& target) {
  InstallerReader reader;
  std::string problem;
  if (!reader.Open(target, problem)) {
    fprintf(stderr, "tarvo-pack: %s\n", problem.c_str());
    return 2;
  }
  PrintEntryListing(reader, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--list") == 0) return ListArchive(argv[2]);
  if (argc < 3) return Usage();
  std::string target = argv[1];
  std::vector<PackSource> sources;
  for (int i = 2; i < argc; ++i) {
    PackSource source;
    if (strcmp(argv[i], "--as") == 0) {
      if (i + 2 >= argc) return Usage();
      source.name = argv[i + 1];
      i += 2;
    }
    source.path = argv[i];
    sources.push_back(source);
  }
  std::string problem;
  if (!PackIntoInstaller(target, sources, problem)) {
    fprintf(stderr, "tarvo-pack: %s\n", problem.c_str());
    return 2;
  }
  return 0;
}
