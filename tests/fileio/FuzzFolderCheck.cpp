// The install-folder rules on any text: a usable folder has no message and
// every refused one has a terminated message that fits its buffer, whatever
// the buffer's size.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fileio/FolderCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string folder(reinterpret_cast<const char*>(data), size);
  folder = folder.c_str();
  size_t where = 0;
  FolderProblem problem = CheckInstallFolder(folder.c_str(), &where);
  if (where > folder.size()) __builtin_trap();
  for (size_t textSize : {static_cast<size_t>(1), static_cast<size_t>(40), folderProblemTextSize}) {
    std::string text(textSize + 8, '\x5A');
    FolderProblemText(folder.c_str(), &text[0], textSize);
    if (strnlen(text.c_str(), textSize) == textSize) __builtin_trap();  // unterminated
    if (text.compare(textSize, 8, std::string(8, '\x5A')) != 0) __builtin_trap();  // overrun
    if ((problem == folderUsable) != (text[0] == '\0') && textSize == folderProblemTextSize)
      __builtin_trap();
  }
  return 0;
}
