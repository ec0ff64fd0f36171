// libFuzzer target: the checker's readings of an author's files on any
// bytes: line ends, the conversion into the code page, the script rules with
// [CopyFolder] expansion against a small payload, and the BMP banner check.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/check/AuthoringText.h"
#include "tools/check/BannerFiles.h"
#include "tools/check/ScriptCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ClassifyLineEnds(bytes);
  ConvertedText converted = ConvertToCodePage(bytes, *FindCodePage(1252));
  Payload payload;
  payload.known = true;
  for (const char* name : {"setup.dat", "a.txt", "bin\\x.dll", "bin\\sub\\y.dll"}) payload.files.push_back({name, name});
  ScriptCheck check;
  CheckScript(converted.ok ? converted.bytes : bytes, "setup.dat", payload, check);
  BmpProblem(bytes);
  return 0;
}
