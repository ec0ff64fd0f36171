// Test helper run by an install script with [RunAndWaitFile]: keeps the
// install waiting until the file named by its argument exists (at most 60 s).
//
// As a marker ("mark PATH", the arguments of a launch under test): writes
// PATH at once, holding its own command line, then keeps running until
// PATH.release exists (at most 60 s), so that whoever looks for the process
// after its starter has ended still finds it.
#include <windows.h>

#include <string>

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '"')) text.pop_back();
  return text;
}

bool WaitForFile(const std::string& path) {
  for (int waited = 0; waited < 60000; waited += 50) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  std::string path = Trimmed(commandLine);
  if (path.compare(0, 5, "mark ") == 0) {
    path = Trimmed(path.substr(5));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    const char* full = GetCommandLineA();
    DWORD written = 0;
    WriteFile(file, full, lstrlenA(full), &written, nullptr);
    CloseHandle(file);
    return WaitForFile(path + ".release") ? 0 : 1;
  }
  return WaitForFile(path) ? 0 : 1;
}
