#pragma once
// Programs of the build run as real processes by the Windows tests: where
// the build put them, a started process ended by its id when the test is
// done with it, and the dialogs it shows, found and read as a person sees
// them. Plain Win32, never the code under test.
#include <windows.h>

#include <string>

namespace testsupport {

// What the tests read of an installer as another program or a person sees
// it: the key below HKEY_LOCAL_MACHINE that holds the products' uninstall
// entries, and controls of the wizard pages.
const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const int idInstallTo = 1012;   // the ready page's folder field
const int idActionLine = 1011;  // the progress page's line

// The folder of the running test program, with a trailing backslash.
std::string TestProgramFolder();
// A program of the build: the build puts the programs in <tree>\bin and the
// test programs two levels below the tree (<tree>\tests\<area>).
std::string BuiltProgram(const char* name);

std::string Quoted(const std::string& path);

// A started program; ended by its process id when the test is done with it.
class Program {
 public:
  explicit Program(const std::string& commandLine);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return started; }
  HANDLE Handle() const { return process.hProcess; }
  DWORD Id() const { return process.dwProcessId; }
  bool Running() const { return started && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
  // The exit code, or 0xFFFFFFFF when it did not start or end within timeoutMs.
  DWORD Wait(DWORD timeoutMs) const;
  // Ends the process the way a crash or a task manager does: by its id,
  // with no chance to clean up.
  void Kill() const;

 private:
  PROCESS_INFORMATION process;
  bool started;
};

// The visible dialog (window class "#32770", message boxes included) of the
// process with that caption and, unless controlId is 0, that control; null
// when there is none now.
HWND FindProcessDialog(DWORD processId, const std::string& caption, int controlId);
// The same, waited for at most a minute; null when it did not come or the
// process ended first.
HWND WaitForDialog(const Program& run, const std::string& caption, int controlId);
std::string ControlText(HWND dialog, int id);
// Waits at most 30 s for a control of the dialog to read text.
bool WaitForControlText(HWND dialog, int id, const char* text);

// The session witness (tests\support\SessionWitness.exe, named by the
// environment variable TARVO_SESSION_WITNESS): a window that logs the
// end-of-session messages it receives to the file named on its command
// line. Only for sessions of their own: ending the session ends every
// program in it.
std::string SessionWitnessProgram();
// Waits at most 30 s for the file to hold text; false when it did not.
bool WaitForFileText(const std::string& path, const char* text);

}  // namespace testsupport
