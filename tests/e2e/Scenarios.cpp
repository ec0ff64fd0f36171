// End-to-end scenarios: each builds a small finished installer with the real
// TarvoSetup.exe (pack mode), runs it as a separate process and goes through
// its pages like a person, then checks what the install left on the machine.
//
//   tarvo_e2e_driver SCENARIO SCENARIO_DIR\ TARVOSETUP.EXE UNINSTALLER.EXE HOLD.EXE
#include <shlobj.h>
#include <stdio.h>
#include <tlhelp32.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Driver.h"
#include "engine/FileInstall.h"
#include "format/InstallExitCode.h"

namespace {

// Ids of the installer's pages (kept in step with ui/resource.h).
const int idMain = IDOK;
const int idCancel = IDCANCEL;
const int idHeading = 1008;
const int idFreeSpace = 1010;
const int idFolder = 1012;
const int idTermsText = 1003;
const int idActionLine = 1011;
const int idProgressBar = 1000;
const int idBanner = 1009;
const int idLaunchNow = 1013;

// Filled once by main from the command line before the chosen scenario runs; the scenarios and
// their helpers only read it.
struct Paths {
  std::string directory;  // scenario folder, trailing backslash
  std::string setupExe;   // the product's TarvoSetup.exe
  std::string uninstaller;
  std::string hold;       // helper that waits for a release file
};
Paths paths;
// Counts failed CHECKs. A failed CHECK lets the scenario go on, so one run can report several
// problems; main turns a count above 0 into exit code 1.
int failures = 0;

// The do/while (0) makes the macro a single statement, so it can stand after an if without braces,
// as in BadFolders. The message arguments are evaluated only on failure, which means that a
// Driver::Text among them reads the control a second time and may print a newer text than the one
// compared.
#define CHECK(condition, ...)                                   \
  do {                                                          \
    if (!(condition)) {                                         \
      fprintf(stderr, "FAILED %s:%d: ", __FILE__, __LINE__);    \
      fprintf(stderr, __VA_ARGS__);                             \
      fprintf(stderr, "\n");                                    \
      failures++;                                               \
    }                                                           \
  } while (0)

// A window the scenario cannot go on without.
#define REQUIRE_WINDOW(window)                                      \
  do {                                                              \
    if (!(window)) {                                                \
      fprintf(stderr, "FAILED %s:%d: " #window "\n", __FILE__, __LINE__); \
      return false;                                                 \
    }                                                               \
  } while (0)

// Ends each line with CR LF, the last one included. FindWorkDirectory relies on this: it looks for
// the project name with a line end on both sides, as in "[Project Name]\r\nE2E Back\r\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Ends in a backslash so that a project name can be appended directly to give the key of that
// project.
const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Describes one installer for BuildInstaller. The defaults give a normal one with a script, the
// uninstaller and no terms; a scenario changes only what it is about. With withScript false, the
// project, folder and body fields do not reach the archive.
struct Installer {
  std::string project;
  std::string folder;            // default install folder, written to [Install To]
  std::vector<std::string> body; // script lines after the header
  bool terms = false;
  std::string termsText;
  bool withScript = true;
  bool withUninstaller = true;
  std::string exeName = "setup.exe";
};

// What an earlier run of the scenario left: its folder, uninstall record and
// registry entry.
void ForgetInstall(const std::string& project, const std::string& folder) {
  // Results are ignored here and below, because on a first run there is nothing to remove. The
  // clearing matters: a record left by an earlier run would make the ready page propose the old
  // folder, as Reinstall shows, and could satisfy a later CheckRecord without a new install.
  // Callers pass the folder with a trailing backslash.
  RemoveTree(folder);
  std::string key = std::string(uninstallKey) + project;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  DeleteFileA((SystemFolder() + "TarvoUninstall-" + project + ".dat").c_str());
  DeleteFileA((SystemFolder() + "TarvoUninstall-" + project + ".bmp").c_str());
}

// Runs a command line to its end. True means that the process ended within the time limit; its
// exit code is not read. False covers both a process that did not start and one that was stopped
// for taking too long.
bool RunAndWait(const std::string& commandLine, DWORD timeoutMs) {
  // CreateProcessA needs a modifiable buffer, as in Driver::Start, hence the copy with its own
  // terminator.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  bool ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
  // A process that has run out of time is ended before its handles are closed, so that it does not
  // go on writing files while the scenario continues.
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return ended;
}

// Adds one file to target by running TarvoSetup.exe in pack mode, for example with the arguments
// <packthis>"...\file1.txt" <packto>"...\setup.exe". The quotes after each switch keep paths with
// spaces together.
bool Pack(const std::string& file, const std::string& target) {
  return RunAndWait("\"" + paths.setupExe + "\" <packthis>\"" + file + "\" <packto>\"" + target +
                        "\"",
                    30000);
}

// Writes the control files and the payload, and packs them into a copy of
// TarvoSetup.exe in the scenario folder.
bool BuildInstaller(const Installer& installer,
                    const std::vector<std::pair<std::string, std::string>>& payload = {}) {
  // Each installer name gets its own folder for the files to pack, such as pack-setup.exe.
  // CreateDirectoryA fails when the folder is there from an earlier run, which is fine, so its
  // result is not looked at.
  std::string packDirectory = paths.directory + "pack-" + installer.exeName + "\\";
  CreateDirectoryA(packDirectory.c_str(), nullptr);
  std::string target = paths.directory + installer.exeName;
  // FALSE lets the copy replace an existing file. Each build thus begins with a fresh copy of
  // TarvoSetup.exe instead of adding to an installer that was packed before.
  if (!CopyFileA(paths.setupExe.c_str(), target.c_str(), FALSE)) return false;
  std::vector<std::string> files;
  if (installer.withScript) {
    // The empty strings become blank lines that separate the sections of the script. The body
    // follows the header, so it has to begin with a section name of its own.
    std::vector<std::string> script = {"[Project Name]", installer.project, "",
                                       "[Install To]",   installer.folder,  ""};
    script.insert(script.end(), installer.body.begin(), installer.body.end());
    if (!WriteWholeFile(packDirectory + "setup.dat", Lines(script))) return false;
    files.push_back(packDirectory + "setup.dat");
  }
  if (installer.terms) {
    if (!WriteWholeFile(packDirectory + "setup.lic", installer.termsText)) return false;
    files.push_back(packDirectory + "setup.lic");
  }
  // The banner is optional and comes from the scenario folder itself, not from the pack folder. An
  // installer is built without it when the file is not there.
  if (FileExists(paths.directory + "setup.bmp")) files.push_back(paths.directory + "setup.bmp");
  // Payload names are used both as file names in the pack folder and as the names packed. They
  // should match the names that the script's [CopyFile] entries ask for, unless a missing entry is
  // the point of the scenario, as in DamagedEntry.
  for (const auto& entry : payload) {
    if (!WriteWholeFile(packDirectory + entry.first, entry.second)) return false;
    files.push_back(packDirectory + entry.first);
  }
  if (installer.withUninstaller) {
    // Whatever the uninstaller given on the command line is called, it is packed as
    // TarvoUninstall.exe, the name under which CheckRecord later looks for it in the system
    // folder.
    if (!CopyFileA(paths.uninstaller.c_str(), (packDirectory + "TarvoUninstall.exe").c_str(), FALSE))
      return false;
    files.push_back(packDirectory + "TarvoUninstall.exe");
  }
  // The files go in one at a time and in the order collected, the script first when there is one.
  // All runs change the same target, so each has to end before the next begins; Pack waits for
  // that, and the first failure ends the build.
  for (const std::string& file : files)
    if (!Pack(file, target)) return false;
  return true;
}

std::string RecordPath(const std::string& project) {
  return SystemFolder() + "TarvoUninstall-" + project + ".dat";
}

// Checks the traces an install leaves for its later removal. With expected false, both the
// registry key and the script copy have to be absent, and folder is not used. With expected true,
// it compares the three registry values, the script copy and the uninstaller in the system folder.
void CheckRecord(const std::string& project, const std::string& folder, bool expected) {
  std::string key = std::string(uninstallKey) + project;
  bool haveName = false;
  std::string name = RegistryText(key.c_str(), "DisplayName", &haveName);
  if (!expected) {
    CHECK(!RegistryKeyExists(key.c_str()), "no uninstall key expected for %s", project.c_str());
    CHECK(!FileExists(RecordPath(project)), "no script copy expected for %s", project.c_str());
    return;
  }
  // haveName keeps a missing value apart from an empty one, since RegistryText returns empty text
  // for both.
  CHECK(haveName && name == project, "DisplayName is \"%s\"", name.c_str());
  std::string installTo = RegistryText(key.c_str(), "InstallTo");
  // Paths are compared without regard to case, as Windows treats them.
  CHECK(lstrcmpiA(installTo.c_str(), folder.c_str()) == 0, "InstallTo is \"%s\", not \"%s\"",
        installTo.c_str(), folder.c_str());
  std::string command = RegistryText(key.c_str(), "UninstallString");
  // Only this part of the command is required, so the test does not depend on how the
  // uninstaller's own path is written in front. For project "E2E Finish" the part is <uninstall>
  // followed by the system folder and TarvoUninstall-E2E Finish.dat.
  CHECK(command.find("<uninstall>" + RecordPath(project)) != std::string::npos,
        "UninstallString is \"%s\"", command.c_str());
  CHECK(FileExists(RecordPath(project)), "script copy %s missing", RecordPath(project).c_str());
  CHECK(ReadWholeFile(SystemFolder() + "TarvoUninstall.exe") == ReadWholeFile(paths.uninstaller),
        "the system folder's uninstaller is not the one packed");
}

std::string ProjectCaption(const std::string& project) { return project + " Installation"; }

// Starts setup.exe and waits for its ready page; null when either fails.
HWND StartAtReadyPage(Driver& driver, const std::string& project) {
  if (!driver.Start("setup.exe", "")) {
    fprintf(stderr, "setup.exe did not start\n");
    return nullptr;
  }
  // The ready page and the terms page have the same caption. The folder field, which is looked for
  // here, tells the ready page from the terms page, just as idTermsText does the reverse in
  // WaitForTermsPage.
  return driver.WaitForDialog(ProjectCaption(project).c_str(), idFolder);
}

HWND WaitForTermsPage(Driver& driver, const std::string& project) {
  return driver.WaitForDialog(ProjectCaption(project).c_str(), idTermsText);
}

// This page has a caption of its own, "Installing " and the project, so it is not mistaken for the
// pages before it. It is found as soon as it is visible, whether the install is still running or
// over.
HWND WaitForProgressPage(Driver& driver, const std::string& project) {
  return driver.WaitForDialog(("Installing " + project).c_str(), idProgressBar);
}

// A message box of the installer (caption "Installer", static text 0xFFFF).
HWND WaitForMessageBox(Driver& driver) { return driver.WaitForDialog("Installer", 0xFFFF); }

// The progress page of project; waits for its finished state.
HWND WaitForFinishedPage(Driver& driver, const std::string& project) {
  // The caption of the idCancel button is the sign that the work is over: it changes from "Cancel"
  // to "Finish". This also holds for an install that ended incomplete, so callers check the action
  // line, the bar or the exit code to learn how it went.
  HWND page = WaitForProgressPage(driver, project);
  if (!page) return nullptr;
  if (!driver.WaitForText(page, idCancel, "Finish")) return nullptr;
  return page;
}

// Builds the script lines after the header: an [Action] section with its text, then one [CopyFile]
// section for each file. With files = 2 the names are file1.txt and file2.txt, each copied to
// <Destination> under the same name. The closing blank line lets a scenario append further
// sections directly.
std::vector<std::string> CopyBody(const std::string& action, int files) {
  std::vector<std::string> body = {"[Action]", action, ""};
  for (int i = 1; i <= files; i++) {
    body.push_back("[CopyFile]");
    body.push_back("file" + std::to_string(i) + ".txt");
    body.push_back("<Destination>\\file" + std::to_string(i) + ".txt");
    body.push_back("");
  }
  return body;
}

// An installer of project whose script copies file1.txt .. file<files>.txt
// into folder.
Installer CopyInstaller(const std::string& project, const std::string& folder, int files) {
  Installer installer;
  installer.project = project;
  installer.folder = folder;
  installer.body = CopyBody("Installing " + project, files);
  return installer;
}

// Gives file1.txt and so on the contents "payload 1\r\n" and so on, with the names CopyBody uses.
// The number differs per file, so a check of the contents also notices files that were mixed up. A
// count lower than the script's leaves entries missing on purpose.
std::vector<std::pair<std::string, std::string>> Payload(int files) {
  std::vector<std::pair<std::string, std::string>> payload;
  for (int i = 1; i <= files; i++)
    payload.push_back({"file" + std::to_string(i) + ".txt", "payload " + std::to_string(i) + "\r\n"});
  return payload;
}

// The marker program as "[LaunchWhenDone]" names it: it writes marker and
// keeps running until marker.release exists.
std::vector<std::string> LaunchWhenDone(const std::string& marker) {
  return {"[LaunchWhenDone]", paths.hold, "mark " + marker, ""};
}

// How many markers that the installer process parent started still run (a
// marker runs until it is released, so no launch is missed). Wine's desktop
// process, started by a first window, is a child too and is not counted.
int ChildCount(DWORD parent) {
  std::string markerName = paths.hold.substr(paths.hold.find_last_of('\\') + 1);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    count += entry.th32ParentProcessID == parent && lstrcmpiA(entry.szExeFile, markerName.c_str()) == 0;
  CloseHandle(snapshot);
  return count;
}

// Bounded polls (at most 20 s).
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 400 && !FileExists(path); ++i) Sleep(50);
  return FileExists(path);
}

// ---- scenarios -------------------------------------------------------------

// Terms page, then install; the three pages are photographed.
bool TermsThenInstall() {
  Installer installer = CopyInstaller("E2E Terms", "<Program Files>\\E2E Terms", 3);
  installer.terms = true;
  installer.termsText = "Terms of the end-to-end test.\r\nSecond line.\r\n";
  // Typed into the page in place of the proposed folder. The script keeps "<Program Files>\\E2E
  // Terms", so the same run can check both that the placeholder is resolved and that a typed
  // folder is used.
  std::string folder = "C:\\e2e\\terms";
  char programFiles[MAX_PATH];
  SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
  // Both possible targets are cleared, the typed one and the proposed one. Without this the ready
  // page could propose the folder of an earlier run, and the comparison with the Program Files
  // folder would fail.
  ForgetInstall(installer.project, folder + "\\");
  ForgetInstall(installer.project, std::string(programFiles) + "\\E2E Terms\\");
  if (!BuildInstaller(installer, Payload(3))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  // With terms to show, the main button leads on to another page and reads "Next >>"; without them
  // it reads "Install >>", as CancelOnReadyPage checks.
  CHECK(Driver::Text(ready, idMain) == "Next >>", "main button \"%s\"",
        Driver::Text(ready, idMain).c_str());
  CHECK(Driver::Text(ready, idHeading) == "Ready To Install E2E Terms", "heading \"%s\"",
        Driver::Text(ready, idHeading).c_str());
  std::string proposed = Driver::Text(ready, idFolder);
  CHECK(lstrcmpiA(proposed.c_str(), (std::string(programFiles) + "\\E2E Terms").c_str()) == 0,
        "proposed folder \"%s\"", proposed.c_str());
  std::string freeSpace = Driver::Text(ready, idFreeSpace);
  // "MB Free Disk Space" has 18 characters and has to stand at the end of the line with something
  // before it. For "512 MB Free Disk Space", 22 characters long, find gives 4, which is 22 - 18.
  // The size test comes first because size() - 18 would wrap round for a shorter text.
  CHECK(freeSpace.size() > 18 && freeSpace.find("MB Free Disk Space") == freeSpace.size() - 18,
        "free space line \"%s\"", freeSpace.c_str());
  // Taken before the folder is replaced, so that the picture shows the page as it first appears.
  CHECK(driver.Shot(ready, "ready"), "shot of the ready page");
  Driver::SetText(ready, idFolder, folder.c_str());
  Driver::Press(ready, idMain);

  HWND terms = WaitForTermsPage(driver, installer.project);
  REQUIRE_WINDOW(terms);
  CHECK(Driver::Text(terms, idTermsText) == installer.termsText, "terms text \"%s\"",
        Driver::Text(terms, idTermsText).c_str());
  // The ready page stays open behind the terms page, so its handle remains valid. That it is
  // disabled shows that the terms page is modal to it.
  CHECK(!IsWindowEnabled(ready), "the ready page is disabled while the terms page is open");
  CHECK(driver.Shot(terms, "terms"), "shot of the terms page");
  Driver::Press(terms, idMain);

  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(Driver::Text(progress, idActionLine) == "Finished Installation", "action line \"%s\"",
        Driver::Text(progress, idActionLine).c_str());
  // PBM_GETPOS passes no pointers and gives the position as its result, so a plain SendMessageA
  // works on the other process's control.
  CHECK(SendMessageA(GetDlgItem(progress, idProgressBar), PBM_GETPOS, 0, 0) == 100, "bar not full");
  CHECK(driver.Shot(progress, "progress-finished"), "shot of the progress page");
  Driver::Press(progress, idCancel);
  // The installer has to have ended before the files are read, so that the checks below see its
  // final state.
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  for (int i = 1; i <= 3; i++)
    CHECK(ReadWholeFile(folder + "\\file" + std::to_string(i) + ".txt") ==
              "payload " + std::to_string(i) + "\r\n",
          "file%d.txt not installed", i);
  CheckRecord(installer.project, folder, true);
  return true;
}

// "<< Back" returns to the ready page with the folder as typed; then install.
bool BackThenInstall() {
  // The default folder and the typed one differ, which lets the last checks tell whether the
  // install followed the text in the field or fell back to the script.
  Installer installer = CopyInstaller("E2E Back", "C:\\e2e\\back-default", 1);
  installer.terms = true;
  installer.termsText = "Back and forth.\r\n";
  std::string folder = "C:\\e2e\\back-typed";
  // Clearing both folders also keeps the later checks honest: an old file1.txt in either place
  // would change their outcome.
  ForgetInstall(installer.project, folder + "\\");
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::SetText(ready, idFolder, folder.c_str());
  Driver::Press(ready, idMain);
  HWND terms = WaitForTermsPage(driver, installer.project);
  REQUIRE_WINDOW(terms);
  CHECK(driver.Shot(terms, "terms"), "shot of the terms page");
  // On the terms page idCancel is the "<< Back" button.
  Driver::Press(terms, idCancel);
  // The page is closed in reaction to a posted press, so its end has to be awaited before the
  // ready page can be examined.
  CHECK(driver.WaitGone(terms), "the terms page stays after << Back");
  CHECK(IsWindowEnabled(ready), "the ready page is enabled again");
  CHECK(Driver::Text(ready, idFolder) == folder, "folder after << Back \"%s\"",
        Driver::Text(ready, idFolder).c_str());
  CHECK(!FileExists(folder + "\\file1.txt"), "nothing is installed before the go-ahead");
  CHECK(driver.Shot(ready, "ready-after-back"), "shot of the ready page after << Back");
  Driver::Press(ready, idMain);
  // The first terms page is gone and its handle with it. The second press opens a new page, which
  // has to be looked up again.
  terms = WaitForTermsPage(driver, installer.project);
  REQUIRE_WINDOW(terms);
  Driver::Press(terms, idMain);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(driver.Shot(progress, "progress-finished"), "shot of the progress page");
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  // These two checks belong together: the file has to be in the typed folder and must not be in
  // the default one.
  CHECK(FileExists(folder + "\\file1.txt"), "file1.txt not installed in the typed folder");
  CHECK(!FileExists(installer.folder + "\\file1.txt"), "installed in the default folder");
  CheckRecord(installer.project, folder, true);
  return true;
}

// Cancel on the ready page: nothing installed, work directory removed.
bool CancelOnReadyPage() {
  Installer installer = CopyInstaller("E2E Cancel Ready", "C:\\e2e\\cancel-ready", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  // An installer without terms goes straight from this page to the install, and the button says
  // so.
  CHECK(Driver::Text(ready, idMain) == "Install >>", "main button without terms \"%s\"",
        Driver::Text(ready, idMain).c_str());
  // The work directory is looked up while the page is open, because after the exit a search could
  // no longer tell a removed directory from one that was never there. The path is kept and tested
  // again below.
  std::string workDirectory = FindWorkDirectory(installer.project);
  CHECK(!workDirectory.empty(), "work directory not found while the ready page is open");
  CHECK(driver.Shot(ready, "ready"), "shot of the ready page");
  Driver::Press(ready, idCancel);
  // Declining has an exit code of its own, so a caller can tell it from a completed install, which
  // ends with 0.
  CHECK(driver.WaitForExit(20000) == InstallDeclined, "installer did not end with %d (declined)",
        InstallDeclined);
  CHECK(!FileExists(installer.folder + "\\file1.txt"), "a file was installed after Cancel");
  // An empty path means that the search above failed. That has already been reported, so it is not
  // counted a second time here.
  CHECK(workDirectory.empty() || !FileExists(workDirectory), "work directory %s left behind",
        workDirectory.c_str());
  CheckRecord(installer.project, installer.folder, false);
  return true;
}

// An empty folder is refused with a message; the page stays and installs
// once a folder is given.
bool EmptyFolder() {
  // The script holds a valid default, so the refusal below can only come from the field that the
  // scenario empties.
  Installer installer = CopyInstaller("E2E Empty Folder", "C:\\e2e\\empty-default", 1);
  std::string folder = "C:\\e2e\\empty-chosen";
  ForgetInstall(installer.project, folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::SetText(ready, idFolder, "");
  CHECK(driver.Shot(ready, "ready-empty-folder"), "shot of the ready page");
  Driver::Press(ready, idMain);
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  CHECK(Driver::MessageText(box) == "Please set a valid install location.", "message \"%s\"",
        Driver::MessageText(box).c_str());
  // The owner shows that the box was opened over the ready page and not as a free window, which
  // could end up behind it.
  CHECK(GetWindow(box, GW_OWNER) == ready, "the message belongs to the ready page");
  CHECK(driver.Shot(box, "empty-folder-message"), "shot of the message");
  Driver::Press(box, IDOK);
  CHECK(driver.WaitGone(box), "message stays");
  // The refusal must leave the same page open. The same handle is used below to type a folder and
  // press the button again.
  CHECK(IsWindow(ready), "the ready page closed after the message");
  Driver::SetText(ready, idFolder, folder.c_str());
  Driver::Press(ready, idMain);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  CHECK(FileExists(folder + "\\file1.txt"), "file1.txt not installed");
  return true;
}

// Cancel while the install runs: No goes on, Yes stops; no uninstall record.
bool CancelDuringInstall() {
  Installer installer = CopyInstaller("E2E Cancel Install", "C:\\e2e\\cancel-install", 1);
  std::string release = paths.directory + "release.flag";
  DeleteFileA(release.c_str());
  installer.body.insert(installer.body.end(),
                        {"[RunAndWaitFile]", paths.hold, release, "", "[CopyFile]", "file2.txt",
                         "<Destination>\\file2.txt", ""});
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(2))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND progress = WaitForProgressPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(driver.WaitForText(progress, idActionLine, "Installing E2E Cancel Install, File 1 of 2"),
        "action line while the first file is copied");
  CHECK(SendMessageA(GetDlgItem(progress, idProgressBar), PBM_GETPOS, 0, 0) == 50, "bar at 50");
  CHECK(driver.Shot(progress, "progress-installing"), "shot of the running install");
  CHECK(SendDlgItemMessageA(progress, idBanner, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0,
        "no banner on the progress page");

  // The close box asks the same question as Cancel while the install runs.
  PostMessageA(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  CHECK(Driver::MessageText(question) == "Cancel Installation?", "close box: question \"%s\"",
        Driver::MessageText(question).c_str());
  Driver::Press(question, IDNO);
  CHECK(driver.WaitGone(question), "question stays after No");
  CHECK(driver.StaysOpen(progress), "the progress page closed after No to the close box");

  Driver::Press(progress, idCancel);
  question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  CHECK(Driver::MessageText(question) == "Cancel Installation?", "question \"%s\"",
        Driver::MessageText(question).c_str());
  CHECK(driver.Shot(question, "cancel-question"), "shot of the question");
  Driver::Press(question, IDNO);
  CHECK(driver.WaitGone(question), "question stays after No");
  CHECK(driver.StaysOpen(progress), "the progress page closed after No");
  CHECK(Driver::Text(progress, idCancel) == "Cancel", "button reads \"%s\" after No",
        Driver::Text(progress, idCancel).c_str());

  Driver::Press(progress, idCancel);
  question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  Driver::Press(question, IDYES);
  CHECK(driver.WaitGone(progress), "the progress page stays after Yes");
  HWND report = WaitForMessageBox(driver);
  REQUIRE_WINDOW(report);
  CHECK(Driver::MessageText(report) == "Installation was cancelled and is incomplete.",
        "report \"%s\"", Driver::MessageText(report).c_str());
  CHECK(driver.Shot(report, "cancelled-report"), "shot of the report");
  // Let the waiting program end so that the worker can see the cancel.
  WriteWholeFile(release, "go");
  Driver::Press(report, IDOK);
  CHECK(driver.WaitForExit(30000) == InstallCancelled, "installer did not end with %d (cancelled)",
        InstallCancelled);
  CHECK(FileExists(installer.folder + "\\file1.txt"), "the first file stays installed");
  CHECK(!FileExists(installer.folder + "\\file2.txt"), "the install went on after the cancel");
  // The record names what was put in place before the cancel, and no more.
  CheckRecord(installer.project, installer.folder, true);
  std::string copy = ReadWholeFile(RecordPath(installer.project));
  CHECK(copy.find("file1.txt") != std::string::npos, "the script copy lacks file1.txt: %s", copy.c_str());
  CHECK(copy.find("file2.txt") == std::string::npos, "the script copy names file2.txt: %s", copy.c_str());
  return true;
}

// Finish after a complete install writes the uninstall record.
bool FinishAfterInstall() {
  // No terms and no typed folder: the shortest way through the pages, so that this scenario is
  // about the record and the moment it is written.
  Installer installer = CopyInstaller("E2E Finish", "C:\\e2e\\finish", 2);
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(2))) return false;

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  CHECK(driver.Shot(ready, "ready"), "shot of the ready page");
  Driver::Press(ready, idMain);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  // Written before the page shows the end, so that no restart can come first.
  CHECK(FileExists(RecordPath(installer.project)), "record not yet written when the page shows the end");
  CHECK(driver.Shot(progress, "progress-finished"), "shot of the progress page");
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  CheckRecord(installer.project, installer.folder, true);
  std::string copy = ReadWholeFile(RecordPath(installer.project));
  // The folder has to stand on the line right after its section name. Looking for the folder alone
  // could also match some other line of the script.
  CHECK(copy.find("[Install To]\r\n" + installer.folder + "\r\n") != std::string::npos,
        "script copy does not hold the chosen folder");
  return true;
}

// Holds a file open without sharing, as a running program would.
class FileInUse {
 public:
  // Writes the file first, because OPEN_EXISTING needs it to be there; its folder has to exist
  // already. Share mode 0 then makes other attempts to open the file fail for as long as the
  // handle is open.
  explicit FileInUse(const std::string& path) {
    WriteWholeFile(path, "old version\r\n");
    handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~FileInUse() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  FileInUse(const FileInUse&) = delete;
  FileInUse& operator=(const FileInUse&) = delete;
  // False when the file could not be opened, in which case nothing is in the installer's way and
  // the restart scenarios would not meet their message.
  bool Held() const { return handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle;
};

// Compared with the box character by character, so the spelling, the blank line and the line ends
// have to stay the same as in the installer. This one is the question asked with pages;
// restartNotice is what a silent install shows instead.
const char restartQuestion[] =
    "Your computer must be restarted inorder to finalize installation.\r\n\r\nRestart Now?";
const char restartNotice[] =
    "Your computer must be restarted inorder to finalize installation.\r\n\r\nAfter Installation "
    "has finished Restart your Computer.";

// A file in use: the restart question, answered No; Finish closes the page.
bool RestartAnsweredNo() {
  Installer installer = CopyInstaller("E2E Restart", "C:\\e2e\\restart", 1);
  // No launch is offered while a restart is still to put files in place.
  for (const std::string& line : LaunchWhenDone(paths.directory + "launched.txt")) installer.body.push_back(line);
  ForgetInstall(installer.project, installer.folder + "\\");
  MakeFolders(installer.folder);
  if (!BuildInstaller(installer, Payload(1))) return false;

  FileInUse inUse(installer.folder + "\\file1.txt");
  CHECK(inUse.Held(), "could not hold the destination open");
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  CHECK(Driver::MessageText(question) == restartQuestion, "question \"%s\"",
        Driver::MessageText(question).c_str());
  CHECK(driver.Shot(question, "restart-question"), "shot of the restart question");
  HWND progress = WaitForProgressPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(Driver::Text(progress, idCancel) == "Finish", "finished state behind the question");
  CHECK(GetWindow(question, GW_OWNER) == progress, "the restart question has no owner but the page");
  // A file replaced at the next start is still a completed install.
  CHECK(Driver::Text(progress, idActionLine) == "Finished Installation", "action line \"%s\"",
        Driver::Text(progress, idActionLine).c_str());
  Driver::Press(question, IDNO);
  CHECK(driver.WaitGone(question), "question stays after No");
  CHECK(driver.StaysOpen(progress), "the page closed itself after No");
  CHECK(driver.Shot(progress, "progress-finished"), "shot of the finished page");
  CHECK(!IsWindowVisible(GetDlgItem(progress, idLaunchNow)), "a launch is offered before the restart");
  DWORD installerId = driver.ProcessId();
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == InstallRestartNeeded, "installer did not end with %d (restart needed)",
        InstallRestartNeeded);
  CHECK(ChildCount(installerId) == 0, "a program started although a restart is needed");
  CheckRecord(installer.project, installer.folder, true);
  return true;
}

// A silent install started with arguments: no page waits for anyone (the
// terms are not shown), and the install runs to its end.
bool InstallsSilently(const std::string& project, const std::string& folder,
                      const std::string& arguments) {
  Installer installer = CopyInstaller(project, folder, 2);
  // Terms are included on purpose: a page that showed them would wait for a press that nobody
  // makes, and the wait for the exit would run out.
  installer.terms = true;
  installer.termsText = "Not shown.\r\n";
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(2))) return false;

  Driver driver(paths.directory);
  // Started directly and not through StartAtReadyPage, since there is no page to wait for that
  // takes input.
  if (!driver.Start("setup.exe", arguments)) return false;
  // Nothing is pressed in this scenario. An installer that waited for input would still be running
  // after 30 s, and WaitForExit would return -1.
  CHECK(driver.WaitForExit(30000) == InstallCompleted, "%s install did not end by itself with 0",
        arguments.c_str());
  // file2.txt is the last file in the script, so its presence shows that the install ran to its
  // end.
  CHECK(FileExists(installer.folder + "\\file2.txt"), "file2.txt not installed");
  CheckRecord(installer.project, installer.folder, true);
  return true;
}

bool Silent() { return InstallsSilently("E2E Silent", "C:\\e2e\\silent", "<Silent>"); }

// "<Silent>" with a file in use: the notice waits for OK, no restart asked.
bool SilentRestart() {
  Installer installer = CopyInstaller("E2E Silent Restart", "C:\\e2e\\silent-restart", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  MakeFolders(installer.folder);
  if (!BuildInstaller(installer, Payload(1))) return false;

  FileInUse inUse(installer.folder + "\\file1.txt");
  Driver driver(paths.directory);
  if (!driver.Start("setup.exe", "<Silent>")) return false;
  HWND notice = WaitForMessageBox(driver);
  REQUIRE_WINDOW(notice);
  CHECK(Driver::MessageText(notice) == restartNotice, "notice \"%s\"",
        Driver::MessageText(notice).c_str());
  CHECK(!GetDlgItem(notice, IDYES), "silent mode offers no restart");
  CHECK(driver.Shot(notice, "restart-notice"), "shot of the notice");
  HWND progress = WaitForProgressPage(driver, installer.project);
  CHECK(progress && driver.StaysOpen(progress), "the page waits for the notice");
  Driver::Press(notice, IDOK);
  CHECK(driver.WaitForExit(20000) == InstallRestartNeeded, "installer did not end with %d (restart needed)",
        InstallRestartNeeded);
  CheckRecord(installer.project, installer.folder, true);
  return true;
}

// A second run of the same project proposes the folder of the first install.
bool Reinstall() {
  // The default and the typed folder differ, so the second run shows which of them is proposed.
  // Nothing is cleared between the two runs, because the record of the first is what the second
  // depends on.
  Installer installer = CopyInstaller("E2E Reinstall", "C:\\e2e\\reinstall-default", 1);
  std::string folder = "C:\\e2e\\reinstall-first";
  ForgetInstall(installer.project, folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;
  {
    // The inner block ends the first driver before the second starts. The first installer has
    // exited by then or is terminated by the destructor, so the two runs do not overlap.
    Driver first(paths.directory);
    HWND ready = StartAtReadyPage(first, installer.project);
    REQUIRE_WINDOW(ready);
    CHECK(Driver::Text(ready, idFolder) == installer.folder, "first run proposes \"%s\"",
          Driver::Text(ready, idFolder).c_str());
    Driver::SetText(ready, idFolder, folder.c_str());
    Driver::Press(ready, idMain);
    HWND progress = WaitForFinishedPage(first, installer.project);
    REQUIRE_WINDOW(progress);
    Driver::Press(progress, idCancel);
    CHECK(first.WaitForExit(20000) == 0, "first install did not end with 0");
  }
  Driver second(paths.directory);
  HWND ready = StartAtReadyPage(second, installer.project);
  REQUIRE_WINDOW(ready);
  CHECK(Driver::Text(ready, idFolder) == folder, "reinstall proposes \"%s\", not \"%s\"",
        Driver::Text(ready, idFolder).c_str(), folder.c_str());
  CHECK(second.Shot(ready, "ready-reinstall"), "shot of the ready page of the reinstall");
  // The proposal is all that matters in the second run, so it is cancelled and ends as declined.
  Driver::Press(ready, idCancel);
  CHECK(second.WaitForExit(20000) == InstallDeclined, "installer did not end with %d (declined)",
        InstallDeclined);
  return true;
}

// An installer without setup.dat says it is corrupted and shows no page.
bool Corrupted() {
  // The payload and the uninstaller are still packed, so the installer does have an archive and
  // lacks nothing but its script. The project name stays unused, as it is only written to
  // setup.dat.
  Installer installer;
  installer.project = "E2E Corrupted";
  installer.withScript = false;
  if (!BuildInstaller(installer, Payload(1))) return false;
  Driver driver(paths.directory);
  if (!driver.Start("setup.exe", "")) return false;
  // Found by the caption "Installer" alone; with no script there is no project name that a page
  // could show.
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  CHECK(Driver::MessageText(box) == "This installation is corrupted please obtain a new install.",
        "message \"%s\"", Driver::MessageText(box).c_str());
  CHECK(driver.Shot(box, "corrupted"), "shot of the message");
  Driver::Press(box, IDOK);
  CHECK(driver.WaitForExit(20000) == InstallCorrupted, "installer did not end with %d (corrupted)",
        InstallCorrupted);
  return true;
}

// The example installer (built from the example's files by the runner): its
// three pages as the documentation shows them.
bool ExamplePages() {
  // BuildInstaller is not called here: setup.exe has to be in the scenario folder already, and
  // this name has to match the project in its script.
  const std::string project = "Tarvo Notes";
  const std::string folder = "C:\\e2e\\example-pages\\Tarvo Notes";
  // A fresh machine: no earlier install to propose instead of the default.
  ForgetInstall(project, folder + "\\");
  char programs[MAX_PATH], programFiles[MAX_PATH];
  SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
  SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
  // The example also has a folder in the Start menu's Programs, which ForgetInstall does not know
  // about.
  RemoveTree(std::string(programs) + "\\Tarvo Notes\\");
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, project);
  REQUIRE_WINDOW(ready);
  CHECK(Driver::Text(ready, idMain) == "Next >>", "the example ships terms");
  // Checked before another folder is typed. It can only hold on a machine without a record of an
  // earlier install, which is why ForgetInstall ran first.
  CHECK(Driver::Text(ready, idFolder) == std::string(programFiles) + "\\Tarvo Notes",
        "proposed folder \"%s\"", Driver::Text(ready, idFolder).c_str());
  CHECK(driver.Shot(ready, "ready"), "shot of the ready page");
  Driver::SetText(ready, idFolder, folder.c_str());
  Driver::Press(ready, idMain);
  HWND terms = WaitForTermsPage(driver, project);
  REQUIRE_WINDOW(terms);
  // A result of 0 means that the text begins with this heading. The rest of the terms may change
  // without touching the test.
  CHECK(Driver::Text(terms, idTermsText).find("TARVO NOTES LICENCE TERMS") == 0, "terms text");
  CHECK(driver.Shot(terms, "terms"), "shot of the terms page");
  Driver::Press(terms, idMain);
  HWND progress = WaitForFinishedPage(driver, project);
  REQUIRE_WINDOW(progress);
  CHECK(driver.Shot(progress, "progress"), "shot of the progress page");
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  for (const char* name : {"notes.exe", "notesext.dll", "readme.txt", "firstrun.txt"})
    CHECK(FileExists(folder + "\\" + name), "%s not installed", name);
  CheckRecord(project, folder, true);
  // Only the presence of the value counts, so the text that RegistryText returns is dropped.
  bool haveExtension = false;
  RegistryText("Software\\Tarvo Notes", "ShellExtension", &haveExtension);
  CHECK(haveExtension, "notesext.dll did not register itself");
  // Leave the prefix without this install, so that a later run of the
  // example proposes its default folder again.
  // [RunFile] started notes.exe without waiting for it.
  bool started = false;
  // Tries for up to 10 s in steps of 50 ms, which is 200 reads at most, and ends with the first
  // one that succeeds.
  for (DWORD waited = 0; waited < 10000 && !started; waited += 50) {
    // The contents are tested and not only the presence of the file, which may exist for a moment
    // before anything has been written to it.
    started = ReadWholeFile(folder + "\\started.txt").find("started") != std::string::npos;
    if (!started) Sleep(50);
  }
  CHECK(started, "notes.exe /started did not run after the install");
  // Removal comes after the wait above, because it deletes the folder in which notes.exe leaves
  // started.txt.
  ForgetInstall(project, folder + "\\");
  RemoveTree(std::string(programs) + "\\Tarvo Notes\\");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tarvo Notes");
  return true;
}

// Search for a dialog whose caption is not known in advance: any visible one of the process other
// than except. Driver::WaitForDialog cannot do this, as it needs the exact caption.
struct OtherDialog {
  DWORD processId;
  HWND except;
  HWND found;
};

// Stops at the first match by returning FALSE. The ready page is itself a visible #32770 window of
// the same process, so without the except test it could be returned in place of the browser.
BOOL CALLBACK FindOtherDialog(HWND window, LPARAM parameter) {
  OtherDialog* search = reinterpret_cast<OtherDialog*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[32];
  GetClassNameA(window, className, sizeof className);
  if (owner == search->processId && window != search->except && IsWindowVisible(window) &&
      lstrcmpA(className, "#32770") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

struct ChildText {
  const char* text;
  bool found;
};

// Called for the descendants of the browser window until one has the wanted text. found is set
// before the return, so the match itself ends the enumeration.
BOOL CALLBACK FindChildText(HWND child, LPARAM parameter) {
  ChildText* search = reinterpret_cast<ChildText*>(parameter);
  if (Driver::Caption(child) == search->text) search->found = true;
  return search->found ? FALSE : TRUE;
}

// The folder browser that "Change" opens, with its title text.
HWND OpenFolderBrowser(Driver& driver, HWND ready) {
  Driver::Press(ready, 1001);
  OtherDialog search = {driver.ProcessId(), ready, nullptr};
  // Pauses before each search, since the press was only posted and the browser needs time to
  // appear. This gives up after 400 rounds of 50 ms, or 20 s of pauses.
  for (DWORD waited = 0; waited < 20000 && !search.found; waited += 50) {
    Sleep(50);
    EnumWindows(FindOtherDialog, reinterpret_cast<LPARAM>(&search));
  }
  if (!search.found) return nullptr;
  ChildText title = {"Select Installation Folder...", false};
  EnumChildWindows(search.found, FindChildText, reinterpret_cast<LPARAM>(&title));
  // A missing title is counted as a failure, but the browser is still returned, so the scenario
  // can go on and close it.
  CHECK(title.found, "the browser does not show \"Select Installation Folder...\"");
  CHECK(GetWindow(search.found, GW_OWNER) == ready, "the browser belongs to the ready page");
  return search.found;
}

// "Change": the browser opens at the folder in the field, or at its nearest
// existing parent; a cancelled browser changes nothing, and OK pressed
// without touching the tree takes the folder it opened at.
bool ChangeFolder() {
  Installer installer;
  installer.project = "E2E Change Folder";
  installer.folder = "\\\\server\\share\\e2e";  // no drive letter: no free space
  installer.body = CopyBody("Installing E2E Change Folder", 1);
  const std::string existing = "C:\\e2e\\change-folder\\proposed";
  RemoveTree("C:\\e2e\\change-folder\\");
  MakeFolders(existing);
  if (!BuildInstaller(installer, Payload(1))) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  CHECK(Driver::Text(ready, idFreeSpace).empty(), "free space of a network folder \"%s\"",
        Driver::Text(ready, idFreeSpace).c_str());
  const std::string typed = existing + "\\missing\\deeper";
  Driver::SetText(ready, idFolder, typed.c_str());
  HWND browser = OpenFolderBrowser(driver, ready);
  REQUIRE_WINDOW(browser);
  CHECK(driver.Shot(browser, "folder-browser"), "shot of the folder browser");
  Driver::Press(browser, IDCANCEL);
  CHECK(driver.WaitGone(browser), "browser stays after Cancel");
  CHECK(Driver::Text(ready, idFolder) == typed, "Cancel changed the folder to \"%s\"",
        Driver::Text(ready, idFolder).c_str());
  // The free space follows the folder in the field: the typed folder's
  // drive C:, then none again for a network folder.
  CHECK(Driver::Text(ready, idFreeSpace).find("MB Free Disk Space") != std::string::npos,
        "typing \"%s\" left the free space at \"%s\"", typed.c_str(), Driver::Text(ready, idFreeSpace).c_str());
  Driver::SetText(ready, idFolder, installer.folder.c_str());
  CHECK(Driver::Text(ready, idFreeSpace).empty(), "free space of a typed network folder \"%s\"",
        Driver::Text(ready, idFreeSpace).c_str());
  Driver::SetText(ready, idFolder, typed.c_str());

  // A folder that does not exist yet: the browser opens at its nearest
  // existing parent, which OK takes.
  browser = OpenFolderBrowser(driver, ready);
  REQUIRE_WINDOW(browser);
  Driver::Press(browser, IDOK);
  CHECK(driver.WaitGone(browser), "browser stays after OK");
  CHECK(lstrcmpiA(Driver::Text(ready, idFolder).c_str(), existing.c_str()) == 0,
        "the browser opened at \"%s\", not at \"%s\"", Driver::Text(ready, idFolder).c_str(),
        existing.c_str());
  std::string freeSpace = Driver::Text(ready, idFreeSpace);
  CHECK(freeSpace.find("MB Free Disk Space") != std::string::npos,
        "free space after choosing \"%s\"", freeSpace.c_str());
  CHECK(driver.Shot(ready, "ready-after-change"), "shot of the ready page");

  // An existing folder: the browser opens at that folder itself.
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  Driver::SetText(ready, idFolder, windows);
  browser = OpenFolderBrowser(driver, ready);
  REQUIRE_WINDOW(browser);
  Driver::Press(browser, IDOK);
  CHECK(driver.WaitGone(browser), "browser stays after OK");
  CHECK(lstrcmpiA(Driver::Text(ready, idFolder).c_str(), windows) == 0,
        "the browser opened at \"%s\", not at \"%s\"", Driver::Text(ready, idFolder).c_str(),
        windows);

  // Nothing of the folder exists: the browser stays at its root, the desktop.
  Driver::SetText(ready, idFolder, installer.folder.c_str());
  browser = OpenFolderBrowser(driver, ready);
  REQUIRE_WINDOW(browser);
  Driver::Press(browser, IDOK);
  CHECK(driver.WaitGone(browser), "browser stays after OK");
  char desktop[MAX_PATH];
  SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
  CHECK(Driver::Text(ready, idFolder) == desktop, "chosen folder \"%s\", not \"%s\"",
        Driver::Text(ready, idFolder).c_str(), desktop);
  Driver::Press(ready, idCancel);
  CHECK(driver.WaitForExit(20000) == InstallDeclined, "installer did not end with %d (declined)",
        InstallDeclined);
  RemoveTree("C:\\e2e\\change-folder\\");
  return true;
}

// ---- the launch when done --------------------------------------------------

// A completed install with "[LaunchWhenDone]": the finished page offers
// "Start <project> now", checked; Finish with the box left checked starts
// the program with its arguments and the installer ends without waiting
// for it; unchecked, nothing starts.
bool LaunchAfterFinish(bool leaveChecked) {
  Installer installer = CopyInstaller(leaveChecked ? "E2E Launch" : "E2E Launch Unchecked",
                                      leaveChecked ? "C:\\e2e\\launch" : "C:\\e2e\\launch-unchecked", 1);
  std::string marker = paths.directory + "launched.txt";
  DeleteFileA(marker.c_str());
  for (const std::string& line : LaunchWhenDone(marker)) installer.body.push_back(line);
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;

  Driver driver(paths.directory);
  std::string log = paths.directory + "launch.log";
  REQUIRE_WINDOW(driver.Start("setup.exe", "\"/LOG=" + log + "\""));
  HWND ready = driver.WaitForDialog(ProjectCaption(installer.project).c_str(), idFolder);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  HWND box = GetDlgItem(progress, idLaunchNow);
  CHECK(IsWindowVisible(box), "no launch box on the finished page");
  CHECK(Driver::Text(progress, idLaunchNow) == "Start " + installer.project + " now", "launch box \"%s\"",
        Driver::Text(progress, idLaunchNow).c_str());
  CHECK(SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED, "the launch box is not checked");
  if (leaveChecked) CHECK(driver.Shot(progress, "finished-launch"), "shot of the finished page");
  if (!leaveChecked) SendMessageA(box, BM_CLICK, 0, 0);
  CHECK(SendMessageA(box, BM_GETCHECK, 0, 0) == (leaveChecked ? BST_CHECKED : BST_UNCHECKED), "box state");
  DWORD installerId = driver.ProcessId();
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == InstallCompleted, "installer did not end with 0");
  if (leaveChecked) {
    // The installer has ended while the program it started still runs.
    CHECK(WaitForFile(marker), "the program named by [LaunchWhenDone] did not start");
    CHECK(ReadWholeFile(marker).find("mark " + marker) != std::string::npos, "launched with \"%s\"",
          ReadWholeFile(marker).c_str());
    CHECK(ChildCount(installerId) == 1, "the launched program is not running after the installer ended");
    CHECK(ReadWholeFile(log).find("After Finish: starting " + paths.hold + "\r\n") != std::string::npos,
          "the log does not say what started after Finish:\n%s", ReadWholeFile(log).c_str());
  } else {
    CHECK(ChildCount(installerId) == 0, "a program started although the box was unchecked");
    CHECK(!FileExists(marker), "the marker was written although the box was unchecked");
    CHECK(ReadWholeFile(log).find("After Finish") == std::string::npos, "the log names a launch");
  }
  WriteWholeFile(marker + ".release", "");
  CheckRecord(installer.project, installer.folder, true);
  return true;
}

bool LaunchWhenDoneChecked() { return LaunchAfterFinish(true); }
bool LaunchWhenDoneUnchecked() { return LaunchAfterFinish(false); }

// Nobody is there in the three silent forms: nothing starts after the
// install, while "[RunFile]" still runs where it stands.
bool LaunchNeverSilent() {
  for (const char* arguments : {"<Silent>", "<Unattended>", "/S"}) {
    Installer installer = CopyInstaller("E2E Launch Silent", "C:\\e2e\\launch-silent", 1);
    std::string marker = paths.directory + "launched.txt";
    std::string ran = paths.directory + "ran.txt";
    for (const std::string& file : {marker, ran, marker + ".release", ran + ".release"}) DeleteFileA(file.c_str());
    for (const std::string& line : LaunchWhenDone(marker)) installer.body.push_back(line);
    installer.body.insert(installer.body.end(), {"[RunFile]", paths.hold, "mark " + ran, ""});
    ForgetInstall(installer.project, installer.folder + "\\");
    if (!BuildInstaller(installer, Payload(1))) return false;
    Driver driver(paths.directory);
    if (!driver.Start("setup.exe", arguments)) return false;
    CHECK(driver.WaitForExit(30000) == InstallCompleted, "%s install did not end by itself with 0", arguments);
    CHECK(WaitForFile(ran), "%s: [RunFile] did not run", arguments);
    // The [RunFile] marker runs until it is released; a launch would be a second.
    CHECK(ChildCount(driver.ProcessId()) == 1, "%s: %d programs run after the install", arguments,
          ChildCount(driver.ProcessId()));
    WriteWholeFile(ran + ".release", "");
    CHECK(!FileExists(marker), "%s: the launch when done ran", arguments);
    WriteWholeFile(marker + ".release", "");
    CheckRecord(installer.project, installer.folder, true);
  }
  return true;
}

// ---- end states: a stopped or failed install never looks finished ---------

struct EndState {
  // Only the beginning is compared, so an expected text may leave out what follows it, such as the
  // reason for a failed copy.
  std::string boxBegins;    // how the message the install meets begins
  int answer;               // the button that answers it
  const char* actionLine;   // the last line of the progress page
  // Read after the page shows "Finish". An install that stopped early keeps the position it had
  // reached, for example 66 at the second of three files.
  int barPosition;          // where the bar ends
  int exitCode;
};

// Runs installer from the ready page, answers the one message the install
// meets, and checks the page's end: its line, its bar, Finish, the exit code.
bool RunToEndState(const Installer& installer,
                   const std::vector<std::pair<std::string, std::string>>& payload,
                   const EndState& end) {
  if (!BuildInstaller(installer, payload)) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  CHECK(Driver::MessageText(box).compare(0, end.boxBegins.size(), end.boxBegins) == 0,
        "message \"%s\"", Driver::MessageText(box).c_str());
  Driver::Press(box, end.answer);
  CHECK(driver.WaitGone(box), "message stays");
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(Driver::Text(progress, idActionLine) == end.actionLine, "action line \"%s\", not \"%s\"",
        Driver::Text(progress, idActionLine).c_str(), end.actionLine);
  LRESULT bar = SendMessageA(GetDlgItem(progress, idProgressBar), PBM_GETPOS, 0, 0);
  CHECK(bar == end.barPosition, "bar at %d, not %d", static_cast<int>(bar), end.barPosition);
  CHECK(driver.Shot(progress, "progress-end"), "shot of the progress page at its end");
  CHECK(!IsWindowVisible(GetDlgItem(progress, idLaunchNow)), "the launch is offered after a failed install");
  DWORD installerId = driver.ProcessId();
  Driver::Press(progress, idCancel);
  int exitCode = driver.WaitForExit(20000);
  CHECK(exitCode == end.exitCode, "installer ended with %d, not %d", exitCode, end.exitCode);
  CHECK(ChildCount(installerId) == 0, "a program started after a failed install");
  return true;
}

// An entry missing from the archive: the install stops at the second of
// three files, and says so.
bool DamagedEntry() {
  Installer installer = CopyInstaller("E2E Damaged Entry", "C:\\e2e\\damaged-entry", 3);
  for (const std::string& line : LaunchWhenDone(paths.directory + "launched.txt")) installer.body.push_back(line);
  ForgetInstall(installer.project, installer.folder + "\\");
  bool ran = RunToEndState(
      installer, Payload(1),
      {"This installation appears to be corrupted. Error whilst installing 'file2.txt'.", IDOK,
       "Installation incomplete.", 66, InstallCorrupted});
  CHECK(FileExists(installer.folder + "\\file1.txt"), "file1.txt not installed");
  CHECK(!FileExists(installer.folder + "\\file3.txt"), "the install went on after the damage");
  return ran;
}

// A copy that fails (its folder is a file) and is given up with Cancel: the
// install stops at the second of three files.
bool FailedCopyCancelled() {
  Installer installer = CopyInstaller("E2E Failed Copy", "C:\\e2e\\failed-copy", 1);
  // The install starts with file1.txt, then meets a target inside "blocker", and would end with
  // file3.txt. All three files are in the payload, so the second can only fail because of its
  // target.
  installer.body.insert(installer.body.end(),
                        {"[CopyFile]", "file2.txt", "<Destination>\\blocker\\file2.txt", "",
                         "[CopyFile]", "file3.txt", "<Destination>\\file3.txt", ""});
  // A plain file with this name stands where the script needs a folder, so the folder cannot be
  // made and the copy fails on each run.
  std::string blocker = installer.folder + "\\blocker";
  ForgetInstall(installer.project, installer.folder + "\\");
  // ForgetInstall removed the install folder, and the blocking file has to be written into it
  // before the installer starts.
  MakeFolders(installer.folder);
  CHECK(WriteWholeFile(blocker, "a file where a folder should be\r\n"), "blocker not written");
  // The text stops after the comma, so the reason that follows is not compared. Giving up the copy
  // counts as incomplete, not as corrupted, though the bar ends at 66 as in DamagedEntry.
  EndState end = {"Cannot install '" + blocker + "\\file2.txt',", IDCANCEL,
                  "Installation incomplete.", 66, InstallIncomplete};
  bool ran = RunToEndState(installer, Payload(3), end);
  CHECK(!FileExists(installer.folder + "\\file3.txt"), "the install went on after Cancel");
  RemoveTree(installer.folder + "\\");
  return ran;
}

// A program that cannot be run: the other commands complete, the install
// still is not complete.
bool FailedLaunch() {
  Installer installer = CopyInstaller("E2E Failed Launch", "C:\\e2e\\failed-launch", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  // The program that cannot be run stands between the two copies, so file2.txt shows whether the
  // install went on after the failure.
  installer.body.insert(installer.body.end(),
                        {"[RunFile]", "<Destination>\\missing.exe", "", "[CopyFile]", "file2.txt",
                         "<Destination>\\file2.txt", ""});
  // Both files are handled, so the bar reaches 100 even though the result is incomplete. The
  // action line and the exit code are what report the failed launch.
  bool ran = RunToEndState(
      installer, Payload(2),
      {"Error whilst running '" + installer.folder + "\\missing.exe'.", IDOK,
       "Installation incomplete.", 100, InstallIncomplete});
  CHECK(FileExists(installer.folder + "\\file2.txt"), "the install stopped at the launch");
  return ran;
}

// ---- one prompt at a time ---------------------------------------------------

struct BoxSearch {
  DWORD processId;
  int count;
};

BOOL CALLBACK CountBox(HWND window, LPARAM context) {
  BoxSearch* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (owner == search->processId && IsWindowVisible(window) && strcmp(className, "#32770") == 0 &&
      Driver::Caption(window) == "Installer")
    search->count++;
  return TRUE;
}

// Message boxes of the installer now on screen.
int MessageBoxCount(const Driver& driver) {
  BoxSearch search = {driver.ProcessId(), 0};
  EnumWindows(CountBox, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

// An installer whose second copy fails (its folder is a file), with a
// Retry/Cancel box from the worker.
Installer BlockedCopyInstaller(const std::string& project, const std::string& folder) {
  Installer installer = CopyInstaller(project, folder, 1);
  installer.body.insert(installer.body.end(),
                        {"[CopyFile]", "file2.txt", "<Destination>\\blocker\\file2.txt", ""});
  ForgetInstall(installer.project, installer.folder + "\\");
  MakeFolders(installer.folder);
  WriteWholeFile(installer.folder + "\\blocker", "a file where a folder should be\r\n");
  return installer;
}

// The worker's box belongs to the progress page, and while it is open
// Cancel asks nothing; Retry brings the box back, its Cancel stops.
bool WorkerBoxOwnedByPage() {
  Installer installer = BlockedCopyInstaller("E2E Worker Box", "C:\\e2e\\worker-box");
  if (!BuildInstaller(installer, Payload(2))) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND progress = WaitForProgressPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  CHECK(Driver::MessageText(box).compare(0, 15, "Cannot install ") == 0, "message \"%s\"",
        Driver::MessageText(box).c_str());
  CHECK(GetWindow(box, GW_OWNER) == progress, "the worker's box has no owner but the page");
  // Cancel and the close box, handled before the send returns: a question
  // would still be open when it does (or keep it from returning at all).
  DWORD_PTR result = 0;
  SendMessageTimeoutA(progress, WM_COMMAND, IDCANCEL, 0, SMTO_NORMAL, 5000, &result);
  SendMessageTimeoutA(progress, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result);
  CHECK(MessageBoxCount(driver) == 1, "%d boxes open after Cancel over the worker's box",
        MessageBoxCount(driver));
  CHECK(IsWindow(box) && IsWindow(progress), "the worker's box or the page went away");
  CHECK(driver.Shot(progress, "worker-box"), "shot of the page under the worker's box");
  Driver::Press(box, IDRETRY);
  CHECK(driver.WaitGone(box), "the box stays after Retry");
  box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  CHECK(GetWindow(box, GW_OWNER) == progress, "the box after Retry has no owner but the page");
  Driver::Press(box, IDCANCEL);
  CHECK(driver.WaitGone(box), "the box stays after Cancel");
  CHECK(driver.WaitForText(progress, idCancel, "Finish"), "the page did not finish");
  Driver::Press(progress, idCancel);
  int exitCode = driver.WaitForExit(20000);
  CHECK(exitCode == InstallIncomplete, "installer ended with %d, not %d", exitCode, InstallIncomplete);
  RemoveTree(installer.folder + "\\");
  return true;
}

// The install ends while "Cancel Installation?" is open and needs a restart:
// the restart question waits for the answer, then comes, owned by the page.
bool RestartAfterCancelQuestion() {
  Installer installer = CopyInstaller("E2E Restart Waits", "C:\\e2e\\restart-waits", 1);
  std::string release = paths.directory + "release.flag";
  DeleteFileA(release.c_str());
  installer.body.insert(installer.body.end(), {"[RunAndWaitFile]", paths.hold, release, ""});
  ForgetInstall(installer.project, installer.folder + "\\");
  MakeFolders(installer.folder);
  if (!BuildInstaller(installer, Payload(1))) return false;
  FileInUse inUse(installer.folder + "\\file1.txt");
  CHECK(inUse.Held(), "could not hold the destination open");
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND progress = WaitForProgressPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(driver.WaitForText(progress, idActionLine, "Installing E2E Restart Waits, File 1 of 1"),
        "action line while the helper waits");
  Driver::Press(progress, idCancel);
  HWND question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  WriteWholeFile(release, "go\r\n");
  CHECK(driver.WaitForText(progress, idCancel, "Finish"), "no finished state behind the question");
  CHECK(MessageBoxCount(driver) == 1, "%d boxes open beside the cancel question", MessageBoxCount(driver));
  Driver::Press(question, IDNO);
  CHECK(driver.WaitGone(question), "question stays after No");
  HWND restart = WaitForMessageBox(driver);
  REQUIRE_WINDOW(restart);
  CHECK(Driver::MessageText(restart) == restartQuestion, "after No: \"%s\"",
        Driver::MessageText(restart).c_str());
  CHECK(GetWindow(restart, GW_OWNER) == progress, "the restart question has no owner but the page");
  Driver::Press(restart, IDNO);
  CHECK(driver.WaitGone(restart), "restart question stays after No");
  Driver::Press(progress, idCancel);
  int exitCode = driver.WaitForExit(20000);
  CHECK(exitCode == InstallRestartNeeded, "installer ended with %d, not %d", exitCode, InstallRestartNeeded);
  return true;
}

// The worker meets its failure while "Cancel Installation?" is open: its
// box waits, and after Yes it is never shown (the log has it answered
// without a box).
bool CancelBeforeWorkerBox() {
  Installer installer = BlockedCopyInstaller("E2E Cancel First", "C:\\e2e\\cancel-first");
  std::string release = paths.directory + "release.flag";
  DeleteFileA(release.c_str());
  installer.body.insert(installer.body.end() - 4, {"[RunAndWaitFile]", paths.hold, release, ""});
  if (!BuildInstaller(installer, Payload(2))) return false;
  std::string log = paths.directory + "cancel-first.log";
  Driver driver(paths.directory);
  if (!driver.Start("setup.exe", "<Log>\"" + log + "\"")) return false;
  HWND ready = driver.WaitForDialog(ProjectCaption(installer.project).c_str(), idFolder);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND progress = WaitForProgressPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  CHECK(driver.WaitForText(progress, idActionLine, "Installing E2E Cancel First, File 1 of 2"),
        "action line while the helper waits");
  Driver::Press(progress, idCancel);
  HWND question = WaitForMessageBox(driver);
  REQUIRE_WINDOW(question);
  CHECK(Driver::MessageText(question) == "Cancel Installation?", "question \"%s\"",
        Driver::MessageText(question).c_str());
  WriteWholeFile(release, "go\r\n");
  // The page keeps ticking under the question: the worker is at the copy
  // that fails.
  CHECK(driver.WaitForText(progress, idActionLine, "Installing E2E Cancel First, File 2 of 2"),
        "the worker did not reach the second copy");
  CHECK(MessageBoxCount(driver) == 1, "%d boxes open beside the question", MessageBoxCount(driver));
  Driver::Press(question, IDYES);
  CHECK(driver.WaitGone(question), "the question stays after Yes");
  HWND notice = WaitForMessageBox(driver);
  REQUIRE_WINDOW(notice);
  CHECK(Driver::MessageText(notice) == "Installation was cancelled and is incomplete.",
        "after Yes: \"%s\"", Driver::MessageText(notice).c_str());
  CHECK(MessageBoxCount(driver) == 1, "%d boxes open beside the cancel notice", MessageBoxCount(driver));
  Driver::Press(notice, IDOK);
  int exitCode = driver.WaitForExit(20000);
  // The copy did fail, which outweighs the cancellation.
  CHECK(exitCode == InstallIncomplete, "installer ended with %d, not %d", exitCode, InstallIncomplete);
  std::string logText = ReadWholeFile(log);
  CHECK(logText.find("Message (Installer, not shown): Cannot install") != std::string::npos,
        "the worker's message is not logged as held back:\n%s", logText.c_str());
  CHECK(logText.find("Message (Installer, shown): Cannot install") == std::string::npos,
        "the worker's box was shown after the cancellation:\n%s", logText.c_str());
  RemoveTree(installer.folder + "\\");
  return true;
}

// ---- folder checks ---------------------------------------------------------

// The longest installed path, which the long-folder message below names.
static_assert(MAX_PATH - 1 - longestBesideSuffix == 246, "the limit in the long-folder case");

struct BadFolder {
  // Typed into the folder field exactly as it stands here. The message has to repeat it in double
  // quotes, except for a path that is too long.
  const char* folder;
  const char* problem;  // a part of the message that names the problem
};

const BadFolder badFolders[] = {
    {"C:\\Program Files\\Wine TD:\\Games\\Toysoys", "contains a ':' that does not follow the drive letter"},
    {"Program Files\\Example", "is not a full path"},
    {"\\Example", "is not a full path"},
    {"\\\\server", "is not a full path"},
    {"C:\\e2e\\a*b", "contains the character '*'"},
    {"C:\\e2e\\a?b", "contains the character '?'"},
    {"C:\\e2e\\\"quoted\"", "contains the character '\"'"},
    {"C:\\e2e\\a<b", "contains the character '<'"},
    {"C:\\e2e\\a>b", "contains the character '>'"},
    {"C:\\e2e\\a|b", "contains the character '|'"},
    {"C:\\e2e\\a\tb", "contains a control character"},
    {"C:\\e2e\\" "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "longer than 259 characters"},  // 265 characters: never cut to fit
    {"C:\\e2e\\com1\\Example", "which Windows keeps for a device"},
    {"R:\\Tarvo Notes", "is on the drive R:, which this computer does not have"},
    // 250 characters: a folder, but file1.txt in it leaves no room for the
    // copy written beside it.
    {"C:\\e2e\\" "llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll"
     "llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll"
     "lllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll",
     "is too long for this product: in it, the path of 'file1.txt' would be longer than 246 characters"},
};

// Every bad folder is refused with its message and the page stays; a good
// folder then installs.
bool BadFolders() {
  Installer installer = CopyInstaller("E2E Bad Folders", "C:\\e2e\\bad-folders", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  for (const BadFolder& bad : badFolders) {
    Driver::SetText(ready, idFolder, bad.folder);
    Driver::Press(ready, idMain);
    HWND box = WaitForMessageBox(driver);
    REQUIRE_WINDOW(box);
    // Copied before the box is closed, since the text can no longer be read from it afterwards.
    std::string text = Driver::MessageText(box);
    // A folder of MAX_PATH (260) characters or more need not be repeated in the message, so the
    // long entry with its 265 characters is judged by the problem text alone.
    bool namesFolder = strlen(bad.folder) >= MAX_PATH ||
                       text.find(std::string("\"") + bad.folder + "\"") != std::string::npos;
    CHECK(namesFolder && text.find(bad.problem) != std::string::npos,
          "folder \"%s\" gave the message \"%s\"", bad.folder, text.c_str());
    CHECK(GetWindow(box, GW_OWNER) == ready, "the message belongs to the ready page");
    // The entries are references into the table, so comparing addresses picks out the first one.
    // One picture is enough for messages that differ only in their text.
    if (&bad == &badFolders[0]) CHECK(driver.Shot(box, "bad-folder-message"), "shot of the message");
    Driver::Press(box, IDOK);
    CHECK(driver.WaitGone(box), "message stays");
    // The work directory has to be there still, which shows that the installer is ready to go on
    // and did not just leave its window open.
    CHECK(IsWindow(ready) && !FindWorkDirectory(installer.project).empty(),
          "the ready page closed after refusing \"%s\"", bad.folder);
    // The field has to keep the refused text unchanged, including the tab and the path that is too
    // long, so that the user can correct it.
    CHECK(Driver::Text(ready, idFolder) == bad.folder, "the field changed to \"%s\"",
          Driver::Text(ready, idFolder).c_str());
  }
  // The same page that refused all the entries has to accept a good folder now.
  Driver::SetText(ready, idFolder, installer.folder.c_str());
  Driver::Press(ready, idMain);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == InstallCompleted, "installer did not end with 0");
  CHECK(FileExists(installer.folder + "\\file1.txt"), "file1.txt not installed");
  return true;
}

// A script that names a device (here aux.txt) cannot be installed into any
// folder: after its message the page closes, nothing is written, exit code 6.
bool DeviceDestination() {
  Installer installer = CopyInstaller("E2E Device Destination", "C:\\e2e\\device-destination", 1);
  installer.body[installer.body.size() - 2] = "<Destination>\\aux.txt";  // file1.txt's destination
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  Driver::Press(ready, idMain);
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  std::string text = Driver::MessageText(box);
  CHECK(text.find("its script names the device '" + installer.folder + "\\aux.txt'") != std::string::npos,
        "message \"%s\"", text.c_str());
  Driver::Press(box, IDOK);
  int exitCode = driver.WaitForExit(20000);
  CHECK(exitCode == InstallInvalidSetting, "installer ended with %d, not %d (invalid setting)", exitCode,
        InstallInvalidSetting);
  CHECK(!FileExists(installer.folder), "the install folder was made");
  CheckRecord(installer.project, installer.folder, false);
  return true;
}

// In silent mode a bad folder from the script ends the install with its
// message and exit code; nothing is installed.
bool SilentBadFolder() {
  // The bad character comes from the script, because no page takes a folder from the user in
  // silent mode.
  Installer installer = CopyInstaller("E2E Silent Bad Folder", "C:\\e2e\\silent|bad", 1);
  // The folder with '|' in it cannot exist, so a harmless name stands in for it. What matters here
  // is that the uninstall record of the project is removed.
  ForgetInstall(installer.project, "C:\\e2e\\silent-bad\\");
  if (!BuildInstaller(installer, Payload(1))) return false;
  Driver driver(paths.directory);
  if (!driver.Start("setup.exe", "<Silent>")) return false;
  // With <Silent> the error is still shown in a box that waits for OK.
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  std::string text = Driver::MessageText(box);
  CHECK(text.find("\"C:\\e2e\\silent|bad\" contains the character '|'") != std::string::npos,
        "message \"%s\"", text.c_str());
  Driver::Press(box, IDOK);
  int exitCode = driver.WaitForExit(20000);
  CHECK(exitCode == InstallInvalidSetting, "installer ended with %d, not %d (invalid setting)",
        exitCode, InstallInvalidSetting);
  // The install was refused before it began, so neither the registry key nor the script copy may
  // exist.
  CheckRecord(installer.project, installer.folder, false);

  // "/S" is unattended too: the same end without any box waiting for OK.
  Driver quiet(paths.directory);
  // The same setup.exe runs again with a driver of its own. Nothing is pressed this time, so a box
  // waiting for OK would show up as -1 from WaitForExit.
  if (!quiet.Start("setup.exe", "/S")) return false;
  exitCode = quiet.WaitForExit(20000);
  CHECK(exitCode == InstallInvalidSetting, "/S ended with %d, not %d (invalid setting)", exitCode,
        InstallInvalidSetting);
  CheckRecord(installer.project, installer.folder, false);
  return true;
}

// "<Silent>" typed into cmd as the guide writes it, in double quotes or with
// carets: the switch reaches the installer (bare, cmd takes it for a
// redirection and the installer never starts).
bool SilentTypedInCmd() {
  Installer installer = CopyInstaller("E2E Silent Cmd", "C:\\e2e\\silent-cmd", 1);
  if (!BuildInstaller(installer, Payload(1))) return false;
  std::string setup = paths.directory + "setup.exe";
  // Inside double quotes cmd takes < and > as plain characters, and outside them a caret does the
  // same for the character after it. In both forms the installer is given the switch instead of
  // cmd opening a file.
  for (const char* typed : {"\"<Silent>\"", "^<Silent^>"}) {
    // Cleared before each form, or the file and record of the first would make the second pass
    // without installing anything.
    ForgetInstall(installer.project, installer.folder + "\\");
    // cmd /c drops the outer pair of quotes: ""setup" args" runs "setup" args.
    std::string command = "cmd.exe /c \"\"" + setup + "\" " + typed + "\"";
    // This tells only that the command ended in time. Whether the switch arrived is shown by the
    // file and the record checked next.
    CHECK(RunAndWait(command, 30000), "%s did not end", command.c_str());
    CHECK(FileExists(installer.folder + "\\file1.txt"), "%s installed nothing", command.c_str());
    CheckRecord(installer.project, installer.folder, true);
  }
  ForgetInstall(installer.project, installer.folder + "\\");
  return true;
}

// Size of a page's banner control, which takes the size of its picture;
// 0 x 0 when it shows none.
SIZE BannerSize(HWND page) {
  SIZE size = {0, 0};
  RECT rect;
  HWND control = GetDlgItem(page, idBanner);
  // The picture is asked for first, because a control without one still has a size of its own. In
  // that case, or when the control is missing, the size stays 0 x 0 and the caller's comparison
  // fails.
  if (control && SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0 && GetClientRect(control, &rect)) {
    size.cx = rect.right - rect.left;
    size.cy = rect.bottom - rect.top;
  }
  return size;
}

// An installer that tools/build-installer made from a payload as an author on
// Linux writes it (run-scenario): the banner a JPEG picture (setup.jpg), the
// script with LF line ends. The banner shows on the pages at its own size,
// and the script installs.
bool JpegBanner() {
  // As in ExamplePages, setup.exe has to be in the scenario folder already, made with this project
  // name and folder.
  const std::string project = "E2E JPEG Banner";
  const std::string folder = "C:\\e2e\\jpeg-banner";
  ForgetInstall(project, folder + "\\");
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, project);
  REQUIRE_WINDOW(ready);
  // Measured on the ready page and again on the progress page, because each page has a banner
  // control of its own.
  SIZE banner = BannerSize(ready);
  // 422 x 66 is the size expected of the picture, so a banner that was stretched or cut to another
  // size fails here.
  CHECK(banner.cx == 422 && banner.cy == 66, "ready page banner %ldx%ld", banner.cx, banner.cy);
  CHECK(Driver::Text(ready, idFolder) == folder, "proposed folder \"%s\"", Driver::Text(ready, idFolder).c_str());
  CHECK(driver.Shot(ready, "ready"), "shot of the ready page");
  // There is no terms page in this installer, so the press starts the install directly.
  Driver::Press(ready, idMain);
  HWND progress = WaitForFinishedPage(driver, project);
  REQUIRE_WINDOW(progress);
  banner = BannerSize(progress);
  CHECK(banner.cx == 422 && banner.cy == 66, "progress page banner %ldx%ld", banner.cx, banner.cy);
  CHECK(driver.Shot(progress, "progress"), "shot of the progress page");
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  CHECK(FileExists(folder + "\\readme.txt"), "readme.txt not installed");
  CheckRecord(project, folder, true);
  // Leaves no record behind, so a later run is again offered the folder from the script.
  ForgetInstall(project, folder + "\\");
  return true;
}

// ---- what every page shows, at the screen's DPI --------------------------

// The screen's dots per inch, as the installer's pages see them.
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool IsRule(HWND child) {
  char className[16] = "";
  GetClassNameA(child, className, sizeof className);
  return lstrcmpiA(className, "Static") == 0 &&
         (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ;
}

// The page's etched rules lie in the layout: none crosses another control,
// every one lies under the banner, and the lowest lies under every control but
// the buttons and above the buttons.
void CheckRules(HWND page, size_t expected, const char* name) {
  std::vector<RECT> rules, others, buttons;
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT rect = ChildRect(page, child);
    int id = GetDlgCtrlID(child);
    if (IsRule(child)) rules.push_back(rect);
    else if (id == idMain || id == idCancel) buttons.push_back(rect);
    else if (id != idBanner) others.push_back(rect);
  }
  CHECK(rules.size() == expected, "%s: %zu etched rules, not %zu", name, rules.size(), expected);
  RECT banner = ChildRect(page, GetDlgItem(page, idBanner));
  for (const RECT& rule : rules) {
    CHECK(rule.bottom > rule.top && rule.right - rule.left > 200, "%s: rule %ld,%ld-%ld,%ld is no line", name,
          rule.left, rule.top, rule.right, rule.bottom);
    CHECK(rule.top >= banner.bottom, "%s: rule at %ld runs through the banner (to %ld)", name, rule.top,
          banner.bottom);
    for (const RECT& other : others) {
      RECT overlap;
      CHECK(!IntersectRect(&overlap, &rule, &other), "%s: rule %ld,%ld-%ld,%ld crosses a control at %ld,%ld-%ld,%ld",
            name, rule.left, rule.top, rule.right, rule.bottom, other.left, other.top, other.right, other.bottom);
    }
    for (const RECT& button : buttons)
      CHECK(rule.bottom <= button.top, "%s: rule at %ld-%ld reaches the buttons at %ld", name, rule.top,
            rule.bottom, button.top);
  }
  if (expected < 2 || rules.size() < 2) return;
  const RECT& lowest = rules[0].top > rules[1].top ? rules[0] : rules[1];
  for (const RECT& other : others)
    CHECK(other.bottom <= lowest.top, "%s: a control reaches to %ld, below the rule above the buttons at %ld", name,
          other.bottom, lowest.top);
}

// The page carries the installer's own icon (the branded setup.ico, of one
// opaque blue, 0xFF2060C0) at this DPI's large icon size: that is what the
// window gives the desktop, as width, height and pixels.
void CheckIcon(Driver& driver, HWND page, const char* name) {
  std::string icon = driver.DesktopIcon(page, name);
  size_t at = icon.find('=');
  std::vector<unsigned long> values;
  while (at != std::string::npos && at + 1 < icon.size()) {
    const char* from = icon.c_str() + at + 1;
    char* end = nullptr;
    unsigned long value = strtoul(from, &end, 10);
    if (end == from) break;
    values.push_back(value);
    at = icon.find(',', at + 1);
  }
  unsigned long large = static_cast<unsigned long>(GetSystemMetrics(SM_CXICON));
  bool ours = values.size() >= 2 + large * large && values[0] == large && values[1] == large;
  for (size_t p = 2; ours && p < 2 + large * large; p++) ours = values[p] == 0xFF2060C0ul;
  CHECK(ours, "%s: the window's icon is not the installer's at %lux%lu: %.120s", name, large, large, icon.c_str());
}

// Whether a static control shows its whole text: the text, word-wrapped in
// the pages' font at this DPI, fits the control's client area.
bool ShowsWholeText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  std::string text = Driver::Text(dialog, id);
  RECT client;
  GetClientRect(control, &client);
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, FF_DONTCARE, "MS Sans Serif");
  HGDIOBJ replaced = SelectObject(dc, font);
  RECT needed = client;
  DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  SelectObject(dc, replaced);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  bool fits = needed.right <= client.right && needed.bottom <= client.bottom;
  if (!fits)
    fprintf(stderr, "\"%s\" needs %ldx%ld, control %d is %ldx%ld\n", text.c_str(), needed.right, needed.bottom, id,
            client.right, client.bottom);
  return fits;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every page of a branded installer with a long project name, long terms
// paragraphs and twelve files, at the DPI the prefix is set to: the
// etched rules follow the layout, the texts are whole or shortened where
// their name is, the terms wrap, every page has the installer's icon.
bool ReadablePages(int dpi) {
  CHECK(ScreenDpi() == dpi, "the screen has %d dots per inch, not %d", ScreenDpi(), dpi);
  const std::string project = "E2E Readable Pages With A Project Name Of Sixty-Two Characters";
  static_assert(sizeof "E2E Readable Pages With A Project Name Of Sixty-Two Characters" == 63, "62 characters");
  Installer installer = CopyInstaller(project, "C:\\e2e\\readable", 3);
  std::string release = paths.directory + "release.flag";
  DeleteFileA(release.c_str());
  installer.body.insert(installer.body.end(), {"[RunAndWaitFile]", paths.hold, release, ""});
  for (int i = 4; i <= 12; i++)
    installer.body.insert(installer.body.end(), {"[CopyFile]", "file" + std::to_string(i) + ".txt",
                                                 "<Destination>\\file" + std::to_string(i) + ".txt", ""});
  installer.terms = true;
  std::string paragraph;
  for (int i = 0; i < 300; i++) paragraph += "Clause " + std::to_string(i) + " of one long paragraph. ";
  paragraph += "END";
  installer.termsText = paragraph + "\r\n" + paragraph + "\r\n";
  ForgetInstall(project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(12))) return false;
  std::string at = "-" + std::to_string(dpi);

  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, project);
  REQUIRE_WINDOW(ready);
  CHECK(Driver::Text(ready, idHeading) == "Ready To Install " + project, "heading \"%s\"",
        Driver::Text(ready, idHeading).c_str());
  CHECK(ShowsWholeText(ready, idHeading), "the heading is cut off");
  CheckRules(ready, 2, "ready page");
  CheckIcon(driver, ready, "ready-icon");
  CHECK(driver.Shot(ready, ("ready" + at).c_str()), "shot of the ready page");
  Driver::Press(ready, idMain);

  HWND terms = WaitForTermsPage(driver, project);
  REQUIRE_WINDOW(terms);
  // Wrapped: each paragraph takes many lines of the box, so that every
  // character can be scrolled to.
  LRESULT lines = SendDlgItemMessageA(terms, idTermsText, EM_GETLINECOUNT, 0, 0);
  CHECK(lines > 40, "the terms text has %ld lines: its paragraphs do not wrap", static_cast<long>(lines));
  CheckRules(terms, 2, "terms page");
  CheckIcon(driver, terms, "terms-icon");
  CHECK(driver.Shot(terms, ("terms" + at).c_str()), "shot of the terms page");
  Driver::Press(terms, idMain);

  HWND progress = WaitForProgressPage(driver, project);
  REQUIRE_WINDOW(progress);
  DWORD start = GetTickCount();
  while (!EndsWith(Driver::Text(progress, idActionLine), ", File 3 of 12") && GetTickCount() - start < 20000)
    Sleep(50);
  std::string line = Driver::Text(progress, idActionLine);
  CHECK(EndsWith(line, "..., File 3 of 12") && line.compare(0, 11, "Installing ") == 0,
        "action line \"%s\" is not the shortened action with its counter", line.c_str());
  CHECK(ShowsWholeText(progress, idActionLine), "the action line is cut off");
  CheckRules(progress, 1, "progress page");
  CheckIcon(driver, progress, "progress-icon");
  CHECK(driver.Shot(progress, ("progress" + at).c_str()), "shot of the progress page");
  WriteWholeFile(release, "go");
  progress = WaitForFinishedPage(driver, project);
  REQUIRE_WINDOW(progress);
  Driver::Press(progress, idCancel);
  CHECK(driver.WaitForExit(20000) == 0, "installer did not end with 0");
  CHECK(FileExists(installer.folder + "\\file12.txt"), "file12.txt not installed");
  ForgetInstall(project, installer.folder + "\\");
  return true;
}

// By keyboard alone: Esc on the ready page leaves without installing; Enter
// there installs (without terms, "Install >>" is the default button), and
// Enter on the finished page finishes.
bool Keyboard() {
  Installer installer = CopyInstaller("E2E Keyboard", "C:\\e2e\\keyboard", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  if (!BuildInstaller(installer, Payload(1))) return false;
  {
    Driver driver(paths.directory);
    HWND ready = StartAtReadyPage(driver, installer.project);
    REQUIRE_WINDOW(ready);
    PostMessageA(ready, WM_KEYDOWN, VK_ESCAPE, 0);
    CHECK(driver.WaitForExit(20000) == InstallDeclined, "Esc on the ready page did not leave with %d",
          InstallDeclined);
    CHECK(!FileExists(installer.folder + "\\file1.txt"), "a file was installed after Esc");
  }
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  PostMessageA(ready, WM_KEYDOWN, VK_RETURN, 0);
  HWND progress = WaitForFinishedPage(driver, installer.project);
  REQUIRE_WINDOW(progress);
  LRESULT defaultId = SendMessageA(progress, DM_GETDEFID, 0, 0);
  CHECK(HIWORD(defaultId) == DC_HASDEFID && LOWORD(defaultId) == idCancel, "the default button is %d, not Finish",
        static_cast<int>(LOWORD(defaultId)));
  PostMessageA(progress, WM_KEYDOWN, VK_RETURN, 0);
  CHECK(driver.WaitForExit(20000) == 0, "Enter on the finished page did not finish with 0");
  CHECK(FileExists(installer.folder + "\\file1.txt"), "file1.txt not installed");
  CheckRecord(installer.project, installer.folder, true);
  ForgetInstall(installer.project, installer.folder + "\\");
  return true;
}

// "/S", as installer users type it, is silent too.
bool SlashS() { return InstallsSilently("E2E Slash S", "C:\\e2e\\slash-s", "/S"); }

// A folder typed on a small drive (a 3 MB tmpfs that run-scenario maps as
// the drive E2E_SMALL_DRIVE) for a 5 MB file: the free-space line follows
// the field to that drive, the main button shows both figures and the page
// stays, with nothing written there.
bool SmallDrive() {
  char letter[4] = "";
  if (GetEnvironmentVariableA("E2E_SMALL_DRIVE", letter, sizeof letter) != 1) {
    printf("FAILED: run-scenario gave no small drive\n");
    return false;
  }
  Installer installer = CopyInstaller("E2E Small Drive", "C:\\e2e\\small-drive", 1);
  ForgetInstall(installer.project, installer.folder + "\\");
  std::vector<std::pair<std::string, std::string>> payload = Payload(1);
  payload[0].second.assign(5 * 1024 * 1024, 'x');
  if (!BuildInstaller(installer, payload)) return false;
  Driver driver(paths.directory);
  HWND ready = StartAtReadyPage(driver, installer.project);
  REQUIRE_WINDOW(ready);
  const std::string folder = std::string(letter) + ":\\Disk Test";
  Driver::SetText(ready, idFolder, folder.c_str());
  std::string freeSpace = Driver::Text(ready, idFreeSpace);
  CHECK(freeSpace == "2MB Free Disk Space" || freeSpace == "3MB Free Disk Space",
        "typing \"%s\" shows \"%s\"", folder.c_str(), freeSpace.c_str());
  Driver::Press(ready, idMain);
  HWND box = WaitForMessageBox(driver);
  REQUIRE_WINDOW(box);
  std::string text = Driver::MessageText(box);
  // 5 MB, one cluster and 1 MB more, rounded up; the 3 MB drive's space
  // rounded down.
  CHECK(text.find(std::string(" ") + letter + ":") != std::string::npos &&
            text.find("Required: 7 MB") != std::string::npos &&
            (text.find("Available: 2 MB") != std::string::npos ||
             text.find("Available: 3 MB") != std::string::npos),
        "the message \"%s\"", text.c_str());
  CHECK(GetWindow(box, GW_OWNER) == ready, "the message belongs to the ready page");
  CHECK(driver.Shot(box, "too-little-space"), "shot of the message");
  Driver::Press(box, IDOK);
  CHECK(driver.WaitGone(box), "message stays");
  CHECK(IsWindow(ready) && Driver::Text(ready, idFolder) == folder, "the ready page did not stay as it was");
  CHECK(GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES, "\"%s\" was created", folder.c_str());
  Driver::Press(ready, idCancel);
  CHECK(driver.WaitForExit(20000) == InstallDeclined, "installer did not end with %d (declined)",
        InstallDeclined);
  return true;
}

// Version 1 and then version 2 through the pages, then the silent
// uninstall: version 2 drops a folder tree and renames the shortcut, and
// the uninstall removes what both versions put down.
bool UpgradeThroughPages() {
  const std::string project = "E2E Upgrade";
  const std::string folder = "C:\\e2e\\upgrade";
  char programs[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
  const std::string links = std::string(programs) + "\\E2E Upgrade\\";
  ForgetInstall(project, folder + "\\");
  RemoveTree(links);
  Installer first;
  first.project = project;
  first.folder = folder;
  first.body = {"[Display Version]", "1.0", "", "[Action]", "Installing E2E Upgrade", "",
                "[CopyFile]", "file1.txt", "<Destination>\\file1.txt", "",
                "[CopyFile]", "file2.txt", "<Destination>\\docs\\deep\\file2.txt", "",
                "[CreateIcon]", "<Destination>\\file1.txt", "<Start Programs>\\E2E Upgrade\\Old.lnk", "", ""};
  Installer second = first;
  second.exeName = "setup2.exe";
  second.body = {"[Display Version]", "2.0", "", "[Action]", "Installing E2E Upgrade", "",
                 "[CopyFile]", "file1.txt", "<Destination>\\file1.txt", "",
                 "[CreateIcon]", "<Destination>\\file1.txt", "<Start Programs>\\E2E Upgrade\\New.lnk", "", ""};
  if (!BuildInstaller(first, Payload(2)) || !BuildInstaller(second, Payload(1))) return false;
  for (const Installer* installer : {&first, &second}) {
    Driver driver(paths.directory);
    REQUIRE_WINDOW(driver.Start(installer->exeName, ""));
    HWND ready = driver.WaitForDialog(ProjectCaption(project).c_str(), idFolder);
    REQUIRE_WINDOW(ready);
    CHECK(Driver::Text(ready, idFolder) == folder, "%s proposes \"%s\"", installer->exeName.c_str(),
          Driver::Text(ready, idFolder).c_str());
    Driver::Press(ready, idMain);
    HWND progress = WaitForFinishedPage(driver, project);
    REQUIRE_WINDOW(progress);
    Driver::Press(progress, idCancel);
    CHECK(driver.WaitForExit(20000) == 0, "%s did not end with 0", installer->exeName.c_str());
  }
  const std::vector<std::string> both = {folder + "\\file1.txt", folder + "\\docs\\deep\\file2.txt",
                                         links + "Old.lnk", links + "New.lnk"};
  for (const std::string& path : both) CHECK(FileExists(path), "%s is not there after the upgrade", path.c_str());
  std::string key = std::string(uninstallKey) + project;
  CHECK(RegistryText(key.c_str(), "DisplayVersion") == "2.0", "the entry does not show version 2.0");
  CHECK(RunAndWait(RegistryText(key.c_str(), "UninstallString") + " <Silent>", 60000), "the uninstall did not end");
  for (const std::string& path : both) CHECK(!FileExists(path), "%s stayed after the uninstall", path.c_str());
  for (const std::string& gone : {folder, links.substr(0, links.size() - 1)}) {
    CHECK(GetFileAttributesA(gone.c_str()) == INVALID_FILE_ATTRIBUTES, "%s stayed after the uninstall", gone.c_str());
  }
  CheckRecord(project, folder, false);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: tarvo_e2e_driver SCENARIO DIR\\ TARVOSETUP UNINSTALLER HOLD\n");
    return 2;
  }
  paths = {argv[2], argv[3], argv[4], argv[5]};
  if (paths.directory.empty() || paths.directory.back() != '\\') paths.directory += '\\';
  CreateDirectoryA((paths.directory + "shots").c_str(), nullptr);
  const std::map<std::string, std::function<bool()>> scenarios = {
      {"terms-then-install", TermsThenInstall},
      {"back-then-install", BackThenInstall},
      {"cancel-on-ready-page", CancelOnReadyPage},
      {"empty-folder", EmptyFolder},
      {"cancel-during-install", CancelDuringInstall},
      {"finish-after-install", FinishAfterInstall},
      {"restart-answered-no", RestartAnsweredNo},
      {"silent", Silent},
      {"silent-restart", SilentRestart},
      {"reinstall", Reinstall},
      {"corrupted", Corrupted},
      {"example-pages", ExamplePages},
      {"change-folder", ChangeFolder},
      {"damaged-entry", DamagedEntry},
      {"failed-copy-cancelled", FailedCopyCancelled},
      {"failed-launch", FailedLaunch},
      {"worker-box-owned-by-page", WorkerBoxOwnedByPage},
      {"cancel-before-worker-box", CancelBeforeWorkerBox},
      {"restart-after-cancel-question", RestartAfterCancelQuestion},
      {"bad-folders", BadFolders},
      {"silent-bad-folder", SilentBadFolder},
      {"device-destination", DeviceDestination},
      {"slash-s", SlashS},
      {"launch-when-done", LaunchWhenDoneChecked},
      {"launch-unchecked", LaunchWhenDoneUnchecked},
      {"launch-never-silent", LaunchNeverSilent},
      {"silent-typed-in-cmd", SilentTypedInCmd},
      {"jpeg-banner", JpegBanner},
      {"keyboard", Keyboard},
      {"readable-pages-96", [] { return ReadablePages(96); }},
      {"readable-pages-120", [] { return ReadablePages(120); }},
      {"readable-pages-144", [] { return ReadablePages(144); }},
      {"small-drive", SmallDrive},
      {"upgrade-through-pages", UpgradeThroughPages},
  };
  auto scenario = scenarios.find(argv[1]);
  if (scenario == scenarios.end()) {
    fprintf(stderr, "unknown scenario %s\n", argv[1]);
    return 2;
  }
  bool completed = scenario->second();
  if (!completed) fprintf(stderr, "scenario %s stopped early\n", argv[1]);
  if (failures) fprintf(stderr, "%d check(s) failed in %s\n", failures, argv[1]);
  return completed && failures == 0 ? 0 : 1;
}
