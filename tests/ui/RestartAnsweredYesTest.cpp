// The progress page's restart question answered Yes: the reboot is requested
// with EWX_REBOOT, the quit message ends the page, and the install still
// counts as finished (the uninstall record is written). Runs the real page
// under the test display; the reboot itself is intercepted.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "archive/InstallArchive.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "engine/ProgressState.h"
#include "engine/UninstallRecord.h"
#include "fileio/MessageBox.h"
#include "tests/support/ScratchFiles.h"
#include "ui/ProgressDialog.h"

namespace {

const char project[] = "Tarvo UI Restart Yes";

std::vector<UINT> rebootRequests;

BOOL WINAPI RecordReboot(UINT flags, DWORD) {
  rebootRequests.push_back(flags);
  return TRUE;
}

std::vector<std::string> questions;

int AnswerYes(const char* text, const char*, UINT style, HWND, void*) {
  questions.push_back(text);
  return (style & MB_YESNO) ? IDYES : IDOK;
}

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

TEST(RestartQuestion, YesRequestsTheRebootAndStillWritesTheRecord) {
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

  // An uninstaller that earlier tests left in the system folder (a real one
  // carries a version, so the unversioned stand-in would not replace it)
  // goes first; the folder is this test's under the lock.
  char systemFolder[MAX_PATH];
  GetSystemDirectoryA(systemFolder, MAX_PATH);
  DeleteFileA((std::string(systemFolder) + "\\TarvoUninstall.exe").c_str());

  SetExitWindowsFunction(RecordReboot);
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
  // The quit message that ended the page is still queued for this thread.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }

  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            "Your computer must be restarted inorder to finalize installation.\r\n\r\nRestart Now?");
  ASSERT_EQ(rebootRequests.size(), 1u);
  EXPECT_EQ(rebootRequests[0] & EWX_REBOOT, static_cast<UINT>(EWX_REBOOT));
  HKEY opened;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS)
      << "no uninstall record after the restart was requested";
  RegCloseKey(opened);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  DeleteFileA((std::string(system) + "\\TarvoUninstall-" + project + ".dat").c_str());
  // Under ctest's lock tarvo_system_folder the uninstaller there is this
  // archive's stand-in; it goes again so that no other test takes it for a
  // real one.
  std::string uninstaller = std::string(system) + "\\TarvoUninstall.exe";
  EXPECT_EQ(ReadWholeFile(uninstaller), "stands in for the uninstaller");
  DeleteFileA(uninstaller.c_str());
}

}  // namespace
