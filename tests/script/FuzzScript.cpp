// Script bytes through the reader: commands, then a rewind and the same
// commands again, which must match.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engine/ScriptFormat.h"

namespace {

// Sums what the reader hands out, so both passes can be compared.
unsigned long Digest(ScriptReader& reader) {
  static ScriptCommand command;
  unsigned long digest = 0;
  while (reader.ReadCommand(command)) {
    digest = digest * 31 + strlen(command.line);
    if (command.keyword == nullptr) continue;
    digest = digest * 31 + static_cast<unsigned long>(command.keyword->kind);
    for (int i = 0; i < command.keyword->argumentLines; ++i) {
      digest = digest * 31 + strlen(command.arguments[i]) + (command.argumentCut[i] ? 7 : 0);
    }
  }
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, reinterpret_cast<const char*>(data), size));
  unsigned long first = Digest(reader);
  if (!reader.Rewind() || Digest(reader) != first) __builtin_trap();
  return 0;
}
