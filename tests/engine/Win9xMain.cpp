// Entry of the test executable that must see the Windows 95 family. Run as
// an NT-family program it sets Wine's per-program Windows version for its
// own file name to win98 and runs itself again, passing the arguments on;
// the child runs the tests. A child that still sees the NT family fails.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>

#include <string>

namespace {

const char* const relaunchedFlag = "--engine-relaunched";

bool SeesWindows95Family() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool SetWin98ForThisProgram() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  name = name.substr(name.find_last_of('\\') + 1);
  std::string key = "Software\\Wine\\AppDefaults\\" + name;
  HKEY opened;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool stored = RegSetValueExA(opened, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6) ==
                ERROR_SUCCESS;
  RegCloseKey(opened);
  return stored;
}

int RelaunchAsWindows98() {
  if (!SetWin98ForThisProgram()) {
    fprintf(stderr, "cannot set the per-program Windows version\n");
    return 1;
  }
  std::string commandLine = std::string(GetCommandLineA()) + " " + relaunchedFlag;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    fprintf(stderr, "cannot start the Windows 98 run (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  bool relaunched = false;
  for (int i = 1; i < argc; ++i) relaunched = relaunched || strcmp(argv[i], relaunchedFlag) == 0;
  if (!SeesWindows95Family()) {
    if (relaunched) {
      fprintf(stderr, "the win98 setting had no effect: the program still sees the NT family\n");
      return 1;
    }
    return RelaunchAsWindows98();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
