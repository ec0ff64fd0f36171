// What tarvo list, extract and verify read of an installer, over any bytes:
// the directory, every entry expanded (to nothing), the signature. The
// reader takes a file, so each input is written to one first.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "tools/pack/InstallerReader.h"
#include "tools/tarvo/Signature.h"

namespace {

// The one file of this process, removed when it ends.
struct InputFile {
  std::string path = "/tmp/fuzz_installer." + std::to_string(getpid());
  ~InputFile() { remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFile input;
  const std::string& path = input.path;
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  bool written = fwrite(data, 1, size, file) == size;
  if (fclose(file) != 0 || !written) return 0;
  InstallerReader reader;
  std::string problem;
  if (reader.Open(path, problem)) {
    for (uint32_t i = 0; i < reader.Count(); ++i) reader.Expand(i, "", problem);
  }
  ReadSignature(reader);
  return 0;
}
