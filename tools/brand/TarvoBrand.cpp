// tarvo-brand: gives an installer the author's version resource and icon.
//
//   tarvo-brand INSTALLER SCRIPT [ICON]
//
// SCRIPT is the install script (setup.dat): "[Project Name]" gives the
// product name, "[Display Version]" the version, "[Publisher]" the company.
// ICON is a .ico file. INSTALLER is rewritten in one step (written beside,
// then renamed over), before any file is packed into it. The Windows build
// (tarvo-brand.exe, for build-installer.cmd) is the same program, so both
// build helpers make the same bytes.
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "tools/brand/Branding.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  bytes.clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

bool WriteBeside(const char* path, const std::vector<uint8_t>& bytes) {
  std::string temporary = std::string(path) + ".brand";
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = fclose(file) == 0 && ok;
#if defined(_WIN32)
  // rename does not replace an existing file on Windows.
  if (ok) ok = MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING) != FALSE;
#else
  if (ok) ok = rename(temporary.c_str(), path) == 0;
#endif
  if (!ok) remove(temporary.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: tarvo-brand INSTALLER SCRIPT [ICON]\n");
    return 2;
  }
  std::vector<uint8_t> image, script;
  BrandDetails details;
  if (!ReadFile(argv[1], image)) {
    fprintf(stderr, "tarvo-brand: cannot read '%s'\n", argv[1]);
    return 1;
  }
  if (!ReadFile(argv[2], script)) {
    fprintf(stderr, "tarvo-brand: cannot read '%s'\n", argv[2]);
    return 1;
  }
  ReadBrandDetails(script, details);
  if (details.productName.empty()) {
    fprintf(stderr, "tarvo-brand: '%s' has no [Project Name]\n", argv[2]);
    return 1;
  }
  if (argc == 4 && !ReadFile(argv[3], details.icon)) {
    fprintf(stderr, "tarvo-brand: cannot read '%s'\n", argv[3]);
    return 1;
  }
  std::string problem;
  if (!BrandExecutable(image, details, problem)) {
    fprintf(stderr, "tarvo-brand: '%s': %s\n", argv[1], problem.c_str());
    return 1;
  }
  if (!WriteBeside(argv[1], image)) {
    fprintf(stderr, "tarvo-brand: cannot write '%s'; it is as it was\n", argv[1]);
    return 1;
  }
  return 0;
}
