#include "fileio/FolderCheck.h"

#include <string.h>

#include "fileio/Text.h"

namespace {

const char reservedCharacters[] = "*?\"<>|";
const size_t folderLimit = 259;  // characters of a path buffer of 260

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:\" at the start.
bool IsDrivePath(const char* folder) {
  return IsDriveLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\';
}

// "\\server\share" at the start: a server name and a share name, neither
// empty, the share ending at the end of the text or at a backslash.
bool IsNetworkPath(const char* folder) {
  if (folder[0] != '\\' || folder[1] != '\\') return false;
  const char* server = folder + 2;
  const char* serverEnd = strchr(server, '\\');
  if (serverEnd == nullptr || serverEnd == server) return false;
  if (serverEnd - server == 1 && server[0] == '.') return false;  // "\\.\": devices
  const char* share = serverEnd + 1;
  return share[0] != '\0' && share[0] != '\\';
}

// The first character that no name may hold, with its problem.
FolderProblem FindRefusedCharacter(const char* folder, size_t* where) {
  size_t driveColon = IsDrivePath(folder) ? 1 : static_cast<size_t>(-1);
  for (size_t i = 0; folder[i] != '\0'; i++) {
    unsigned char c = static_cast<unsigned char>(folder[i]);
    FolderProblem problem = folderUsable;
    if (c < 32) {
      problem = folderControlCharacter;
    } else if (strchr(reservedCharacters, c) != nullptr) {
      problem = folderReservedCharacter;
    } else if (c == ':' && i != driveColon) {
      problem = folderStrayColon;
    }
    if (problem != folderUsable) {
      *where = i;
      return problem;
    }
  }
  return folderUsable;
}

// "<before>"<folder>"<after>", or without the quoted folder when the whole
// does not fit.
void QuoteFolder(const char* before, const char* folder, const char* after, char* text,
                 size_t textSize) {
  if (CopyText(text, textSize, before) && AppendText(text, textSize, " \"") &&
      AppendText(text, textSize, folder) && AppendText(text, textSize, "\"") &&
      AppendText(text, textSize, after))
    return;
  if (!(CopyText(text, textSize, before) && AppendText(text, textSize, after)) && textSize > 0)
    text[0] = '\0';
}

}  // namespace

FolderProblem CheckInstallFolder(const char* folder, size_t* where) {
  size_t ignored = 0;
  if (where == nullptr) where = &ignored;
  *where = 0;
  if (folder[0] == '\0') return folderEmpty;
  if (strnlen(folder, folderLimit + 1) > folderLimit) return folderTooLong;
  if (!IsDrivePath(folder) && !IsNetworkPath(folder)) return folderNotFullPath;
  return FindRefusedCharacter(folder, where);
}

void FolderProblemText(const char* folder, char* text, size_t textSize) {
  size_t where = 0;
  FolderProblem problem = CheckInstallFolder(folder, &where);
  // The refused character as text, e.g. "'*'".
  char character[] = "'?'";
  character[1] = folder[where];
  char after[160];
  after[0] = '\0';
  switch (problem) {
    case folderUsable:
      if (textSize > 0) text[0] = '\0';
      return;
    case folderEmpty:
      if (!CopyText(text, textSize, "Please set a valid install location.") && textSize > 0)
        text[0] = '\0';
      return;
    case folderTooLong:
      // Not quoted: the folder would fill the message.
      if (!CopyText(text, textSize,
                    "The install folder is longer than 259 characters, which is more than a "
                    "Windows path can hold. Choose a shorter folder.") &&
          textSize > 0)
        text[0] = '\0';
      return;
    case folderNotFullPath:
      QuoteFolder("The install folder", folder,
                  " is not a full path. Give a drive and folder, such as C:\\Program Files\\Example, "
                  "or a network share, such as \\\\server\\share\\Example.",
                  text, textSize);
      return;
    case folderReservedCharacter:
      CopyText(after, sizeof after, " contains the character ");
      AppendText(after, sizeof after, character);
      AppendText(after, sizeof after, ", which Windows does not allow in a folder name.");
      QuoteFolder("The install folder", folder, after, text, textSize);
      return;
    case folderStrayColon:
      QuoteFolder("The install folder", folder,
                  " contains a ':' that does not follow the drive letter. Windows allows ':' only "
                  "right after the drive letter, as in C:\\.",
                  text, textSize);
      return;
    case folderControlCharacter:
      QuoteFolder("The install folder", folder,
                  " contains a control character, which Windows does not allow in a folder name.",
                  text, textSize);
      return;
  }
}
