#include "tests/support/Processes.h"

#include <string.h>

#include <vector>

#include "tests/support/ScratchFiles.h"

namespace testsupport {

std::string TestProgramFolder() {
  char own[MAX_PATH];
  GetModuleFileNameA(nullptr, own, sizeof own);
  std::string path = own;
  return path.substr(0, path.find_last_of('\\') + 1);
}

std::string BuiltProgram(const char* name) {
  std::string path = TestProgramFolder();
  for (int level = 0; level < 2; ++level) path.erase(path.find_last_of('\\', path.size() - 2) + 1);
  return path + "bin\\" + name;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

Program::Program(const std::string& commandLine) {
  memset(&process, 0, sizeof process);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process) != FALSE;
}

Program::~Program() {
  if (!started) return;
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) Kill();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

DWORD Program::Wait(DWORD timeoutMs) const {
  if (!started || WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) return 0xFFFFFFFF;
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

void Program::Kill() const {
  HANDLE byId = OpenProcess(PROCESS_TERMINATE, FALSE, process.dwProcessId);
  if (byId != nullptr) {
    TerminateProcess(byId, 99);
    CloseHandle(byId);
  }
  WaitForSingleObject(process.hProcess, 30000);
}

namespace {

struct WindowSearch {
  DWORD processId;
  std::string caption;
  int controlId;
  HWND found;
};

BOOL CALLBACK MatchProcessDialog(HWND window, LPARAM parameter) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[32] = "", caption[1024] = "";
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  if (owner == search->processId && strcmp(className, "#32770") == 0 && search->caption == caption &&
      IsWindowVisible(window) && (search->controlId == 0 || GetDlgItem(window, search->controlId) != nullptr)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindProcessDialog(DWORD processId, const std::string& caption, int controlId) {
  WindowSearch search = {processId, caption, controlId, nullptr};
  EnumWindows(MatchProcessDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(const Program& run, const std::string& caption, int controlId) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50)) {
    if (HWND found = FindProcessDialog(run.Id(), caption, controlId)) return found;
    if (!run.Running()) return nullptr;
  }
  return nullptr;
}

std::string ControlText(HWND dialog, int id) {
  char text[1000] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

bool WaitForControlText(HWND dialog, int id, const char* text) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(50)) {
    if (ControlText(dialog, id) == text) return true;
  }
  return false;
}

std::string SessionWitnessProgram() {
  char path[MAX_PATH] = "";
  DWORD length = GetEnvironmentVariableA("TARVO_SESSION_WITNESS", path, sizeof path);
  return length < sizeof path ? path : "";
}

bool WaitForFileText(const std::string& path, const char* text) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(50)) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testsupport
