// The real TarvoSetup.exe started as a process: pack mode as a build step
// runs it, and install mode on an installer without a script, with the
// message box answered from here like a person would.
#include <gtest/gtest.h>

#include <string.h>
#include <shlobj.h>

#include <algorithm>

#include "archive/InstallArchive.h"
#include "engine/FileInstall.h"
#include "format/InstallExitCode.h"
#include "tests/archive/TestFiles.h"
#include "tests/support/Processes.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::ControlText;
using testsupport::FindProcessDialog;

struct ProcessResult {
  bool finished = false;
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;             // what the program wrote to its standard output and error
  std::vector<std::string> boxes;   // texts of the "Installer" boxes answered
  std::vector<std::string> others;  // captions of any other box, also answered
};

// Runs the command line with standard output and error going to a file and
// answers each message box of the process with OK. Waits at most 60 s.
ProcessResult RunProgram(const std::string& commandLine, const ScratchFolder& folder) {
  ProcessResult result;
  std::string errorPath = folder.Path("stderr.txt");
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE errorFile = CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = errorFile;
  startup.hStdError = errorFile;
  PROCESS_INFORMATION process;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    CloseHandle(errorFile);
    ADD_FAILURE() << "cannot start " << commandLine;
    return result;
  }
  CloseHandle(errorFile);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 60000) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
      result.finished = true;
      break;
    }
    // A box of another caption would be a fault; answer it too, so that the
    // test fails instead of waiting.
    const char* caption = nullptr;
    HWND found = nullptr;
    for (const char* each : {"Installer", "Install", "Disk Read Error", "Disk Write Error"}) {
      caption = each;
      found = FindProcessDialog(process.dwProcessId, caption, 0);
      if (found != nullptr) break;
    }
    if (found != nullptr) {
      std::string text = ControlText(found, 0xFFFF);
      if (strcmp(caption, "Installer") == 0) {
        result.boxes.push_back(text);
      } else {
        result.others.push_back(std::string(caption) + ": " + text);
      }
      PostMessageA(found, WM_COMMAND, IDOK, 0);
      // Give the box time to go before looking again.
      for (int i = 0; i < 100 && IsWindow(found) && IsWindowVisible(found); ++i) Sleep(20);
    }
  }
  if (!result.finished) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Bytes error = ReadWholeFile(errorPath);
  result.output.assign(error.begin(), error.end());
  DeleteFileA(errorPath.c_str());
  return result;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string PackCommand(const std::string& program, const std::string& source,
                        const std::string& target, const char* extra = "") {
  return Quoted(program) + " <packthis>" + Quoted(source) + " <packto>" + Quoted(target) + extra;
}

TEST(PackProcess, BuildsAnInstallerWhoseEntriesExpandByteExactly) {
  ScratchFolder folder;
  std::string stub = BuiltProgram("TarvoSetup.exe");
  ASSERT_TRUE(FileExists(stub)) << stub;
  std::string installer = folder.Path("MySetup.exe");
  ASSERT_TRUE(CopyFileA(stub.c_str(), installer.c_str(), FALSE));
  Bytes stubBytes = ReadWholeFile(stub);

  struct Case {
    const char* name;
    Bytes content;
  } cases[] = {
      {"setup.dat", TextBytes("[Project Name]\r\nDemo\r\n")},
      {"empty.txt", Bytes()},
      {"Program.dll", PatternBytes(300000, 2, true)},
      {"notes with spaces.txt", PatternBytes(70000, 5, false)},
  };
  for (const Case& c : cases) {
    std::string source = folder.Path(c.name);
    WriteWholeFile(source, c.content);
    // The stub packs into its copy (a running program's own file cannot be
    // opened for writing on Windows).
    ProcessResult run = RunProgram(PackCommand(stub, source, installer), folder);
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(0u, run.exitCode) << c.name << ": " << run.output;
    EXPECT_TRUE(run.boxes.empty()) << c.name;
    EXPECT_TRUE(run.others.empty()) << c.name << ": " << run.others[0];
    EXPECT_TRUE(run.output.empty()) << run.output;
  }
  Bytes file = ReadWholeFile(installer);
  ASSERT_GT(file.size(), stubBytes.size());
  EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), file.begin()));

  InstallArchive archive;
  archive.Open(installer.c_str(), false);
  ASSERT_EQ(4, archive.EntryCount());
  EXPECT_EQ(stubBytes.size(), archive.EntryAt(0).offset);
  for (int i = 0; i < 4; ++i) {
    const ArchiveEntry& entry = archive.EntryAt(i);
    EXPECT_STREQ(cases[i].name, entry.name);
    EXPECT_EQ(ByteSumOf(&file[entry.offset], entry.storedSize), entry.byteSum);
    std::string out = folder.Path("out.bin");
    ASSERT_TRUE(archive.Extract(entry.name, out.c_str())) << entry.name;
    EXPECT_EQ(cases[i].content, ReadWholeFile(out)) << entry.name;
  }
  archive.Close();
  EXPECT_TRUE(folder.TempLeftovers().empty());

  // The list tool shows the same entries.
  std::string tool = BuiltProgram("TarvoList.exe");
  ProcessResult listed = RunProgram(Quoted(tool) + " list " + Quoted(installer), folder);
  EXPECT_EQ(0u, listed.exitCode);
  for (const Case& c : cases) EXPECT_NE(std::string::npos, listed.output.find(c.name)) << c.name;
  EXPECT_NE(std::string::npos, listed.output.find("entries 4,"));
}

// A build step sees failures in the exit code; with <Silent> the reason goes
// to standard error only, without <Silent> to a message box as well.
TEST(PackProcess, FailuresGiveANonZeroExitCodeAndTheirMessage) {
  ScratchFolder folder;
  std::string program = folder.Path("TarvoSetup.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), program.c_str(), FALSE));
  std::string target = folder.Path("target.exe");
  WriteWholeFile(target, Bytes(300, 0x21));
  std::string source = folder.Path("file.txt");
  WriteWholeFile(source, TextBytes("contents"));
  std::string fresh = folder.Path("fresh.exe");
  struct Case {
    const char* what;
    std::string commandLine;
    DWORD exitCode;
    const char* message;
    bool box;
  } cases[] = {
      {"missing <packto>", Quoted(program) + " <packthis>" + Quoted(source) + " <Silent>", 1,
       "<packto> is missing", false},
      {"unclosed target", Quoted(program) + " <packthis>" + Quoted(source) + " <packto>\"" + fresh, 1,
       "no closing", true},
      {"missing source", PackCommand(program, folder.Path("none.txt"), target, " <Silent>"), 2,
       "Error whilst compressing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult run = RunProgram(c.commandLine, folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_EQ(c.box ? 1u : 0u, run.boxes.size());
    if (c.box && !run.boxes.empty()) {
      EXPECT_NE(std::string::npos, run.boxes[0].find(c.message));
    }
    EXPECT_EQ(Bytes(300, 0x21), ReadWholeFile(target));
    EXPECT_FALSE(FileExists(fresh));
  }
  EXPECT_TRUE(folder.TempLeftovers().empty());
}

// Started as a user would, an installer without setup.dat says it is
// corrupted, waits for OK, exits with its exit code and leaves nothing in the
// temporary folder: no work directory, no "Ext" files.
TEST(InstallProcess, InstallerWithoutScriptReportsCorruption) {
  ScratchFolder folder;
  std::string installer = folder.Path("setup.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), installer.c_str(), FALSE));
  std::string picture = folder.Path("setup.bmp");
  WriteWholeFile(picture, TextBytes("BM not really"));
  {
    InstallArchive archive;
    archive.Open(installer.c_str(), true);
    ASSERT_TRUE(archive.AddFile(picture.c_str()));
    ASSERT_TRUE(archive.Close());
  }
  for (const char* arguments : {"", " <Silent>"}) {
    SCOPED_TRACE(arguments);
    ProcessResult run = RunProgram(Quoted(installer) + arguments, folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(static_cast<DWORD>(InstallCorrupted), run.exitCode);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("This installation is corrupted please obtain a new install.", run.boxes[0]);
    EXPECT_TRUE(folder.TempLeftovers().empty());
  }
}


// Wine's DLL overrides for the named programs (the key
// HKCU\Software\Wine\AppDefaults\<program>\DllOverrides): comctl32 is looked for as a native
// file first, as Windows does. Removed again at the end.
class PreferNativeLibraries {
 public:
  explicit PreferNativeLibraries(std::vector<std::string> programs) : programs(std::move(programs)) {
    for (const std::string& program : this->programs) {
      HKEY key = nullptr;
      std::string path = "Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides";
      if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
          ERROR_SUCCESS) {
        continue;
      }
      const char value[] = "native,builtin";
      RegSetValueExA(key, "comctl32", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
      RegCloseKey(key);
    }
  }
  ~PreferNativeLibraries() {
    for (const std::string& program : programs) {
      RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides").c_str());
      RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + program).c_str());
    }
  }
  PreferNativeLibraries(const PreferNativeLibraries&) = delete;
  PreferNativeLibraries& operator=(const PreferNativeLibraries&) = delete;

 private:
  std::vector<std::string> programs;
};

// A comctl32.dll planted beside the installer (where a browser saves both)
// is never loaded: the installer does not import it and loads it from the
// system directory. Wine prefers its own builtin libraries; a per-program
// override "native,builtin" (what WINEDLLOVERRIDES "n,b" sets for one
// process) makes it search as Windows does, which the control program, which
// imports comctl32.dll, shows. version.dll cannot be checked this way: Wine's
// own user32.dll imports it, so under such an override Wine itself loads a
// planted copy into every program; the import-table check covers it.
TEST(InstallProcess, LibrariesPlantedBesideTheInstallerAreNotLoaded) {
  ScratchFolder folder;
  std::string planted = BuiltProgram("TarvoSetup.exe");
  planted.erase(planted.find_last_of('\\'));
  planted.erase(planted.find_last_of('\\') + 1);
  planted += "tests\\app\\planted\\";
  for (const char* name : {"comctl32.dll", "PlantedControl.exe"}) {
    ASSERT_TRUE(CopyFileA((planted + name).c_str(), folder.Path(name).c_str(), FALSE)) << planted + name;
  }
  PreferNativeLibraries prefer({"PlantedControl.exe", "setup.exe"});
  ProcessResult control = RunProgram(Quoted(folder.Path("PlantedControl.exe")), folder);
  ASSERT_TRUE(control.finished);
  if (!FileExists(folder.Path("comctl32.dll.loaded"))) {
    GTEST_SKIP() << "Wine did not take the planted comctl32.dll even for a static import";
  }
  DeleteFileA(folder.Path("comctl32.dll.loaded").c_str());

  std::string installer = folder.Path("setup.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), installer.c_str(), FALSE));
  std::string tool = folder.Path("tool.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgram("TarvoUninstall.exe").c_str(), tool.c_str(), FALSE));
  std::string destination = folder.Path("dest");
  std::string script = folder.Path("setup.dat");
  std::string text = "[Project Name]\r\nPlanted libraries\r\n[Install To]\r\n" + destination +
                     "\r\n[CopyFile]\r\ntool.exe\r\n<Destination>\\tool.exe\r\n";
  WriteWholeFile(script, TextBytes(text.c_str()));
  {
    InstallArchive archive;
    archive.Open(installer.c_str(), true);
    ASSERT_TRUE(archive.AddFile(script.c_str()));
    ASSERT_TRUE(archive.AddFile(tool.c_str()));
    ASSERT_TRUE(archive.Close());
  }
  ProcessResult run = RunProgram(Quoted(installer) + " <Silent>", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
  EXPECT_EQ(ReadWholeFile(tool), ReadWholeFile(destination + "\\tool.exe"));
  EXPECT_FALSE(FileExists(folder.Path("comctl32.dll.loaded")));
  RemoveTree(destination);
}

// ---- Unattended runs --------------------------------------------------------

std::string FileText(const std::string& path) {
  Bytes bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// An installer whose script copies good.txt and bad.txt into proposedFolder;
// with damaged set, one stored byte of bad.txt is changed afterwards.
std::string BuildTwoFileInstaller(const ScratchFolder& folder, const std::string& proposedFolder,
                                  bool damaged) {
  std::string installer = folder.Path("setup.exe");
  EXPECT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), installer.c_str(), FALSE));
  std::string script = "[Project Name]\r\nUnattended Probe\r\n[Install To]\r\n" + proposedFolder +
                       "\r\n[CopyFile]\r\ngood.txt\r\n<Destination>\\good.txt\r\n"
                       "[CopyFile]\r\nbad.txt\r\n<Destination>\\bad.txt\r\n";
  WriteWholeFile(folder.Path("setup.dat"), TextBytes(script.c_str()));
  WriteWholeFile(folder.Path("good.txt"), PatternBytes(3000, 1, false));
  WriteWholeFile(folder.Path("bad.txt"), PatternBytes(3000, 2, true));
  {
    InstallArchive archive;
    archive.Open(installer.c_str(), true);
    for (const char* name : {"setup.dat", "good.txt", "bad.txt"}) {
      EXPECT_TRUE(archive.AddFile(folder.Path(name).c_str()));
    }
    EXPECT_TRUE(archive.Close());
  }
  if (damaged) {
    Bytes file = ReadWholeFile(installer);
    ArchiveTrailer trailer = TrailerOf(file);
    ArchiveEntry bad = RecordOf(file, trailer.directoryOffset, 2);
    file[bad.offset + bad.storedSize / 2] ^= 0x5A;
    WriteWholeFile(installer, file);
  }
  return installer;
}

TEST(UnattendedProcess, ADamagedEntryEndsTheRunByItselfWithItsCodeAndALogNamingIt) {
  ScratchFolder folder;
  std::string target = folder.Path("target");
  std::string installer = BuildTwoFileInstaller(folder, target, true);
  std::string log = folder.Path("install log.txt");
  ProcessResult run =
      RunProgram(Quoted(installer) + " <Silent> <Unattended> <Log>" + Quoted(log), folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallCorrupted), run.exitCode);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
  EXPECT_TRUE(run.others.empty());
  // The damage is found before the first file: not even the good one is
  // installed.
  EXPECT_FALSE(FileExists(target));
  std::string text = FileText(log);
  for (const char* part : {"Install started", "<Unattended>",
                           "This installation appears to be corrupted. Error whilst installing 'bad.txt'.",
                           "not shown", "End, exit code 4"}) {
    EXPECT_NE(std::string::npos, text.find(part)) << part << " in\n" << text;
  }
  EXPECT_EQ(std::string::npos, text.find("Install folder: ")) << text;
}

// Each way of naming the folder on the command line installs there instead
// of in the folder the script proposes.
TEST(UnattendedProcess, TheCommandLineFolderReplacesTheProposedOne) {
  ScratchFolder folder;
  std::string proposed = folder.Path("proposed");
  std::string installer = BuildTwoFileInstaller(folder, proposed, false);
  const std::string forms[] = {
      " <InstallTo>" + Quoted(folder.Path("typed place")),
      " \"<InstallTo>\\\"" + folder.Path("quoted place") + "\\\"\"",
      " /D=" + folder.Path("nsis place"),
  };
  const char* const places[] = {"typed place", "quoted place", "nsis place"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(forms[i]);
    ProcessResult run = RunProgram(Quoted(installer) + " <Unattended>" + forms[i], folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(DWORD(InstallCompleted), run.exitCode);
    EXPECT_TRUE(FileExists(folder.Path(places[i]) + "\\good.txt"));
    EXPECT_TRUE(FileExists(folder.Path(places[i]) + "\\bad.txt"));
    EXPECT_FALSE(FileExists(proposed + "\\good.txt"));
  }
}

// The folder from the command line meets the checks of a typed one, and a
// macro in it is expanded first.
TEST(UnattendedProcess, TheCommandLineFolderIsCheckedLikeATypedOne) {
  ScratchFolder folder;
  std::string proposed = folder.Path("proposed");
  std::string installer = BuildTwoFileInstaller(folder, proposed, false);
  std::string log = folder.Path("folder.txt");
  ProcessResult run = RunProgram(
      Quoted(installer) + " <Unattended> <Log>" + Quoted(log) + " <InstallTo>\"relative\\place\"", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallInvalidSetting), run.exitCode);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(FileExists(proposed + "\\good.txt"));
  EXPECT_NE(std::string::npos, FileText(log).find("is not a full path")) << FileText(log);

  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string expanded = std::string(windows) + "\\tarvo-unattended-probe";
  run = RunProgram(Quoted(installer) + " <Unattended> <InstallTo>\"<Windows>\\tarvo-unattended-probe\"", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallCompleted), run.exitCode);
  EXPECT_TRUE(FileExists(expanded + "\\good.txt"));
  RemoveTree(expanded);
}

// A folder on a drive the computer does not have is refused before
// anything is written, as on the ready page.
TEST(UnattendedProcess, AFolderOnADriveThatDoesNotExistIsRefused) {
  ScratchFolder folder;
  std::string proposed = folder.Path("proposed");
  std::string installer = BuildTwoFileInstaller(folder, proposed, false);
  std::string log = folder.Path("drive.txt");
  ProcessResult run = RunProgram(
      Quoted(installer) + " /S /LOG=" + log + " /D=R:\\Tarvo Notes", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallInvalidSetting), run.exitCode);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(FileExists(proposed + "\\good.txt"));
  EXPECT_NE(std::string::npos,
            FileText(log).find("\"R:\\Tarvo Notes\" is on the drive R:, which this computer does not have"))
      << FileText(log);
}

// /? shows the switches and does nothing else: a box, or with /S standard
// error and the log; exit code 0 either way, nothing installed.
TEST(InstallProcess, SlashQuestionMarkShowsTheSwitchesAndInstallsNothing) {
  ScratchFolder folder;
  std::string target = folder.Path("target");
  std::string installer = BuildTwoFileInstaller(folder, target, false);
  ProcessResult run = RunProgram(Quoted(installer) + " /?", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallCompleted), run.exitCode);
  ASSERT_EQ(1u, run.boxes.size());
  EXPECT_NE(std::string::npos, run.boxes[0].find("/D=folder")) << run.boxes[0];
  EXPECT_TRUE(run.others.empty());
  EXPECT_FALSE(FileExists(target));

  std::string log = folder.Path("help.txt");
  run = RunProgram(Quoted(installer) + " /S /? /LOG=" + log, folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallCompleted), run.exitCode);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_NE(std::string::npos, run.output.find("/D=folder")) << run.output;
  EXPECT_NE(std::string::npos, FileText(log).find("/D=folder")) << FileText(log);
  EXPECT_FALSE(FileExists(target));
}

TEST(UnattendedProcess, AMalformedLineIsRefusedWithoutABoxAndLogged) {
  ScratchFolder folder;
  std::string target = folder.Path("target");
  std::string installer = BuildTwoFileInstaller(folder, target, false);
  std::string log = folder.Path("refused.txt");
  ProcessResult run = RunProgram(
      Quoted(installer) + " <Unattended> /LOG=" + log + " <InstallTo>\"" + target, folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallBadCommandLine), run.exitCode);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(FileExists(target + "\\good.txt"));
  std::string text = FileText(log);
  for (const char* part : {"no closing double quote", "Usage:", "End, exit code 5"}) {
    EXPECT_NE(std::string::npos, text.find(part)) << part << " in\n" << text;
  }
}

// However the switches stand, a refused line with /S or <Silent> ends the run
// by itself: exit code 5, no box, nothing installed, and the reason in the
// log when one was asked for anywhere on the line.
// The first forms are switches swallowed by /D=, which takes the rest of the
// line.
TEST(UnattendedProcess, ARefusedSilentLineEndsByItselfWhereverItsSwitchesStand) {
  ScratchFolder folder;
  std::string target = folder.Path("target");
  std::string installer = BuildTwoFileInstaller(folder, target, false);
  std::string log = folder.Path("refused.txt");
  struct Form {
    std::string tail;
    const char* reason;
    bool logged;
  };
  const Form forms[] = {
      {" /LOG=" + log + " /D=" + target + " /S", "must come last", true},
      {" /S /D=" + target + " /LOG=" + log, "must come last", true},
      {" /D=" + target + " /s", "must come last", false},
      {" <Log>" + Quoted(log) + " /D=" + target + " <Unattended>", "must come last", true},
      {" <InstallTo>\"\" /S /LOG=" + log, "is empty", true},
      {" <Log>" + Quoted(log) + " <InstallTo>\"\" <Silent>", "is empty", true},
      {" <InstallTo>\"" + target + " /S", "no closing double quote", false},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.tail);
    DeleteFileA(log.c_str());
    ProcessResult run = RunProgram(Quoted(installer) + form.tail, folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(DWORD(InstallBadCommandLine), run.exitCode);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
    EXPECT_TRUE(run.others.empty());
    EXPECT_FALSE(FileExists(target + "\\good.txt"));
    if (!form.logged) continue;
    std::string text = FileText(log);
    for (const char* part : {form.reason, "Usage:", "End, exit code 5"}) {
      EXPECT_NE(std::string::npos, text.find(part)) << part << " in\n" << text;
    }
  }
}

// An installer started from a folder whose name the ANSI code page cannot
// spell (Japanese letters; such a folder shows as "??" through the ANSI
// functions) finds its own file and installs; without its wide-character
// path it reported "Unable to open 'C:\...\??\setup.exe'" and exit code 4.
TEST(InstallProcess, RunsFromAFolderThatTheAnsiCodePageCannotSpell) {
  ScratchFolder folder;
  std::string target = folder.Path("target");
  std::string built = BuildTwoFileInstaller(folder, target, false);
  WCHAR root[MAX_PATH];
  ASSERT_NE(0, MultiByteToWideChar(CP_ACP, 0, folder.Root().c_str(), -1, root, MAX_PATH));
  std::wstring place = std::wstring(root) + L"\u65E5\u672C";
  ASSERT_TRUE(CreateDirectoryW(place.c_str(), nullptr));
  char spelt[MAX_PATH];
  WideCharToMultiByte(CP_ACP, 0, place.c_str(), -1, spelt, sizeof spelt, nullptr, nullptr);
  ASSERT_EQ(GetFileAttributesA(spelt), INVALID_FILE_ATTRIBUTES) << "the code page spells " << spelt;
  std::wstring installer = place + L"\\setup.exe";
  WCHAR source[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, built.c_str(), -1, source, MAX_PATH);
  ASSERT_TRUE(CopyFileW(source, installer.c_str(), FALSE));

  std::wstring line = L"\"" + installer + L"\" /S";
  std::vector<WCHAR> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  ASSERT_TRUE(CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 99);
  DWORD exitCode = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(ended);
  EXPECT_EQ(DWORD(InstallCompleted), exitCode);
  EXPECT_EQ(ReadWholeFile(folder.Path("good.txt")), ReadWholeFile(target + "\\good.txt"));
  EXPECT_EQ(ReadWholeFile(folder.Path("bad.txt")), ReadWholeFile(target + "\\bad.txt"));
  DeleteFileW(installer.c_str());
  RemoveDirectoryW(place.c_str());
}


// An installer holding setup.dat with the given text and the named files.
std::string ScriptInstaller(const ScratchFolder& folder, const std::string& name, const std::string& text,
                            const std::vector<std::string>& files) {
  std::string installer = folder.Path(name);
  EXPECT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), installer.c_str(), FALSE));
  std::string script = folder.Path("setup.dat");
  WriteWholeFile(script, TextBytes(text.c_str()));
  InstallArchive archive;
  archive.Open(installer.c_str(), true);
  EXPECT_TRUE(archive.AddFile(script.c_str()));
  for (const std::string& file : files) EXPECT_TRUE(archive.AddFile(file.c_str()));
  EXPECT_TRUE(archive.Close());
  DeleteFileA(script.c_str());
  return installer;
}

std::string SystemFolderPath() {
  char path[MAX_PATH];
  GetSystemDirectoryA(path, sizeof path);
  return std::string(path) + "\\";
}

std::string UninstallValue(const std::string& project, const char* name) {
  HKEY key = nullptr;
  std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + project;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char value[1024] = "";
  DWORD size = sizeof value - 1;
  LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

// Any project name installs its files. A name that would be the Uninstall
// key itself or reach outside it or the system folder writes no record and
// says so (log and exit code 7); a name with characters a file name cannot
// hold is recorded under its own key, with its files named without them,
// and uninstalls.
TEST(InstallProcess, EveryProjectNameInstallsAndOnlyASafeOneIsRecorded) {
  ScratchFolder folder;
  std::string tool = folder.Path("tool.txt");
  WriteWholeFile(tool, TextBytes("a file"));
  std::string unique = std::to_string(GetCurrentProcessId());
  struct Case {
    std::string header;   // what stands before the rest of the script
    std::string project;  // the key's name, "" when no record is written
  } cases[] = {
      {"", ""},  // no [Project Name] at all
      {"[Project Name]\r\n\r\n", ""},
      {"\xEF\xBB\xBF[Project Name]\r\nBom Name\r\n", ""},
      {"[Project Name]\r\nx\\..\\..\\evil" + unique + "\r\n", ""},
      {"[Project Name]\r\nx..y" + unique + "\r\n", ""},
      {"[Project Name]\r\n" + std::string(256, 'n') + "\r\n", ""},
      {"[Project Name]\r\nFoo: Deluxe " + unique + "\r\n", "Foo: Deluxe " + unique},
      {"[Project Name]\r\nFoo/Bar? " + unique + "\r\n", "Foo/Bar? " + unique},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.substr(0, 60));
    std::string destination = folder.Path("dest");
    std::string text = c.header + "[Install To]\r\n" + destination +
                       "\r\n[CopyFile]\r\ntool.txt\r\n<Destination>\\tool.txt\r\n";
    std::string installer = ScriptInstaller(folder, "setup.exe", text, {tool, BuiltProgram("TarvoUninstall.exe")});
    std::string log = folder.Path("names.log");
    ProcessResult run = RunProgram(Quoted(installer) + " <Unattended> <Log>" + Quoted(log), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(FileExists(destination + "\\tool.txt"));
    if (c.project.empty()) {
      EXPECT_EQ(static_cast<DWORD>(InstallCompletedWithoutRecord), run.exitCode);
      EXPECT_NE(std::string::npos, FileText(log).find("no uninstall entry was written")) << FileText(log);
      EXPECT_FALSE(FileExists(SystemFolderPath() + "TarvoUninstall-.dat"));
      EXPECT_FALSE(FileExists(SystemFolderPath() + "..\\evil" + unique + ".dat"));
      EXPECT_EQ("<no value>", UninstallValue("", "DisplayName"));
      EXPECT_EQ("<no key>", UninstallValue("Bom Name", "DisplayName"));
    } else {
      EXPECT_EQ(static_cast<DWORD>(InstallCompleted), run.exitCode) << FileText(log);
      EXPECT_EQ(c.project, UninstallValue(c.project, "DisplayName"));
      std::string quiet = UninstallValue(c.project, "QuietUninstallString");
      std::string copy = quiet.substr(quiet.find("<uninstall>") + 11);
      copy.erase(copy.find(" <Silent>"));
      EXPECT_TRUE(FileExists(copy)) << copy;
      // The uninstaller, as the list of programs starts it, removes it all.
      ProcessResult removal = RunProgram(quiet, folder);
      ASSERT_TRUE(removal.finished);
      EXPECT_EQ(0u, removal.exitCode);
      EXPECT_FALSE(FileExists(destination + "\\tool.txt"));
      EXPECT_FALSE(FileExists(copy)) << copy;
      EXPECT_EQ("<no key>", UninstallValue(c.project, "DisplayName"));
    }
    DeleteFileA((destination + "\\tool.txt").c_str());
    RemoveDirectoryA(destination.c_str());
  }
}

// Installers made before the check table and before the entry check still
// install; and mutants of an installer's archive part never install wrong
// bytes with a successful exit code: each installs right or fails. One
// entry has a 95-character name, too long for a check behind it.
struct InstallMutants : public ::testing::Test {
  void SetUp() override {
    destination = folder.Path("installed");
    noise = folder.Path("noise.bin");
    text = folder.Path("text.txt");
    longName = std::string(91, 'l') + ".bin";
    lengthy = folder.Path(longName);
    WriteWholeFile(noise, PatternBytes(20000, 14, true));
    WriteWholeFile(text, PatternBytes(30000, 15, false));
    WriteWholeFile(lengthy, PatternBytes(6000, 16, false));
    std::string script = "[Project Name]\r\nMutants\r\n[Install To]\r\n" + destination +
                         "\r\n[CopyFile]\r\nnoise.bin\r\n<Destination>\\noise.bin\r\n"
                         "[CopyFile]\r\ntext.txt\r\n<Destination>\\text.txt\r\n"
                         "[CopyFile]\r\n" + longName + "\r\n<Destination>\\long.bin\r\n";
    good = ReadWholeFile(ScriptInstaller(folder, "good.exe", script, {noise, text, lengthy}));
    stubSize = ReadWholeFile(BuiltProgram("TarvoSetup.exe")).size();
  }
  // Installs silently; true when it exited as completed with every file right.
  bool InstallsRight(const Bytes& installer, DWORD& exitCode) {
    RemoveTree(destination);
    std::string path = folder.Path("mutant.exe");
    WriteWholeFile(path, installer);
    ProcessResult run = RunProgram(Quoted(path) + " <Silent>", folder);
    exitCode = run.finished ? run.exitCode : 99;
    return ReadWholeFile(destination + "\\noise.bin") == ReadWholeFile(noise) &&
           ReadWholeFile(destination + "\\text.txt") == ReadWholeFile(text) &&
           ReadWholeFile(destination + "\\long.bin") == ReadWholeFile(lengthy);
  }
  // The index of the record named name.
  uint32_t RecordNamed(const Bytes& file, const char* name) {
    ArchiveTrailer trailer = TrailerOf(file);
    for (uint32_t i = 0; i < trailer.entryCount; ++i) {
      if (strcmp(RecordOf(file, trailer.directoryOffset, i).name, name) == 0) return i;
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }
  ScratchFolder folder;
  std::string destination, noise, text, longName, lengthy;
  Bytes good;
  size_t stubSize = 0;
};

// +1 at one stored byte of the entry, -1 at the next: the byte sum stays.
void KeepSumChange(Bytes& file, const ArchiveEntry& entry) {
  for (uint32_t at = entry.offset + entry.storedSize / 2; at + 1 < entry.offset + entry.storedSize; ++at) {
    if (file[at] < 255 && file[at + 1] > 0) {
      ++file[at];
      --file[at + 1];
      return;
    }
  }
}

// The layout of the last stubs' archives (no check table, a "CRC1" tail
// behind short names), of the ones before (zeros), and of writers that left
// other bytes behind the names (behind setup.dat's too): all install.
TEST_F(InstallMutants, OlderLayoutsInstallAsBefore) {
  enum Spare { tails, zeros, leftovers };
  for (Spare spare : {tails, zeros, leftovers}) {
    SCOPED_TRACE(spare);
    Bytes old = WithoutCheckTable(good);
    ArchiveTrailer trailer = TrailerOf(old);
    for (uint32_t i = 0; spare != tails && i < trailer.entryCount; ++i) {
      ArchiveEntry record = RecordOf(old, trailer.directoryOffset, i);
      size_t length = strlen(record.name);
      memset(record.name + length + 1, spare == zeros ? 0 : 'x', sizeof record.name - length - 1);
      PutRecord(old, trailer.directoryOffset, i, record);
    }
    DWORD exitCode = 0;
    EXPECT_TRUE(InstallsRight(old, exitCode));
    EXPECT_EQ(static_cast<DWORD>(InstallCompleted), exitCode);
  }
}

// Changes that neither the byte sums nor the records' own tails can see;
// with the check table each is refused as a damaged install.
// Two entries of one name, the later one damaged: the copy fails with the
// damaged-entry message and exit 4; the earlier entry (an older version) is
// not installed in its place.
TEST(InstallProcess, ADamagedLaterEntryOfANameIsRefusedBeforeTheFirstFile) {
  ScratchFolder folder;
  CreateDirectoryA(folder.Path("v1").c_str(), nullptr);
  CreateDirectoryA(folder.Path("v2").c_str(), nullptr);
  std::string v1 = folder.Path("v1\\small.txt");
  std::string v2 = folder.Path("v2\\small.txt");
  WriteWholeFile(v1, PatternBytes(3000, 21, false));
  WriteWholeFile(v2, PatternBytes(3000, 22, false));
  std::string destination = folder.Path("installed");
  std::string script = "[Project Name]\r\nTwo Versions\r\n[Install To]\r\n" + destination +
                       "\r\n[CopyFile]\r\nsmall.txt\r\n<Destination>\\small.txt\r\n";
  Bytes installer = ReadWholeFile(ScriptInstaller(folder, "setup.exe", script, {v1, v2}));
  ArchiveTrailer trailer = TrailerOf(installer);
  ArchiveEntry later = RecordOf(installer, trailer.directoryOffset, trailer.entryCount - 1);
  ASSERT_STREQ("small.txt", later.name);
  installer[later.offset + later.storedSize / 2] ^= 0x01;
  std::string path = folder.Path("damaged.exe");
  WriteWholeFile(path, installer);
  ProcessResult run = RunProgram(Quoted(path) + " <Silent>", folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(static_cast<DWORD>(InstallCorrupted), run.exitCode);
  ASSERT_EQ(1u, run.boxes.size());
  EXPECT_NE(std::string::npos, run.boxes[0].find("appears to be corrupted")) << run.boxes[0];
  EXPECT_FALSE(FileExists(destination));
}

TEST_F(InstallMutants, ChangesTheRecordsCannotSeeAreRefused) {
  ArchiveTrailer trailer = TrailerOf(good);
  uint32_t longIndex = RecordNamed(good, longName.c_str());
  uint32_t textIndex = RecordNamed(good, "text.txt");
  struct Case {
    const char* what;
    void (*change)(Bytes& file, uint32_t directory, uint32_t longIndex, uint32_t textIndex);
  } cases[] = {
      {"a sum-kept change in the 95-character entry",
       [](Bytes& f, uint32_t d, uint32_t l, uint32_t) { KeepSumChange(f, RecordOf(f, d, l)); }},
      {"the 95-character record takes another's offset, size and sum",
       [](Bytes& f, uint32_t d, uint32_t l, uint32_t t) {
         memcpy(&f[d + 112 * l + 100], &f[d + 112 * t + 100], 12);
       }},
      {"a short name's tail zeroed and a sum-kept change",
       [](Bytes& f, uint32_t d, uint32_t, uint32_t t) {
         memset(&f[d + 112 * t + entryCheckMarkOffset], 0, 8);
         KeepSumChange(f, RecordOf(f, d, t));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes mutant = good;
    c.change(mutant, trailer.directoryOffset, longIndex, textIndex);
    ASSERT_NE(good, mutant);
    DWORD exitCode = 0;
    EXPECT_FALSE(InstallsRight(mutant, exitCode));
    EXPECT_EQ(static_cast<DWORD>(InstallCorrupted), exitCode);
  }
}

TEST_F(InstallMutants, NoneInstallsWrongBytesWithSuccess) {
  uint32_t seed = 2026;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  ArchiveTrailer trailer = TrailerOf(good);
  int right = 0, refused = 0, wrong = 0;
  for (int m = 0; m < 40; ++m) {
    Bytes mutant = good;
    size_t span = mutant.size() - stubSize;
    size_t at = stubSize + next(static_cast<uint32_t>(span - 1));
    switch (m % 5) {
      case 0: mutant[at] ^= static_cast<unsigned char>(1u << next(8)); break;
      case 1: std::swap(mutant[at], mutant[at + 1]); mutant[at] ^= (mutant[at] == mutant[at + 1]) ? 0x20 : 0; break;
      case 2:  // keep the byte sum of stored bytes
        at = stubSize + next(static_cast<uint32_t>(trailer.directoryOffset - stubSize - 1));
        if (mutant[at] < 255 && mutant[at + 1] > 0) { ++mutant[at]; --mutant[at + 1]; } else { mutant[at] ^= 1; }
        break;
      case 3: mutant.resize(at); break;
      case 4: memset(&mutant[at], 0, std::min<size_t>(16, mutant.size() - at)); break;
    }
    if (mutant == good) continue;
    DWORD exitCode = 0;
    bool installedRight = InstallsRight(mutant, exitCode);
    bool succeeded = exitCode == InstallCompleted || exitCode == InstallRestartNeeded;
    if (succeeded && !installedRight) {
      ++wrong;
      ADD_FAILURE() << "mutant " << m << " at " << at << " installed wrong bytes with exit " << exitCode;
    } else if (succeeded) {
      ++right;
    } else {
      ++refused;
    }
  }
  printf("install mutants: %d refused, %d installed right, %d wrong with success\n", refused, right, wrong);
  EXPECT_EQ(0, wrong);
}

// ---- Destinations no install can use ------------------------------------------

// The script's destinations are judged before anything is written: a device
// name (which Windows opens in every folder, and where a write to AUX or
// COM1 waits for ever) or the installer's own work folder ends an unattended
// run at once with exit code 6 and the reason in the log.
TEST(UnattendedProcess, ImpossibleDestinationsEndTheRunBeforeAnythingIsWritten) {
  ScratchFolder folder;
  std::string tool = folder.Path("tool.txt");
  WriteWholeFile(tool, TextBytes("a file"));
  std::string destination = folder.Path("dest");
  const char* const device = "its script names the device";
  struct Case {
    std::string installTo;
    std::string lines;  // after a [CopyFile] of tool.txt that could be installed
    const char* reason;
  } cases[] = {
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\aux.txt\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\COM1\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\con.txt\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\NUL\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\conin$\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Destination>\\lpt1\\tool.txt\r\n", device},
      {destination, "[RunFile]\r\n<Destination>\\com2.txt\r\n\r\n", device},
      {destination, "[CreateIcon]\r\n<Destination>\\tool.txt\r\n<Start Programs>\\Nul.lnk\r\n\r\n", device},
      {destination, "[CopyFile]\r\ntool.txt\r\n<Source>\\tool.txt\r\n", "into its work folder"},
      {"<Source>", "", "is in the installer's work folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines + c.installTo);
    std::string text = "[Project Name]\r\nImpossible Probe\r\n[Install To]\r\n" + c.installTo +
                       "\r\n[CopyFile]\r\ntool.txt\r\n<Destination>\\first.txt\r\n" + c.lines;
    std::string installer = ScriptInstaller(folder, "setup.exe", text, {tool});
    std::string log = folder.Path("impossible.txt");
    ProcessResult run = RunProgram(Quoted(installer) + " /S <Log>" + Quoted(log), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(DWORD(InstallInvalidSetting), run.exitCode);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(FileExists(destination));
    EXPECT_NE(std::string::npos, FileText(log).find(c.reason)) << FileText(log);
    DeleteFileA(log.c_str());
  }
}

// The folder must leave room for every destination of the script with the
// suffix of the copy written beside it: the longest folder that does
// installs, one character more is refused before anything is written, and
// the message names the limit and the file, not an unexpanded macro.
TEST(UnattendedProcess, AFolderTooLongForTheScriptIsRefusedNamingTheLimit) {
  ScratchFolder folder;
  std::string tool = folder.Path("tool.txt");
  WriteWholeFile(tool, TextBytes("a file"));
  std::string script = "[Project Name]\r\nLong Folder Probe\r\n[Install To]\r\n<Windows>\r\n"
                       "[CopyFile]\r\ntool.txt\r\n<Destination>\\notes\\readme.txt\r\n"
                       "[CreateIcon]\r\n<Destination>\\notes\\readme.txt\r\n<Start Programs>\\Long Folder Probe.lnk\r\n\r\n";
  std::string installer = ScriptInstaller(folder, "setup.exe", script, {tool});
  const size_t limit = MAX_PATH - 1 - longestBesideSuffix;
  std::string base = folder.Path("");
  std::string fits = base + std::string(limit - base.size() - strlen("\\notes\\readme.txt"), 'f');
  std::string log = folder.Path("long.txt");
  ProcessResult run = RunProgram(Quoted(installer) + " /S <Log>" + Quoted(log) + " /D=" + fits, folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallCompleted), run.exitCode) << FileText(log);
  EXPECT_TRUE(FileExists(fits + "\\notes\\readme.txt"));
  RemoveTree(fits);
  char programs[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
  std::string shortcut = std::string(programs) + "\\Long Folder Probe.lnk";
  EXPECT_TRUE(FileExists(shortcut));
  DeleteFileA(shortcut.c_str());

  std::string tooLong = fits + "g";
  run = RunProgram(Quoted(installer) + " /S <Log>" + Quoted(log) + " /D=" + tooLong, folder);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(DWORD(InstallInvalidSetting), run.exitCode);
  EXPECT_FALSE(FileExists(tooLong));
  std::string text = FileText(log);
  EXPECT_NE(std::string::npos, text.find("is too long for this product")) << text;
  EXPECT_NE(std::string::npos, text.find("'notes\\readme.txt' would be longer than " + std::to_string(limit) + " characters"))
      << text;
  EXPECT_EQ(std::string::npos, text.find("<Destination>")) << text;
  EXPECT_FALSE(FileExists(shortcut));
}

}  // namespace
