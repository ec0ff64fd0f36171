#include "fileio/SystemLibrary.h"

#include <string.h>

#include "fileio/SystemView.h"
#include "fileio/Text.h"

namespace {

typedef DWORD(WINAPI* VersionInfoSizeFunction)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI* VersionInfoFunction)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* VersionQueryFunction)(LPCVOID, LPCSTR, LPVOID*, PUINT);
typedef BOOL(WINAPI* InitControlsFunction)(const void*);
typedef BOOL(WINAPI* DefaultDirectoriesFunction)(DWORD);
typedef BOOL(WINAPI* DllDirectoryFunction)(LPCSTR);

// Not in every SDK's headers (Windows 7 with KB2533623 and later).
const DWORD searchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

// An exported function of a system library, or null. The module is looked
// up once per slot; two threads that race here store the same handle.
FARPROC SystemFunction(void* volatile* slot, const char* fileName, const char* name) {
  void* module = InterlockedCompareExchangePointer(slot, nullptr, nullptr);
  if (module == nullptr) {
    module = LoadSystemLibrary(fileName);
    if (module == nullptr) return nullptr;
    InterlockedExchangePointer(slot, module);
  }
  return GetProcAddress(static_cast<HMODULE>(module), name);
}

FARPROC LoadedLibraryFunction(const char* fileName, const char* name) {
  HMODULE module = GetModuleHandleA(fileName);
  return module == nullptr ? nullptr : GetProcAddress(module, name);
}

void* volatile versionModule = nullptr;
void* volatile controlsModule = nullptr;

}  // namespace

HMODULE LoadSystemLibrary(const char* fileName) {
  char path[MAX_PATH];
  // The 32-bit system folder by its own name: the same library with the
  // file-system redirection of 64-bit Windows off as on.
  UINT length = SystemFolderNativeName(path);
  if (length == 0 || length >= sizeof path) return nullptr;
  if (path[length - 1] != '\\' && !AppendText(path, sizeof path, "\\")) return nullptr;
  if (!AppendText(path, sizeof path, fileName)) return nullptr;
  // The library's own dependencies are then looked up in its folder first.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryWithItsFolder(const char* path) {
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC KernelFunction(const char* name) { return LoadedLibraryFunction("kernel32.dll", name); }

FARPROC AdvapiFunction(const char* name) { return LoadedLibraryFunction("advapi32.dll", name); }

FARPROC ShellFunction(const char* name) { return LoadedLibraryFunction("shell32.dll", name); }

void RestrictLibrarySearch() {
  DefaultDirectoriesFunction setDefault =
      reinterpret_cast<DefaultDirectoriesFunction>(KernelFunction("SetDefaultDllDirectories"));
  if (setDefault != nullptr && setDefault(searchSystem32)) return;
  DllDirectoryFunction setDirectory =
      reinterpret_cast<DllDirectoryFunction>(KernelFunction("SetDllDirectoryA"));
  if (setDirectory != nullptr) setDirectory("");
}

DWORD SystemGetFileVersionInfoSize(const char* path, DWORD* handle) {
  VersionInfoSizeFunction function = reinterpret_cast<VersionInfoSizeFunction>(
      SystemFunction(&versionModule, "version.dll", "GetFileVersionInfoSizeA"));
  if (function == nullptr) return 0;
  return function(path, handle);
}

bool MayHoldVersionResource(const unsigned char* start, unsigned count) {
  if (count >= 2 && start[0] == 'M' && start[1] == 'Z') return true;
  return count >= 4 && memcmp(start, "SZDD", 4) == 0;
}

BOOL SystemGetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data) {
  VersionInfoFunction function =
      reinterpret_cast<VersionInfoFunction>(SystemFunction(&versionModule, "version.dll", "GetFileVersionInfoA"));
  if (function == nullptr) return FALSE;
  return function(path, handle, size, data);
}

BOOL SystemVerQueryValue(const void* block, const char* subBlock, void** buffer, UINT* length) {
  VersionQueryFunction function =
      reinterpret_cast<VersionQueryFunction>(SystemFunction(&versionModule, "version.dll", "VerQueryValueA"));
  if (function == nullptr) return FALSE;
  return function(block, subBlock, buffer, length);
}

BOOL SystemInitCommonControlsEx(const void* controls) {
  InitControlsFunction function =
      reinterpret_cast<InitControlsFunction>(SystemFunction(&controlsModule, "comctl32.dll", "InitCommonControlsEx"));
  if (function == nullptr) return FALSE;
  return function(controls);
}
