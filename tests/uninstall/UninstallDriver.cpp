// Drives TarvoUninstall.exe as a separate process, the way a person or the
// system's list of installed programs would: starts it, finds its page and
// its message boxes (class "#32770") among the windows of that process,
// reads their texts and presses their buttons.
//
//   driver process UNINSTALLER         scenarios on scratch records
//   driver registered PROJECT MODE CODE runs the product's registered
//       "UninstallString" (MODE silent: with " <Silent>"; page: answers Yes
//       on the page and OK on the closing message; quiet: the registered
//       "QuietUninstallString" as it stands) and expects exit CODE
//   driver hold FILE PROJECT            keeps FILE open without sharing while
//       the registered command runs silently; the file must be scheduled for
//       deletion at the next start and still be there
//
// Prints one line per failed check and exits 1 when any check failed.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "TestTree.h"
#include "tests/support/Processes.h"

namespace {

// Check adds to this count and nothing resets it, so one failed check anywhere makes the driver's
// exit code 1, even when later scenarios pass.
int failures = 0;

// A failed check is only counted and the caller carries on. Where later steps need the checked
// value, such as a window handle, the caller must test it again itself.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    printf("FAILED: %s\n", what.c_str());
  } else {
    printf("ok: %s\n", what.c_str());
  }
  // Output to a pipe or file is buffered, so without the flush the lines printed so far would be
  // lost if the driver were killed during one of its long waits.
  fflush(stdout);
}

// Owns the process and thread handles from start to destruction, so it must not be copied: two
// copies would close the same handles twice.
class Child {
 public:
  explicit Child(const std::string& commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcessA takes a non-const buffer, so the command is copied into one. The terminator
    // is added by hand because the iterator range leaves it out.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // With no application name given, Windows takes the program from the first part of the command
    // line. A path with spaces therefore has to arrive in quotes.
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info) != 0;
  }
  // A scenario that returns early, for instance because the page never came, leaves its process
  // running. It is ended here with code 99. In the scenarios the Child is declared after the
  // ScratchProduct and so is destroyed first, before the product's registry key and scratch folder
  // are cleaned up.
  ~Child() {
    if (!started) return;
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  // The exit code, or -1 when the process did not end within the wait.
  int Wait(DWORD ms = 30000) {
    // A process that never started also gives -1. The scratch scenarios expect codes from 0 to 3,
    // so -1 fails their checks.
    if (!started || WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<int>(code);
  }
  // A visible top-level "#32770" window of this process with the caption,
  // polled for a bounded time; null when none came.
  HWND WaitForDialog(const char* caption, DWORD ms = 20000) {
    // Waiting on the process doubles as the pause between two searches: 20000 ms makes at most 400
    // rounds of 50 ms. When the process ends, the wait returns at once and the answer is null
    // without using up the remaining time.
    for (DWORD waited = 0; waited < ms; waited += 50) {
      if (HWND window = testsupport::FindProcessDialog(info.dwProcessId, caption, 0)) return window;
      if (WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  bool started;

 private:
  PROCESS_INFORMATION info = {};
};

std::string Text(HWND dialog, int id) {
  // The buffer starts zeroed, so a missing control reads as an empty string; longer texts are cut
  // to 1999 characters. GetDlgItemTextA sends WM_GETTEXT, which also reads controls of another
  // process, where GetWindowText would not.
  char text[2000] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void Press(HWND dialog, int id) {
  // Posted rather than sent: sending would block the driver until the dialog's handler returned,
  // and the driver has to be free to look for the next window.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const int questionId = 2002;  // the page's question text

using testsupport::Quoted;

// A scratch product: an install folder with two files in a sub folder, its
// script copy and banner copy, and a registry entry.
struct ScratchProduct {
  // The tag tells the scenarios apart and the process id tells runs apart, so two drivers do not
  // share a registry key. Tag "no" in process 1234 gives the name TarvoDriven-no-1234.
  explicit ScratchProduct(const std::string& tag)
      : scratch(tag.c_str()),
        name("TarvoDriven-" + tag + "-" + std::to_string(GetCurrentProcessId())),
        installTo(scratch / "Apps\\Product"),
        copy(scratch / ("TarvoUninstall-" + name + ".dat")),
        key(std::string(testtree::UninstallKeyPrefix()) + name) {
    testtree::WriteFile(installTo + "\\bin\\tool.exe", "x");
    testtree::WriteFile(installTo + "\\bin\\tool.txt", "x");
    // The script lists both files written above. Gone expects the whole install folder to vanish,
    // so a file added above needs its [CopyFile] entry here too.
    testtree::WriteFile(copy, testtree::Script({"[Project Name]", name, "[Install To]", installTo,
                                                "[CopyFile]", "tool.exe", "<Destination>\\bin\\tool.exe",
                                                "[CopyFile]", "tool.txt", "<Destination>\\bin\\tool.txt"}));
    testtree::WriteValue(key, "DisplayName", name);
  }
  // Clears the entry when the scenario left it in place, as after No. When the uninstaller has
  // already removed it, the call fails and the result is ignored.
  ~ScratchProduct() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()); }
  std::string Command(const std::string& uninstaller) const {
    return Quoted(uninstaller) + " <uninstall>" + copy;
  }
  // Looks at tool.exe and the script copy only, so callers check the registry entry separately.
  bool Installed() const { return testtree::IsFile(installTo + "\\bin\\tool.exe") && testtree::IsFile(copy); }
  // Not the opposite of Installed: after a partial removal both can be false.
  bool Gone() const {
    return !testtree::FileExists(installTo) && !testtree::FileExists(copy) && !testtree::KeyExists(key);
  }

  // Members are initialised in the order declared here, not in the order of the constructor's
  // list. scratch must stay ahead of the paths built from it, and name ahead of copy and key.
  testtree::Scratch scratch;
  std::string name, installTo, copy, key;
};

void PageAnsweredNo(const std::string& uninstaller) {
  ScratchProduct product("no");
  Child child(product.Command(uninstaller));
  HWND page = child.WaitForDialog(("Uninstall " + product.name).c_str());
  Check(page != nullptr, "page shows with the product's name in its caption");
  if (page == nullptr) return;
  Check(Text(page, questionId) == "Remove " + product.name + " and all of its components?",
        "page asks the question: " + Text(page, questionId));
  Press(page, IDNO);
  Check(child.Wait() == 1, "No ends with exit code 1");
  Check(product.Installed() && testtree::KeyExists(product.key), "No leaves everything in place");
}

void PageAnsweredYes(const std::string& uninstaller) {
  ScratchProduct product("yes");
  Child child(product.Command(uninstaller));
  HWND page = child.WaitForDialog(("Uninstall " + product.name).c_str());
  Check(page != nullptr, "page shows");
  if (page == nullptr) return;
  Press(page, IDYES);
  HWND box = child.WaitForDialog("Uninstaller");
  Check(box != nullptr, "closing message shows");
  if (box != nullptr) {
    // A message box keeps its text in a static control with the id 0xFFFF.
    Check(Text(box, 0xFFFF) == product.name + " was removed.", "closing message: " + Text(box, 0xFFFF));
    // The message box keeps the process alive until it is answered. Without this press Wait would
    // run its full 30 seconds and return -1.
    Press(box, IDOK);
  }
  Check(child.Wait() == 0, "Yes ends with exit code 0");
  // Checked only after the process has ended, since the removal could still be under way before
  // that.
  Check(product.Gone(), "files, folders, script copy and registry entry are gone");
}

void SilentWithFileInUse(const std::string& uninstaller) {
  ScratchProduct product("busy");
  std::string busy = product.installTo + "\\bin\\tool.exe";
  // Share mode 0 refuses every other open of the file, including one for deletion, for as long as
  // the handle lives.
  HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  Check(held != INVALID_HANDLE_VALUE, "file held open");
  Child child(product.Command(uninstaller) + " <Silent>");
  int code = child.Wait();
  // The handle must outlive the child process; closed any earlier, the file could be deleted
  // normally and the run would not meet a file in use.
  CloseHandle(held);
  Check(code == 2, "silent run with a file in use ends with exit code 2, got " + std::to_string(code));
  Check(testtree::IsFile(busy), "the file in use is still there");
  Check(testtree::IsPendingDeletion(busy), "the file in use is scheduled for the next start");
  Check(!testtree::FileExists(product.installTo + "\\bin\\tool.txt"), "the free file is gone");
  Check(!testtree::FileExists(product.copy) && !testtree::KeyExists(product.key),
        "the record goes: only the restart is left to finish");
}

void PageWithFileInUse(const std::string& uninstaller) {
  ScratchProduct product("busypage");
  std::string busy = product.installTo + "\\bin\\tool.exe";
  HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  Child child(product.Command(uninstaller));
  HWND page = child.WaitForDialog(("Uninstall " + product.name).c_str());
  Check(page != nullptr, "page shows");
  if (page != nullptr) Press(page, IDYES);
  // No early return here, unlike in the scenarios without a held file, so that CloseHandle below
  // is reached on every path. Without a page the second search is skipped, as no closing message
  // can follow.
  HWND box = page != nullptr ? child.WaitForDialog("Uninstaller") : nullptr;
  Check(box != nullptr, "closing message shows");
  if (box != nullptr) {
    std::string text = Text(box, 0xFFFF);
    Check(Contains(text, "could not be removed yet") && Contains(text, busy) &&
              Contains(text, "removed when Windows restarts"),
          "closing message lists the file in use: " + text);
    Press(box, IDOK);
  }
  int code = child.Wait();
  CloseHandle(held);
  Check(code == 2, "a file in use makes the exit code 2, got " + std::to_string(code));
  Check(testtree::IsFile(busy) && testtree::IsPendingDeletion(busy), "the file in use is scheduled, not lost");
}

// Wine's per-program Windows version, so that a copy of the uninstaller sees
// the Windows 95 family, which has no deletion at the next start.
struct Windows98Copy {
  // Wine picks these settings by the program's file name, so the last part of the key must equal
  // the name of the copy. The uninstaller under its own name keeps the normal version.
  Windows98Copy(const std::string& uninstaller, const testtree::Scratch& scratch)
      : path(scratch / "TarvoUninstall98.exe"),
        key("Software\\Wine\\AppDefaults\\TarvoUninstall98.exe") {
    CopyFileA(uninstaller.c_str(), path.c_str(), FALSE);
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) == ERROR_SUCCESS) {
      // The size of a REG_SZ value includes the terminator: five characters of "win98" plus one.
      RegSetValueExA(handle, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
      RegCloseKey(handle);
    }
  }
  ~Windows98Copy() { RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str()); }
  std::string path, key;
};

void FileInUseOnWindows95Family(const std::string& uninstaller) {
  ScratchProduct product("w98");
  // Must come before the Child, because the version setting has to be in the registry when the
  // copy starts.
  Windows98Copy copy(uninstaller, product.scratch);
  std::string busy = product.installTo + "\\bin\\tool.exe";
  HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  Child child(product.Command(copy.path) + " <Silent>");
  int code = child.Wait();
  CloseHandle(held);
  Check(code == 2, "Windows 95 family, file in use: exit code 2, got " + std::to_string(code));
  Check(testtree::IsFile(busy) && !testtree::IsPendingDeletion(busy),
        "Windows 95 family: the file in use stays and is not scheduled");
  Check(!testtree::FileExists(product.installTo + "\\bin\\tool.txt"), "Windows 95 family: the free file is gone");
  // The reverse of SilentWithFileInUse, where the script copy and the entry go although the exit
  // code is 2 there as well.
  Check(testtree::IsFile(product.copy) && testtree::KeyExists(product.key),
        "Windows 95 family: the record stays so that the uninstall can run again");
}

void MissingScriptCopy(const std::string& uninstaller) {
  testtree::Scratch scratch("missing");
  // This path is only named, never written. The uninstaller is expected to report it at once,
  // without showing its page first.
  std::string copy = scratch / "TarvoUninstall-Nothing.dat";
  Child child(Quoted(uninstaller) + " <uninstall>" + copy);
  HWND box = child.WaitForDialog("Uninstaller");
  Check(box != nullptr, "a missing script copy is reported");
  if (box != nullptr) {
    std::string text = Text(box, 0xFFFF);
    Check(Contains(text, copy) && Contains(text, "Nothing was removed."), "message: " + text);
    Press(box, IDOK);
  }
  Check(child.Wait() == 3, "missing script copy ends with exit code 3");

  Child silent(Quoted(uninstaller) + " <uninstall>" + copy + " <Silent>");
  // Null comes either from the process ending or from 1500 ms passing without a window. If a box
  // did open, it would stay unanswered, the Wait below would time out, and the destructor would
  // end the process.
  Check(silent.WaitForDialog("Uninstaller", 1500) == nullptr, "silent mode shows no message");
  Check(silent.Wait() == 3, "silent missing script copy ends with exit code 3");
}

// The registered command line of an installed product, from the registry.
std::string RegisteredCommand(const std::string& project, const char* value = "UninstallString") {
  std::string key = std::string(testtree::UninstallKeyPrefix()) + project;
  HKEY handle = nullptr;
  char text[1000] = {};
  // One byte is held back so that the text stays terminated even if the stored value has no
  // terminator. A missing key or value leaves the buffer zeroed and gives an empty string.
  DWORD size = sizeof text - 1;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
    RegQueryValueExA(handle, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(handle);
  }
  return text;
}

// The project name has to serve as registry key name, page caption and message text alike, since
// all three are built from it.
int Registered(const std::string& project, const std::string& mode, int expected) {
  const char* value = mode == "quiet" ? "QuietUninstallString" : "UninstallString";
  std::string command = RegisteredCommand(project, value);
  Check(!command.empty(), std::string(value) + " of " + project + ": " + command);
  if (command.empty()) return 1;
  // Any mode other than silent and quiet takes the page branch below.
  if (mode == "silent" || mode == "quiet") {
    Child child(mode == "quiet" ? command : command + " <Silent>");
    Check(child.WaitForDialog("Uninstaller", 1000) == nullptr, "silent mode shows no message");
    int code = child.Wait();
    Check(code == expected, "exit code " + std::to_string(code));
  } else {
    Child child(command);
    HWND page = child.WaitForDialog(("Uninstall " + project).c_str());
    Check(page != nullptr, "page shows");
    if (page == nullptr) return 1;
    Check(Text(page, questionId) == "Remove " + project + " and all of its components?",
          "question: " + Text(page, questionId));
    Press(page, IDYES);
    HWND box = child.WaitForDialog("Uninstaller");
    Check(box != nullptr, "closing message shows");
    if (box != nullptr) {
      // This text is expected whatever CODE was given, so page mode suits only runs that remove
      // everything.
      Check(Text(box, 0xFFFF) == project + " was removed.", "closing message: " + Text(box, 0xFFFF));
      Press(box, IDOK);
    }
    int code = child.Wait();
    Check(code == expected, "exit code " + std::to_string(code));
  }
  return failures == 0 ? 0 : 1;
}

int Hold(const std::string& path, const std::string& project) {
  // Opened before the command starts, so that the uninstaller finds the file already in use.
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  Check(held != INVALID_HANDLE_VALUE, "holding " + path);
  std::string command = RegisteredCommand(project);
  Child child(command + " <Silent>");
  int code = child.Wait();
  // A failed open was only counted by Check above, so the handle may be invalid here.
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  Check(code == 2, "a file in use makes the exit code 2, got " + std::to_string(code));
  Check(testtree::IsFile(path), "the file in use is not lost");
  Check(testtree::IsPendingDeletion(path), "the file in use is scheduled for the next start");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  // argc includes the program's own name, so "process" with one argument makes 3. A wrong number
  // of arguments falls through to the usage line.
  if (mode == "process" && argc == 3) {
    PageAnsweredNo(argv[2]);
    PageAnsweredYes(argv[2]);
    SilentWithFileInUse(argv[2]);
    PageWithFileInUse(argv[2]);
    FileInUseOnWindows95Family(argv[2]);
    MissingScriptCopy(argv[2]);
    return failures == 0 ? 0 : 1;
  }
  if (mode == "registered" && argc == 5) return Registered(argv[2], argv[3], atoi(argv[4]));
  if (mode == "hold" && argc == 4) return Hold(argv[2], argv[3]);
  printf("usage: driver process UNINSTALLER | registered PROJECT silent|page CODE | hold FILE PROJECT\n");
  // Differs from the 1 of failed checks, so a caller can tell a wrong command line from a failed
  // test.
  return 2;
}
