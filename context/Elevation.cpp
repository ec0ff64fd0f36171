#include "context/Elevation.h"

#include "format/ScriptFormat.h"
#include "fileio/ShellStart.h"
#include "fileio/handles/Handles.h"
#include "fileio/Text.h"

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
  // In static storage: a command line holds at most 32767 characters.
  static char program[MAX_PATH];
  static char folder[MAX_PATH];
  static char parameters[32768];
  ElevatedRun run = {false, false, 1};
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !CopyText(parameters, sizeof parameters, elevatedSwitch) ||
      !AppendText(parameters, sizeof parameters, arguments)) {
    return run;
  }
  // An elevated program otherwise starts in the system folder: a relative
  // log path would land there.
  length = GetCurrentDirectoryA(MAX_PATH, folder);
  HANDLE started = nullptr;
  if (!ShellStart("runas", program, parameters, length - 1 < MAX_PATH - 1 ? folder : nullptr, &started)) {
    run.declined = GetLastError() == ERROR_CANCELLED;
    return run;
  }
  ProcessHandle process(started);
  run.started = true;
  WaitForSingleObject(process.Get(), INFINITE);
  GetExitCodeProcess(process.Get(), &run.exitCode);
  return run;
}
