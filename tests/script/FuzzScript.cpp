// Script bytes through the reader: commands, then a rewind and the same
// commands again, which must match; and a reader that reads along with the
// worker (the uninstaller, the record writer, the checker) must meet every
// worker command exactly as the worker alone meets it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "format/ScriptFormat.h"

namespace {

unsigned long Mix(unsigned long digest, const char* text) {
  for (; *text != '\0'; ++text) digest = digest * 31 + static_cast<unsigned char>(*text);
  return digest * 31 + 1;
}

// Sums what the reader hands out, so both passes can be compared; with
// workerOnly, only the worker's commands count.
template <typename Reader>
unsigned long Digest(Reader& reader, unsigned readers, bool workerOnly) {
  static ScriptCommand command;
  unsigned long digest = 0;
  while (reader.ReadCommand(command, readers)) {
    bool worker = command.keyword != nullptr && (command.keyword->actedOnBy & ActedOnByWorker) != 0;
    if (workerOnly && !worker) continue;
    digest = Mix(digest, command.line);
    if (command.keyword == nullptr) continue;
    digest = digest * 31 + static_cast<unsigned long>(command.keyword->kind);
    for (int i = 0; i < command.keyword->argumentLines; ++i) {
      digest = Mix(digest, command.arguments[i]) + (command.argumentCut[i] ? 7 : 0);
    }
  }
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned readers = size > 0 ? (data[0] & ActedOnByAnyReader) : ActedOnByAnyReader;
  if (readers == 0) readers = ActedOnByAnyReader;
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, reinterpret_cast<const char*>(data), size));
  unsigned long first = Digest(reader, readers, false);
  if (!reader.Rewind() || Digest(reader, readers, false) != first) __builtin_trap();
  if ((readers & ActedOnByWorker) != 0) {
    if (!reader.Rewind()) __builtin_trap();
    WorkerFollowingReader follower(reader);
    unsigned long along = Digest(follower, readers, false);
    if (!follower.Rewind() || Digest(follower, readers, false) != along) __builtin_trap();
    if (!follower.Rewind()) __builtin_trap();
    along = Digest(follower, readers, true);
    if (!reader.Rewind() || Digest(reader, ActedOnByWorker, true) != along) __builtin_trap();
  }
  return 0;
}
