#pragma once
// The install script format and the names the installer and the uninstaller
// share. One table says which keywords exist, how many argument lines each
// takes and which programs act on them; one reader turns script bytes into
// lines and commands for every program that reads a script (the install
// worker, the ready page, the uninstall-record writer, the uninstaller and
// the build-time checker). Platform-free: no Windows header, the bytes come
// from memory or from a callback.
//
// Line rules: 8-bit text lines ended by CR; the one byte after a CR is
// dropped whatever it is (the LF of CR LF text); a lone LF is an ordinary
// character. A keyword line is read with a limit of 1000 characters, an
// argument line with a limit of 260; a longer line is read in pieces, the
// rest becoming the next line. A keyword matches only a whole line, byte for
// byte. Each keyword is followed by its fixed number of argument lines; at
// the end of the file a missing argument line reads as empty text. Every
// other line is passed over one line at a time.
//
// Each reader knows only its own keywords: the worker the commands it acts
// on, the ready page the header keywords, and so on. A keyword of another
// reader is an ordinary line to it, and so are that keyword's argument
// lines, each examined as a possible keyword of its own ("[UninstallAction]"
// followed by a line "[RunFile]": the worker runs that [RunFile]).
#include <stddef.h>

// Line limits of the reader.
const int keywordLineLimit = 1000;
const int argumentLineLimit = 260;
const int maxArgumentLines = 7;

// Control files of the archive, extracted into the work directory.
extern const char scriptFileName[];   // "setup.dat", the install script
extern const char termsFileName[];    // "setup.lic", the terms shown before install
extern const char bannerFileName[];   // "setup.bmp", the banner of the pages

// The uninstaller program: its archive entry name and where installs put it.
extern const char uninstallerEntryName[];  // "TarvoUninstall.exe"
// The records an install leaves in the system folder for its uninstaller:
// "TarvoUninstall-<project>.dat" (the script copy) and "...-<project>.bmp"
// (the banner copy).
extern const char scriptCopySuffix[];   // ".dat"
extern const char bannerCopySuffix[];   // ".bmp"
extern const char scriptCopyPattern[];  // "TarvoUninstall-*.dat"
// The record file name of projectName with suffix into name (size bytes).
// False (name empty) when it does not fit.
bool UninstallRecordName(const char* projectName, const char* suffix, char* name, size_t size);
// The registry key (below HKEY_LOCAL_MACHINE) that holds one key per product.
extern const char uninstallKeyPath[];       // "Software\...\Uninstall"
// The same with "\%s" for the project name.
extern const char uninstallKeyFormat[];
// Every value an install writes into its product's key (the optional ones
// only when the script has their lines); the uninstaller removes them all.
extern const char* const uninstallKeyValues[];
extern const int uninstallKeyValueCount;

// Switches of the installer's and the uninstaller's command lines. <Silent>
// is read by pack mode, the wizard's pages and the uninstaller as well.
extern const char silentSwitch[];      // "<Silent>"
extern const char unattendedSwitch[];  // "<Unattended>"
extern const char logSwitch[];         // "<Log>"
extern const char installToSwitch[];   // "<InstallTo>"
extern const char logOption[];         // "/LOG="
extern const char folderOption[];      // "/D="
extern const char silentOption[];      // "/S", <Silent> <Unattended> as one word
extern const char helpOption[];        // "/?": the switches are shown, nothing is installed
extern const char uninstallSwitch[];   // "<uninstall>", before the script copy's path
// "<earlier>", before the path of a product's script copy: the uninstaller
// adds what that earlier record names and is still on disk to the new copy
// being written beside it (the path with copyBesideSuffix), and ends with 0
// once the new copy is whole. Uninstallers that do not know it refuse the
// command line, with <Silent> without a message.
extern const char earlierRecordSwitch[];
// The suffix of a new script copy while it is written beside the record it
// replaces (".~new").
extern const char copyBesideSuffix[6];
// "<Elevated>": first on the line of a copy that a program started elevated
// in its own place; that copy never asks for elevation again.
extern const char elevatedSwitch[];

// The prefix of a launched file that runs an archive entry straight out of
// the installer, and its length.
extern const char tempInstallPrefix[];  // "<TempInstall>"
extern const size_t tempInstallPrefixLength;

// The commands of the format.
enum ScriptCommandKind {
  NotACommand,
  ProjectNameCommand,      // [Project Name]     name
  InstallToCommand,        // [Install To]       proposed folder
  LocateInstallCommand,    // [LocateInstall]    shortcut whose target's folder is proposed
  ActionCommand,           // [Action]           status text
  CopyFileCommand,         // [CopyFile]         archive entry name; destination path
  CreateIconCommand,       // [CreateIcon]       target; shortcut file; arguments
  RunAndWaitFileCommand,   // [RunAndWaitFile]   file; arguments (waits for the program)
  RunFileCommand,          // [RunFile]          file; arguments
  UninstallActionCommand,  // [UninstallAction]  file; arguments (run by the uninstaller)
  PublisherCommand,        // [Publisher]        who publishes the product
  DisplayVersionCommand,   // [Display Version]  the product's version as shown
  HelpLinkCommand,         // [Help Link]        address of the product's page
  DisplayIconCommand,      // [Display Icon]     icon file (path macros allowed)
  ArchitectureCommand,     // [Architecture]     "x64": a 64-bit product; "x86" (or no line): 32-bit
  // Written by upgrades into the record only: a folder that an earlier
  // install of the product went to, emptied by the uninstaller as the
  // install folder is.
  EarlierInstallToCommand, // [Earlier Install To]  folder
  ScopeCommand,            // [Scope]            "per-user"; "per-machine" (or no line)
  CreateShortcutCommand,   // [CreateShortcut]   target; shortcut file; arguments; working folder;
                           //                    icon file; icon index; description
  LaunchWhenDoneCommand,   // [LaunchWhenDone]   file; arguments (started after Finish, when asked)
};

// The uninstaller takes up to this many "[Earlier Install To]" folders of a
// record; the files of any further ones are removed, their folders stay.
const int earlierFolderLimit = 8;

// The argument lines of "[CreateShortcut]". The first three are those of
// "[CreateIcon]". An empty working folder is the target's folder; an empty
// icon file with an index is the target's own file; an empty index is 0;
// an empty description sets none.
enum ShortcutLine {
  shortcutTargetLine,
  shortcutFileLine,
  shortcutArgumentsLine,
  shortcutWorkingFolderLine,
  shortcutIconFileLine,
  shortcutIconIndexLine,
  shortcutDescriptionLine,
};

// An icon index as the script writes it: empty (0), or decimal digits with
// an optional leading minus (a negative index names the icon's resource id),
// at most 9 digits. False for anything else.
bool ReadIconIndex(const char* text, int& index);

// The values of "[Architecture]". A script whose line reads architecture64
// installs a 64-bit product: "<Program Files>" and "<System>" are the 64-bit
// folders, the uninstall key is in the 64-bit registry view, and only 64-bit
// Windows installs it. Every other script installs a 32-bit product.
extern const char architecture64[];  // "x64"
extern const char architecture32[];  // "x86"
bool IsArchitecture64(const char* value);

// The values of "[Scope]". A script whose line reads scopePerUser installs
// for the user who runs it, with no administrator's rights: "<Program Files>"
// is the user's own programs folder, the uninstall key is under
// HKEY_CURRENT_USER and the uninstaller and its records lie in that folder.
// Every other script installs for the whole machine.
extern const char scopePerUser[];     // "per-user"
extern const char scopePerMachine[];  // "per-machine"
bool IsPerUserScope(const char* value);

// Who acts on a command (the others pass over its lines).
enum ScriptReaderFlags {
  ActedOnByWorker = 1,       // the install worker thread
  ActedOnByReadyPage = 2,    // the ready page's header reader
  ActedOnByRecord = 4,       // the uninstall-record writer
  ActedOnByUninstaller = 8,  // the uninstaller
  ActedOnByAnyReader = 15,   // every keyword of the table (the build-time checker)
};

struct ScriptKeyword {
  const char* spelling;    // the whole line, brackets included
  ScriptCommandKind kind;
  int argumentLines;       // lines that follow the keyword line
  unsigned actedOnBy;      // ScriptReaderFlags
};

// The table, and its length. New keywords go at its end.
extern const ScriptKeyword scriptKeywords[];
extern const int scriptKeywordCount;

// The keyword a whole line is, or null.
const ScriptKeyword* FindScriptKeyword(const char* line);
// The keyword of kind (never null for a kind of the table).
const ScriptKeyword* KeywordOf(ScriptCommandKind kind);

// Where the reader's bytes come from. read copies up to count of the next
// bytes into buffer and returns how many, 0 at the end (or on a read error,
// which ends the script like its end). rewind goes back to the first byte;
// false when it cannot.
struct ScriptByteSource {
  size_t (*read)(void* context, char* buffer, size_t count);
  bool (*rewind)(void* context);
  void* context;
};

// A source over bytes in memory (the caller keeps them alive).
struct MemoryScript {
  const char* bytes;
  size_t size;
  size_t next;
};
ScriptByteSource MemoryScriptSource(MemoryScript& memory, const char* bytes, size_t size);

// One command as read: the keyword line and its argument lines.
struct ScriptCommand {
  const ScriptKeyword* keyword;  // null for a line that is no keyword
  char line[keywordLineLimit + 1];
  char arguments[maxArgumentLines][argumentLineLimit + 1];
  int argumentsPresent;  // argument lines the file had (the rest read as empty)
  // The argument lines ended before a line that is a worker command (when
  // the worker reads along); the missing ones read as empty.
  bool endedByCommand;
  // A line stopped by its limit rather than by a CR or the end: the rest of
  // it is the next line.
  bool lineCut;
  bool argumentCut[maxArgumentLines];
};

class ScriptReader {
 public:
  explicit ScriptReader(const ScriptByteSource& source);
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // One line by the line rules, at most maxChars characters into buffer
  // (maxChars + 1 bytes). False when nothing was stored because the bytes
  // ended.
  bool ReadLine(char* buffer, int maxChars);
  // Whether the last ReadLine stopped at its limit.
  bool LastLineCut() const { return lastCut; }
  // How many bytes the last ReadLine stored (a line may hold NUL bytes).
  int LastLineLength() const { return lastLength; }
  // Passes over the rest of a cut line, up to and with its CR.
  void SkipRestOfLine();
  // The next keyword line with its argument lines, or one other line. False
  // at the end. Only the keywords that the readers in `readers`
  // (ScriptReaderFlags) act on are keywords; every other line is one line.
  bool ReadCommand(ScriptCommand& command, unsigned readers);
  // Back to the first byte. A script that fit the reader's buffer whole is
  // read again from the buffer. False when the source cannot go back.
  bool Rewind();

 private:
  bool NextByte(char& byte);
  bool Fill();

  ScriptByteSource source;
  size_t fill;        // bytes in buffer
  size_t next;        // first byte not yet handed out
  bool fromStart;     // buffer[0] is the first byte of the script
  bool whole;         // the buffer holds the whole script
  bool lastCut;       // the last line stopped at its limit
  int lastLength;     // bytes the last line stored
  char buffer[16384];
};

// Reads commands for a reader that reads along with the worker (the
// uninstaller, the build-time checker): every worker command is met where
// the worker meets it. The argument lines of a keyword the worker does not
// know are read in the worker's pieces (keyword lines of up to 1000
// characters) and end before a piece that is a worker command, which is
// then the next command (endedByCommand; the missing lines read as empty).
class WorkerFollowingReader {
 public:
  explicit WorkerFollowingReader(ScriptReader& reader) : reader(reader) {}
  WorkerFollowingReader(const WorkerFollowingReader&) = delete;
  WorkerFollowingReader& operator=(const WorkerFollowingReader&) = delete;

  // As ScriptReader::ReadCommand; readers includes ActedOnByWorker.
  bool ReadCommand(ScriptCommand& command, unsigned readers);
  // As ScriptReader's, after what was handed back.
  bool ReadLine(char* line, int maxChars);
  bool LastLineCut() const { return lastCut; }
  bool Rewind();

 private:

  ScriptReader& reader;
  bool lastCut = false;
  // Bytes handed out before the reader reads on: a worker keyword met in an
  // argument position (its spelling in the table), or the rest of a piece.
  const char* pending = nullptr;
  int pendingLength = 0;
  bool pendingIsRest = false;   // the rest of a piece: never a keyword
  bool pendingEndsCut = false;  // the piece stopped at its limit; the line goes on
  char piece[keywordLineLimit + 1];
};
