#include "engine/SelfRegistration.h"

#include "format/RunLog.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "format/PeImage.h"
#include "format/RunLog.h"
#include "fileio/DiskFile.h"
#include "fileio/SystemLibrary.h"
#include "fileio/SystemView.h"
#include "fileio/handles/Handles.h"

// Constructed during static initialisation; its destructor frees the copies
// and the array at process exit.
TextList SelfRegistrationQueue;

namespace {

// The key of the mark under the first translation of the version
// information: language, then code page, four upper-case hex digits each.
bool HasSelfRegisterMark(const unsigned char* information) {
  DWORD* translations = nullptr;
  UINT length = 0;
  if (!SystemVerQueryValue(information, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &length) ||
      translations == nullptr || length < sizeof(DWORD)) {
    return false;
  }
  unsigned short language = LOWORD(translations[0]);
  unsigned short codePage = HIWORD(translations[0]);
  char key[64];
  snprintf(key, sizeof key, "\\StringFileInfo\\%04hX%04hX\\OLESelfRegister", language, codePage);
  void* mark = nullptr;
  UINT markLength = 0;
  return SystemVerQueryValue(information, key, &mark, &markLength) != FALSE;
}

}  // namespace

bool IsSelfRegistering(const char* path) {
  DWORD handle = 0;
  DWORD size = SystemGetFileVersionInfoSize(path, &handle);
  if (size == 0) return false;
  HeapBytes information(AllocateHeapBytes(size));
  if (information.Get() == nullptr || !SystemGetFileVersionInfo(path, handle, size, information.Get())) {
    return false;
  }
  return HasSelfRegisterMark(information.Get());
}

void QueueIfSelfRegistering(const char* path) {
  if (IsSelfRegistering(path)) SelfRegistrationQueue.Add(path);
}

bool NeedsNativeRegistration(const char* path) {
  if (!InstallSettings::product64) return false;
  NativeFileView view(IsInRedirectedSystemFolder(path));
  DiskFile file;
  if (!file.Open(path, GENERIC_READ, OPEN_EXISTING, false, true)) return false;
  unsigned char start[peProbeSize];
  DWORD read = file.Read(start, sizeof start, AtStart);
  return ReadPeMachine(start, read) == PeMachine::X64;
}

bool RunNativeRegistration(const char* path, bool unregister) {
  char command[3 * MAX_PATH];
  char program[MAX_PATH];
  UINT length = GetSystemDirectoryA(program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  int written = snprintf(command, sizeof command, "\"%s\\regsvr32.exe\" /s %s\"%s\"", program,
                         unregister ? "/u " : "", path);
  if (written < 0 || static_cast<size_t>(written) >= sizeof command) return false;
  // With redirection off the system folder is the 64-bit one, and so is
  // the registration program started from it.
  NativeFileView view(true);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  ProcessHandle processHandle(process.hProcess);
  KernelHandle threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  return GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == 0;
}

void RegisterQueuedLibraries() {
  typedef HRESULT(STDAPICALLTYPE * RegisterFunction)();
  // Registrations often create COM objects; COM is up on this (worker)
  // thread for them, and ends again with this scope.
  ComScope com;
  int failed = 0;
  for (int i = 0; i < SelfRegistrationQueue.Count(); ++i) {
    const char* path = SelfRegistrationQueue.At(i);
    bool registered;
    if (NeedsNativeRegistration(path)) {
      registered = RunNativeRegistration(path, false);
    } else {
      LoadedLibrary library(LoadLibraryWithItsFolder(path));
      RegisterFunction registerServer =
          library.Holds() ? reinterpret_cast<RegisterFunction>(GetProcAddress(library.Get(), "DllRegisterServer"))
                          : nullptr;
      // A library that cannot be loaded, or whose registration fails, leaves
      // the install incomplete; one without the export has nothing to do.
      registered = library.Holds() && (registerServer == nullptr || SUCCEEDED(registerServer()));
    }
    if (!registered) RecordOutcome(InstallIncomplete);
    failed += !registered;
    LogLine("Registration %s: %s", registered ? "done" : "failed", path);
  }
  LogLine("Libraries: %d registered, %d failed", SelfRegistrationQueue.Count() - failed, failed);
  SelfRegistrationQueue.Clear();
}
