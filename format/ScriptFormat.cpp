/*
 * Turns script bytes into lines and commands by way of one keyword table, and holds the names that
 * the installer and uninstaller share. Bytes come through a ScriptByteSource into the buffer of
 * ScriptReader, which cuts them into lines and looks each keyword line up in the table, masked by
 * the caller's reader flags. WorkerFollowingReader sits on top of a ScriptReader and can hand
 * bytes back, so that it meets worker commands where the worker does. Both readers keep their
 * position between calls, so a second pass over a script needs Rewind first.
 */
#include "format/ScriptFormat.h"

#include <stdio.h>
#include <string.h>

const char scriptFileName[] = "setup.dat";
const char termsFileName[] = "setup.lic";
const char bannerFileName[] = "setup.bmp";
const char uninstallerEntryName[] = "TarvoUninstall.exe";
const char uninstallKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char scriptCopySuffix[] = ".dat";
const char bannerCopySuffix[] = ".bmp";
const char scriptCopyPattern[] = "TarvoUninstall-*.dat";
const char silentSwitch[] = "<Silent>";
const char unattendedSwitch[] = "<Unattended>";
const char logSwitch[] = "<Log>";
const char installToSwitch[] = "<InstallTo>";
const char logOption[] = "/LOG=";
const char folderOption[] = "/D=";
const char silentOption[] = "/S";
const char helpOption[] = "/?";
const char uninstallSwitch[] = "<uninstall>";
const char tempInstallPrefix[] = "<TempInstall>";
// sizeof counts the closing NUL, so one is taken off: 13 characters for "<TempInstall>".
const size_t tempInstallPrefixLength = sizeof tempInstallPrefix - 1;
const char earlierRecordSwitch[] = "<earlier>";
// Five characters and the NUL fill the declared size of 6; a longer suffix needs the size changed
// here and in the header.
const char copyBesideSuffix[6] = ".~new";
const char elevatedSwitch[] = "<Elevated>";
const char architecture64[] = "x64";
const char architecture32[] = "x86";
const char scopePerUser[] = "per-user";
const char scopePerMachine[] = "per-machine";
const char uninstallKeyFormat[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
const char* const uninstallKeyValues[] = {
    "DisplayName",    "UninstallString", "InstallTo",    "Publisher",
    "DisplayVersion", "URLInfoAbout",    "DisplayIcon",  "InstallLocation",
    "EstimatedSize",  "QuietUninstallString", "NoModify", "NoRepair",
};
const int uninstallKeyValueCount = sizeof uninstallKeyValues / sizeof uninstallKeyValues[0];

namespace {
const unsigned byInstaller = ActedOnByWorker;
}  // namespace

// The uninstaller reads the header as the ready page does, and the commands
// as the worker does (with its own [UninstallAction] beside them).
const ScriptKeyword scriptKeywords[] = {
    {"[Project Name]", ProjectNameCommand, 1, ActedOnByReadyPage},
    {"[Install To]", InstallToCommand, 1, ActedOnByReadyPage | ActedOnByRecord},
    {"[LocateInstall]", LocateInstallCommand, 1, ActedOnByReadyPage},
    {"[Action]", ActionCommand, 1, byInstaller},
    {"[CopyFile]", CopyFileCommand, 2, byInstaller | ActedOnByUninstaller},
    {"[CreateIcon]", CreateIconCommand, 3, byInstaller | ActedOnByUninstaller},
    {"[RunAndWaitFile]", RunAndWaitFileCommand, 2, byInstaller},
    {"[RunFile]", RunFileCommand, 2, byInstaller},
    {"[UninstallAction]", UninstallActionCommand, 2, ActedOnByUninstaller},
    {"[Publisher]", PublisherCommand, 1, ActedOnByRecord},
    {"[Display Version]", DisplayVersionCommand, 1, ActedOnByRecord},
    {"[Help Link]", HelpLinkCommand, 1, ActedOnByRecord},
    {"[Display Icon]", DisplayIconCommand, 1, ActedOnByRecord},
    {"[Architecture]", ArchitectureCommand, 1, ActedOnByReadyPage},
    {"[Earlier Install To]", EarlierInstallToCommand, 1, ActedOnByUninstaller},
    {"[Scope]", ScopeCommand, 1, ActedOnByReadyPage},
    {"[CreateShortcut]", CreateShortcutCommand, 7, byInstaller | ActedOnByUninstaller},
    {"[LaunchWhenDone]", LaunchWhenDoneCommand, 2, ActedOnByReadyPage},
};
const int scriptKeywordCount = sizeof scriptKeywords / sizeof scriptKeywords[0];

const ScriptKeyword* FindScriptKeyword(const char* line) {
  for (int i = 0; i < scriptKeywordCount; ++i) {
    if (strcmp(line, scriptKeywords[i].spelling) == 0) return &scriptKeywords[i];
  }
  return nullptr;
}

// Gives null for NotACommand, which has no row in the table.
const ScriptKeyword* KeywordOf(ScriptCommandKind kind) {
  for (int i = 0; i < scriptKeywordCount; ++i) {
    if (scriptKeywords[i].kind == kind) return &scriptKeywords[i];
  }
  return nullptr;
}

bool IsArchitecture64(const char* value) { return strcmp(value, architecture64) == 0; }

bool IsPerUserScope(const char* value) { return strcmp(value, scopePerUser) == 0; }

// index is written even when the result is false, so callers must check the result first. "-12"
// gives -12 and true; "12a" stores 12 but gives false.
bool ReadIconIndex(const char* text, int& index) {
  bool negative = *text == '-';
  if (negative) ++text;
  int value = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    // Only nine digits are added up, so value stays at or below 999999999 and cannot overflow an
    // int. Further digits are still counted, which is how the last line tells that there were too
    // many.
    if (digits < 9) value = value * 10 + (*text - '0');
  }
  index = negative ? -value : value;
  // An empty line is index 0; a lone minus, another character or a tenth
  // digit is no index.
  return *text == '\0' && digits <= 9 && (digits > 0 || !negative);
}

bool UninstallRecordName(const char* projectName, const char* suffix, char* name, size_t size) {
  if (size == 0) return false;
  int length = snprintf(name, size, "TarvoUninstall-%s%s", projectName, suffix);
  // snprintf returns the length the full name would have, without the NUL.
  // "TarvoUninstall-App.dat" has 22 characters, so a size of 22 is refused and 23 is enough. A
  // shortened name is cleared, since it could name another project's record.
  if (length < 0 || static_cast<size_t>(length) >= size) {
    name[0] = '\0';
    return false;
  }
  return true;
}

namespace {

size_t ReadMemory(void* context, char* buffer, size_t count) {
  MemoryScript& memory = *static_cast<MemoryScript*>(context);
  size_t left = memory.size - memory.next;
  if (count > left) count = left;
  // With no bytes left or a null script nothing is copied, so memcpy never gets a null source.
  if (count > 0) memcpy(buffer, memory.bytes + memory.next, count);
  memory.next += count;
  return count;
}

bool RewindMemory(void* context) {
  static_cast<MemoryScript*>(context)->next = 0;
  return true;
}

}  // namespace

// The returned source points at memory, so that object must outlive the reader as well as the
// bytes do. Null bytes count as an empty script whatever size says.
ScriptByteSource MemoryScriptSource(MemoryScript& memory, const char* bytes, size_t size) {
  memory.bytes = bytes;
  memory.size = bytes != nullptr ? size : 0;
  memory.next = 0;
  return ScriptByteSource{ReadMemory, RewindMemory, &memory};
}

ScriptReader::ScriptReader(const ScriptByteSource& source)
    : source(source), fill(0), next(0), fromStart(true), whole(false), lastCut(false), lastLength(0) {}

// Appends what the source has next while the buffer has room, so a script
// that fits stays whole in it; a full buffer starts again at its first byte.
bool ScriptReader::Fill() {
  // NextByte calls this only once every buffered byte has been handed out, so starting over loses
  // nothing unread.
  if (fill == sizeof buffer) {
    fill = 0;
    next = 0;
    fromStart = false;
  }
  size_t delivered = source.read(source.context, buffer + fill, sizeof buffer - fill);
  if (delivered == 0) {
    // The end was met with the first byte still in the buffer. A script of exactly 16384 bytes
    // does not get here: the full buffer is restarted before the read that finds the end, so
    // Rewind has to go back to the source.
    if (fromStart) whole = true;
    return false;
  }
  if (delivered > sizeof buffer - fill) delivered = sizeof buffer - fill;  // a source that overstates
  fill += delivered;
  return true;
}

bool ScriptReader::NextByte(char& byte) {
  if (next == fill && (whole || !Fill())) return false;
  byte = buffer[next++];
  return true;
}

// A CR ends the line and the byte after it is dropped unseen; a line that
// reaches maxChars ends there and its rest is the next line.
bool ScriptReader::ReadLine(char* line, int maxChars) {
  line[0] = '\0';
  lastCut = false;
  lastLength = 0;
  if (maxChars < 1) return false;
  int stored = 0;
  for (;;) {
    char byte = 0;
    if (!NextByte(byte)) {
      line[stored] = '\0';
      lastLength = stored;
      // Text without a closing CR still counts as a line; an end straight after a CR gives false,
      // not one more empty line.
      return stored > 0;
    }
    if (byte == '\r') {
      char dropped = 0;
      // The result is ignored because a CR that is the very last byte ends its line just the same.
      NextByte(dropped);
      line[stored] = '\0';
      lastLength = stored;
      return true;
    }
    line[stored++] = byte;
    // The limit is tested before the next byte is seen. A line of exactly maxChars characters
    // therefore counts as cut, and its CR then yields an empty next line.
    if (stored == maxChars) {
      line[stored] = '\0';
      lastLength = stored;
      lastCut = true;
      return true;
    }
  }
}

void ScriptReader::SkipRestOfLine() {
  if (!lastCut) return;
  char byte = 0;
  while (NextByte(byte)) {
    if (byte == '\r') {
      NextByte(byte);
      break;
    }
  }
  lastCut = false;
}

namespace {

const ScriptKeyword* KeywordOfReaders(const char* line, unsigned readers) {
  const ScriptKeyword* keyword = FindScriptKeyword(line);
  return keyword != nullptr && (keyword->actedOnBy & readers) != 0 ? keyword : nullptr;
}

// No keyword and empty argument lines: what a command holds before its lines
// are read (the line itself is read over).
void ClearCommand(ScriptCommand& command) {
  command.keyword = nullptr;
  command.argumentsPresent = 0;
  command.endedByCommand = false;
  for (int i = 0; i < maxArgumentLines; ++i) {
    command.arguments[i][0] = '\0';
    command.argumentCut[i] = false;
  }
}

}  // namespace

// True with a null keyword means an ordinary line was read, so callers loop until false and not
// until a keyword is missing.
bool ScriptReader::ReadCommand(ScriptCommand& command, unsigned readers) {
  ClearCommand(command);
  if (!ReadLine(command.line, keywordLineLimit)) return false;
  command.lineCut = lastCut;
  command.keyword = KeywordOfReaders(command.line, readers);
  if (command.keyword == nullptr) return true;
  for (int i = 0; i < command.keyword->argumentLines && i < maxArgumentLines; ++i) {
    // At the end of the script ReadLine leaves the argument empty and not cut, so the loop can run
    // on without a check.
    if (ReadLine(command.arguments[i], argumentLineLimit)) command.argumentsPresent = i + 1;
    command.argumentCut[i] = lastCut;
  }
  return true;
}

bool ScriptReader::Rewind() {
  if (whole) {
    next = 0;
    return true;
  }
  fill = 0;
  next = 0;
  fromStart = true;
  return source.rewind != nullptr && source.rewind(source.context);
}

// What was handed back comes first, in pieces of maxChars when it is longer
// (byte for byte: a line may hold NUL bytes).
bool WorkerFollowingReader::ReadLine(char* line, int maxChars) {
  if (pending == nullptr) {
    bool got = reader.ReadLine(line, maxChars);
    lastCut = reader.LastLineCut();
    return got;
  }
  // A handed-back empty line has length 0 but a non-null pending, so it is still delivered once as
  // an empty line.
  int stored = pendingLength < maxChars ? pendingLength : maxChars;
  memcpy(line, pending, static_cast<size_t>(stored));
  line[stored] = '\0';
  pending += stored;
  pendingLength -= stored;
  if (pendingLength > 0) {
    lastCut = true;
  } else {
    pending = nullptr;
    lastCut = pendingEndsCut;
  }
  return true;
}

bool WorkerFollowingReader::ReadCommand(ScriptCommand& command, unsigned readers) {
  ClearCommand(command);
  // Taken before ReadLine, which sets pending to null once the last byte is handed out.
  bool restOfPiece = pending != nullptr && pendingIsRest;
  if (!ReadLine(command.line, keywordLineLimit)) return false;
  command.lineCut = lastCut;
  if (!restOfPiece) command.keyword = KeywordOfReaders(command.line, readers);
  if (command.keyword == nullptr) return true;
  // The worker's own commands have their arguments read with the argument limit directly, as the
  // worker reads them; only the arguments of other keywords need the look ahead.
  bool followWorker = (command.keyword->actedOnBy & ActedOnByWorker) == 0;
  for (int i = 0; i < command.keyword->argumentLines && i < maxArgumentLines; ++i) {
    // A new piece is fetched only when the last one is used up. A 1000-character piece after
    // "[UninstallAction]" fills both arguments with 260 characters each; the 480 left over come
    // back as the next, ordinary line.
    if (followWorker && pending == nullptr) {
      if (!ReadLine(piece, keywordLineLimit)) continue;  // the end: the line reads as empty
      // The worker compares each piece as its keyword line (as text: a cut
      // piece whose text is a keyword counts too).
      const ScriptKeyword* workerKeyword = KeywordOfReaders(piece, ActedOnByWorker);
      // The spelling lies in the static table, so the handed-back keyword does not depend on
      // piece. Its length is the spelling's own, so bytes after a NUL in the piece are not handed
      // back.
      pending = workerKeyword != nullptr ? workerKeyword->spelling : piece;
      pendingLength = workerKeyword != nullptr ? static_cast<int>(strlen(pending)) : reader.LastLineLength();
      pendingIsRest = workerKeyword == nullptr;
      pendingEndsCut = lastCut;
      if (workerKeyword != nullptr) {
        command.endedByCommand = true;  // this command ends here; the lines left read as empty
        break;
      }
    }
    if (ReadLine(command.arguments[i], argumentLineLimit)) command.argumentsPresent = i + 1;
    command.argumentCut[i] = lastCut;
  }
  return true;
}

bool WorkerFollowingReader::Rewind() {
  // Bytes still waiting belong to the old position and would otherwise come before the script's
  // first line.
  pending = nullptr;
  lastCut = false;
  return reader.Rewind();
}
