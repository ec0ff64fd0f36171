// The progress page's restart question answered Yes, in a session of its
// own that restart-session-test.sh makes (never the shared one): the install
// is finished, then the session is ended for real with EWX_REBOOT, which
// under Wine ends this program too, with its page. So the script checks the
// outcome from outside: the question printed below, the uninstall record,
// the witness window asked and told, and the wineboot that was started.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <string>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "archive/InstallArchive.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "engine/ProgressState.h"
#include "engine/UninstallRecord.h"
#include "fileio/MessageBox.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFiles.h"
#include "ui/ProgressDialog.h"

namespace {

const char project[] = "Tarvo UI Restart Yes";

int AnswerYes(const char* text, const char*, UINT style, HWND, void*) {
  printf("asked: %s\n", text);
  fflush(stdout);
  return (style & MB_YESNO) ? IDYES : IDOK;
}

using testsupport::WriteWholeFile;

TEST(RestartQuestion, YesFinishesTheInstallThenEndsTheSession) {
  InstanceHandle = GetModuleHandleA(nullptr);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "tarvo-ui-restart\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(folder + "setup.dat", std::string("[Project Name]\r\n") + project +
                                                     "\r\n[Install To]\r\n" + folder + "target\r\n"));
  ASSERT_TRUE(WriteWholeFile(folder + "TarvoUninstall.exe", "stands in for the uninstaller"));
  std::string archivePath = folder + "setup.exe";
  ASSERT_TRUE(WriteWholeFile(archivePath, ""));  // packing needs an existing file
  {
    InstallArchive archive;
    archive.Open(archivePath.c_str(), true);
    ASSERT_TRUE(archive.AddFile((folder + "setup.dat").c_str()));
    ASSERT_TRUE(archive.AddFile((folder + "TarvoUninstall.exe").c_str()));
    ASSERT_TRUE(archive.Close());
  }
  std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + project;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());

  ASSERT_NE(testsupport::SessionWitnessProgram(), "") << "TARVO_SESSION_WITNESS is not set";
  std::string witnessLog = folder + "witness.log";
  DeleteFileA(witnessLog.c_str());
  testsupport::Program witness(testsupport::Quoted(testsupport::SessionWitnessProgram()) + " " +
                               testsupport::Quoted(witnessLog));
  ASSERT_TRUE(witness.Started());
  ASSERT_TRUE(testsupport::WaitForFileText(witnessLog, "ready"));
  SetMessageRecorder(AnswerYes, nullptr);
  {
    bool corrupted = true;
    InstallContext context(corrupted, archivePath.c_str());
    ASSERT_FALSE(corrupted);
    CurrentContext = &context;
    lstrcpyA(InstallSettings::projectName, project);
    lstrcpyA(InstallSettings::installTo, (folder + "target").c_str());
    // As if a file in use had been scheduled for the next start.
    InstallSettings::restartNeeded = true;
    InstallState state = {};
    ParseInstallCommandLine("setup.exe", state.command);
    RunInstall(state);
    CurrentContext = nullptr;
  }
  SetMessageRecorder(nullptr, nullptr);
  // Only where the end of the session spared this program.
  printf("page ended\n");
  EXPECT_NE(witness.Wait(60000), 0xFFFFFFFFu) << "the session did not end";
}

}  // namespace
