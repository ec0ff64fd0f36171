// RestartWindows with the real ExitWindowsEx, in a session of its own (run by
// restart-session-test.sh, one test at a time, never in the shared session).
// A witness window shows how the session ended it: asked and told with
// EWX_REBOOT, ended unasked when EWX_FORCE is added. The forced end takes
// this program with it, so the script checks that case from outside.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/UninstallRecord.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFiles.h"

namespace {

bool ShutdownPrivilegeEnabled() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID shutdown;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown);
  char buffer[4096];
  DWORD size = 0;
  bool enabled = false;
  if (GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
    TOKEN_PRIVILEGES* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer);
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
      if (entry.Luid.LowPart == shutdown.LowPart && entry.Luid.HighPart == shutdown.HighPart) {
        enabled = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

void SetShutdownPrivilege(bool enabled) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  privileges.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

std::string WitnessLog(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "tarvo-restart-" + name + ".log";
}

TEST(RestartWindows, EnablesThePrivilegeAsksTheSessionToEndAndQuits) {
  ASSERT_NE(testsupport::SessionWitnessProgram(), "") << "TARVO_SESSION_WITNESS is not set";
  std::string log = WitnessLog("asked");
  testsupport::Program witness(testsupport::Quoted(testsupport::SessionWitnessProgram()) + " " +
                               testsupport::Quoted(log));
  ASSERT_TRUE(witness.Started());
  ASSERT_TRUE(testsupport::WaitForFileText(log, "ready"));
  SetShutdownPrivilege(false);
  ASSERT_FALSE(ShutdownPrivilegeEnabled());

  RestartWindows(EWX_REBOOT);

  EXPECT_TRUE(ShutdownPrivilegeEnabled());
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_NE(witness.Wait(60000), 0xFFFFFFFFu) << "the end of the session did not end the witness";
  EXPECT_EQ(testsupport::ReadWholeFile(log), "ready\nquery 0\nend 1 0\n");
}

TEST(RestartWindows, ForcedEndsTheSessionUnasked) {
  ASSERT_NE(testsupport::SessionWitnessProgram(), "") << "TARVO_SESSION_WITNESS is not set";
  std::string log = WitnessLog("forced");
  testsupport::Program witness(testsupport::Quoted(testsupport::SessionWitnessProgram()) + " " +
                               testsupport::Quoted(log));
  ASSERT_TRUE(witness.Started());
  ASSERT_TRUE(testsupport::WaitForFileText(log, "ready"));
  RestartWindows(EWX_REBOOT | EWX_FORCE);
  // Only where the forced end spared this program.
  EXPECT_NE(witness.Wait(60000), 0xFFFFFFFFu) << "the forced end of the session did not end the witness";
  EXPECT_EQ(testsupport::ReadWholeFile(log), "ready\n");
}

}  // namespace
