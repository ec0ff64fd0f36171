#include "context/Elevation.h"

#include <shellapi.h>
#include <string.h>

#include "format/ScriptFormat.h"
#include "fileio/handles/Handles.h"

bool LacksElevation() {
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
  // Systems before Vista refuse this class of information.
  TOKEN_ELEVATION elevation = {1};
  DWORD size = 0;
  return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated == 0;
}

ElevatedRun RunElevatedCopy(const char* arguments) {
  ElevatedRun run = {false, false, 0};
  char program[MAX_PATH];
  char folder[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return run;
  // An elevated program otherwise starts in the system folder: a relative
  // log path would land there.
  length = GetCurrentDirectoryA(MAX_PATH, folder);
  size_t switchLength = strlen(elevatedSwitch);
  size_t argumentsLength = strlen(arguments);
  HeapBytes parameters(AllocateHeapBytes(switchLength + argumentsLength + 1));
  if (parameters.Get() == nullptr) return run;
  char* text = reinterpret_cast<char*>(parameters.Get());
  memcpy(text, elevatedSwitch, switchLength);
  memcpy(text + switchLength, arguments, argumentsLength + 1);
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "runas";
  info.lpFile = program;
  info.lpParameters = text;
  info.lpDirectory = length > 0 && length < MAX_PATH ? folder : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) {
    run.declined = GetLastError() == ERROR_CANCELLED;
    return run;
  }
  ProcessHandle process(info.hProcess);
  run.started = true;
  run.exitCode = 1;
  WaitForSingleObject(process.Get(), INFINITE);
  GetExitCodeProcess(process.Get(), &run.exitCode);
  return run;
}
