/*
 * Starts an installer as a child process and drives its dialogs from outside, through window
 * messages, polling and files exchanged with a screenshot helper. Start fills processInfo, which
 * the waits for exit and for dialogs and the destructor then use, so it has to come first. A
 * dialog handle found by WaitForDialog is what the methods that read, fill, press and photograph
 * take. The free functions at the end look at what a run leaves in the registry and in the
 * temporary folder.
 */
#include "Driver.h"

#include <stdio.h>

#include <vector>

#include "tests/support/Processes.h"

namespace {

// Pause between two looks at a condition, so a wait can overrun its timeout by about this much.
const DWORD pollMs = 50;

}  // namespace

// Zeroing processInfo makes a null hProcess mean that nothing was started, which the destructor
// relies on.
Driver::Driver(const std::string& scenarioDirectory) : directory(scenarioDirectory), processInfo() {}

Driver::~Driver() {
  if (processInfo.hProcess) {
    // A scenario that failed half-way must not leave its installer behind.
    if (WaitForSingleObject(processInfo.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(processInfo.hProcess, 1);
    CloseHandle(processInfo.hProcess);
    CloseHandle(processInfo.hThread);
  }
}

bool Driver::Start(const std::string& exe, const std::string& arguments) {
  std::string commandLine = "\"" + directory + exe + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &processInfo) != 0;
}

// Returns -1 when the process has not ended within the timeout.
int Driver::WaitForExit(DWORD timeoutMs) {
  if (WaitForSingleObject(processInfo.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(processInfo.hProcess, &code);
  return static_cast<int>(code);
}

HWND Driver::WaitForDialog(const char* caption, int controlId, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  do {
    if (HWND found = testsupport::FindProcessDialog(processInfo.dwProcessId, caption, controlId)) return found;
    // Doubles as the pause between searches, and ends the search early once the process has exited
    // and can open no more windows.
    if (WaitForSingleObject(processInfo.hProcess, pollMs) == WAIT_OBJECT_0) break;
  } while (GetTickCount() - start < timeoutMs);
  fprintf(stderr, "no window \"%s\" (control %d) within %lu ms\n", caption, controlId,
          static_cast<unsigned long>(timeoutMs));
  return nullptr;
}

bool Driver::WaitGone(HWND window, DWORD timeoutMs) {
  // The unsigned difference of two tick counts stays right when the counter wraps: from 0xFFFFFFF0
  // to 0x10 is 32 ms.
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(pollMs);
  }
  return true;
}

bool Driver::WaitForText(HWND dialog, int id, const char* text, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (Text(dialog, id) != text) {
    // A closed dialog can no longer change its text, so the wait ends without using up the
    // timeout.
    if (!IsWindow(dialog) || GetTickCount() - start >= timeoutMs) {
      fprintf(stderr, "control %d reads \"%s\", not \"%s\"\n", id, Text(dialog, id).c_str(), text);
      return false;
    }
    Sleep(pollMs);
  }
  return true;
}

// A dialog that took an answer for an end ends before its thread takes its
// next message: once a message sent to it is answered (or it is gone), the
// dialog has either ended or stayed. No waiting for a time.
bool Driver::StaysOpen(HWND dialog) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
  return IsWindow(dialog) != 0;
}

// Sends WM_GETTEXT because GetWindowText cannot read a control of another process. The time limit
// keeps a hung installer from blocking the test. A missing control reads as empty text.
std::string Driver::Text(HWND dialog, int id) {
  char text[2048];
  text[0] = '\0';
  HWND control = GetDlgItem(dialog, id);
  if (!control) return "";
  SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  text[sizeof text - 1] = '\0';
  return text;
}

std::string Driver::Caption(HWND window) {
  char text[1024];
  text[0] = '\0';
  GetWindowTextA(window, text, sizeof text);
  return text;
}

void Driver::SetText(HWND dialog, int id, const char* text) {
  SendMessageTimeoutA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

// Posted rather than sent, so the call returns even when the button's handler opens a modal
// dialog.
void Driver::Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Driver::Shot(HWND window, const char* name) {
  // The client area: without a window manager the frame and caption are not
  // drawn on the X screen.
  RECT rect;
  if (!GetClientRect(window, &rect)) return false;
  // Treats the rectangle as two points and moves both to screen coordinates. A 500 by 350 client
  // area at 100,80 becomes 100,80,600,430 and is requested as "100 80 500 350".
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  SetForegroundWindow(window);
  // Let the page paint before the picture is taken.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);
  // The request is written as .part and then renamed, so the helper never picks up a half-written
  // one. Use a new name for each shot: MoveFileA fails if the .request file already exists.
  std::string base = directory + "shots\\" + name;
  char request[128];
  snprintf(request, sizeof request, "%ld %ld %ld %ld\n", rect.left, rect.top,
           rect.right - rect.left, rect.bottom - rect.top);
  // The helper renames .request to .done when the picture is written.
  if (!WriteWholeFile(base + ".part", request) ||
      !MoveFileA((base + ".part").c_str(), (base + ".request").c_str()))
    return false;
  DWORD start = GetTickCount();
  while (!FileExists(base + ".done")) {
    if (GetTickCount() - start >= 15000) {
      fprintf(stderr, "no screenshot %s\n", name);
      return false;
    }
    Sleep(pollMs);
  }
  return true;
}

std::string Driver::DesktopIcon(HWND window, const char* name) {
  // Wine keeps the X window of a top-level window in this property (Wine
  // does not answer WM_GETICON from another process).
  HANDLE xWindow = GetPropA(window, "__wine_x11_whole_window");
  if (!xWindow) return "";
  std::string base = directory + "shots\\" + name;
  char request[32];
  snprintf(request, sizeof request, "0x%lx\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(xWindow)));
  if (!WriteWholeFile(base + ".part", request) ||
      !MoveFileA((base + ".part").c_str(), (base + ".icon-request").c_str()))
    return "";
  DWORD start = GetTickCount();
  while (!FileExists(base + ".icon")) {
    if (GetTickCount() - start >= 15000) return "";
    Sleep(pollMs);
  }
  Sleep(pollMs);  // written before it is renamed into place; read once whole
  return ReadWholeFile(base + ".icon");
}

std::string RegistryText(const char* keyPath, const char* valueName, bool* exists) {
  if (exists) *exists = false;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char data[1024];
  // Leaves one byte for the terminator added below, as registry strings may be stored without one.
  // A value over 1023 bytes fails the query and reads as absent.
  DWORD size = sizeof data - 1, type = 0;
  std::string text;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
      ERROR_SUCCESS) {
    data[size] = '\0';
    text = data;
    if (exists) *exists = true;
  }
  RegCloseKey(key);
  return text;
}

bool RegistryKeyExists(const char* keyPath) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string FindWorkDirectory(const std::string& projectName) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = temp;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  WIN32_FIND_DATAA data;
  HANDLE scan = FindFirstFileA((folder + "TVI*").c_str(), &data);
  if (scan == INVALID_HANDLE_VALUE) return "";
  std::string found;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::string directory = folder + data.cFileName + "\\";
    std::string script = ReadWholeFile(directory + "setup.dat");
    // The line breaks on both sides make the name match a whole line, so "App" does not match "App
    // 2". The first matching folder ends the scan.
    if (script.find("\r\n" + projectName + "\r\n") != std::string::npos) found = directory;
  } while (found.empty() && FindNextFileA(scan, &data));
  FindClose(scan);
  return found;
}
