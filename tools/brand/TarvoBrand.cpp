// tarvo-brand: gives an installer the author's version resource and icon.
//
//   tarvo-brand INSTALLER SCRIPT [ICON]
//
// SCRIPT is the install script (setup.dat): "[Project Name]" gives the
// product name, "[Display Version]" the version, "[Publisher]" the company.
// ICON is a .ico file. Natively, INSTALLER is rewritten in one step (written
// beside, then renamed over); the Windows build writes the same resources
// through the resource-update API. Either way before any file is packed.
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "engine/ScriptFormat.h"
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
  if (ok) ok = rename(temporary.c_str(), path) == 0;
  if (!ok) remove(temporary.c_str());
  return ok;
}

// The three lines of the script that brand the installer; the last of each wins.
void ReadScriptDetails(const std::vector<uint8_t>& script, BrandDetails& details) {
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, reinterpret_cast<const char*>(script.data()), script.size()));
  ScriptCommand command;
  while (reader.ReadCommand(command)) {
    if (command.keyword == nullptr) continue;
    switch (command.keyword->kind) {
      case ProjectNameCommand: details.productName = command.arguments[0]; break;
      case DisplayVersionCommand: details.productVersion = command.arguments[0]; break;
      case PublisherCommand: details.companyName = command.arguments[0]; break;
      default: break;
    }
  }
}

#if defined(_WIN32)
// The version resource replaces the stub's (type 16, id 1, US English);
// the icon's images and group are added beside what is there.
bool UpdateResources(const char* path, const BrandDetails& details, std::string& problem) {
  IconResources icon;
  if (!details.icon.empty() && !SplitIcon(details.icon, 1, icon, problem)) return false;
  std::vector<uint8_t> version = BuildVersionResource(details);
  HANDLE update = BeginUpdateResourceA(path, FALSE);
  if (update == nullptr) {
    problem = "cannot open it for the resource update";
    return false;
  }
  const WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  bool ok = UpdateResourceA(update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), language, version.data(),
                            static_cast<DWORD>(version.size())) != FALSE;
  for (size_t i = 0; ok && i < icon.images.size(); ++i) {
    ok = UpdateResourceA(update, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(i + 1), language,
                         icon.images[i].data(), static_cast<DWORD>(icon.images[i].size())) != FALSE;
  }
  if (ok && !icon.group.empty()) {
    ok = UpdateResourceA(update, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1), language, icon.group.data(),
                         static_cast<DWORD>(icon.group.size())) != FALSE;
  }
  // Discarding leaves the file as it was.
  if (!EndUpdateResourceA(update, ok ? FALSE : TRUE) || !ok) {
    problem = "the resource update failed";
    return false;
  }
  return true;
}
#endif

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
  ReadScriptDetails(script, details);
  if (details.productName.empty()) {
    fprintf(stderr, "tarvo-brand: '%s' has no [Project Name]\n", argv[2]);
    return 1;
  }
  if (argc == 4 && !ReadFile(argv[3], details.icon)) {
    fprintf(stderr, "tarvo-brand: cannot read '%s'\n", argv[3]);
    return 1;
  }
  std::string problem;
#if defined(_WIN32)
  if (!CheckBrandable(image, problem) || !UpdateResources(argv[1], details, problem)) {
    fprintf(stderr, "tarvo-brand: '%s': %s\n", argv[1], problem.c_str());
    return 1;
  }
  return 0;
#else
  if (!BrandExecutable(image, details, problem)) {
    fprintf(stderr, "tarvo-brand: '%s': %s\n", argv[1], problem.c_str());
    return 1;
  }
#endif
  if (!WriteBeside(argv[1], image)) {
    fprintf(stderr, "tarvo-brand: cannot write '%s'; it is as it was\n", argv[1]);
    return 1;
  }
  return 0;
}
