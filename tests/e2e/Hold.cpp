// Test helper run by an install script with [RunAndWaitFile]: keeps the
// install waiting until the file named by its argument exists (at most 60 s).
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  std::string path = commandLine;
  while (!path.empty() && (path.front() == ' ' || path.front() == '"')) path.erase(0, 1);
  while (!path.empty() && (path.back() == ' ' || path.back() == '"')) path.pop_back();
  for (int waited = 0; waited < 60000; waited += 50) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(50);
  }
  return 1;
}
