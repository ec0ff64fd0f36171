// Pages that cannot be created (this test program carries no dialog
// templates): DialogBoxParamA returns -1, which must not count as the
// user's go-ahead, and an install whose progress page never showed must not
// leave an uninstall record.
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
#include "fileio/MessageBox.h"
#include "tests/support/ScratchFiles.h"
#include "ui/ProgressDialog.h"
#include "ui/ReadyDialog.h"

namespace {

const char project[] = "Tarvo UI Unshown Page";

std::string TempPath(const std::string& name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

using testsupport::WriteWholeFile;

struct Messages {
  std::vector<std::string> texts;
};

// Answers at once with IDOK. The context must be the Messages object given to SetMessageRecorder,
// and that object must outlive the registration.
int Record(const char* text, const char*, UINT, HWND, void* context) {
  static_cast<Messages*>(context)->texts.push_back(text);
  return IDOK;
}

TEST(UnshownPages, ReadyPageThatCannotBeCreatedIsNoGoAhead) {
  InstanceHandle = GetModuleHandleA(nullptr);
  // Checks the premise first: with the template present, this call would open a modal page and
  // wait for a user.
  ASSERT_EQ(DialogBoxParamA(InstanceHandle, MAKEINTRESOURCEA(102), nullptr, ReadyDialogProc, 0),
            -1)
      << "this test needs a program without the dialog templates";
  InstallState state = {};
  ParseInstallCommandLine("setup.exe", state.command);
  EXPECT_FALSE(RunReadyPage(state));
}

TEST(UnshownPages, ProgressPageThatCannotBeCreatedWritesNoUninstallRecord) {
  InstanceHandle = GetModuleHandleA(nullptr);
  std::string folder = TempPath("tarvo-ui-unshown\\");
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string script = folder + "setup.dat";
  ASSERT_TRUE(WriteWholeFile(script, std::string("[Project Name]\r\n") + project +
                                         "\r\n[Install To]\r\n" + folder +
                                         "target\r\n[Action]\r\nInstalling\r\n"));
  std::string uninstaller = folder + "TarvoUninstall.exe";
  ASSERT_TRUE(WriteWholeFile(uninstaller, "stands in for the uninstaller"));
  std::string archivePath = folder + "setup.exe";
  ASSERT_TRUE(WriteWholeFile(archivePath, ""));  // packing needs an existing file
  {
    InstallArchive archive;
    archive.Open(archivePath.c_str(), true);
    ASSERT_TRUE(archive.AddFile(script.c_str()));
    ASSERT_TRUE(archive.AddFile(uninstaller.c_str()));
    ASSERT_TRUE(archive.Close());
  }
  std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + project;
  // A key left by an earlier run would fail the check below, though this install wrote nothing.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());

  Messages messages;
  SetMessageRecorder(Record, &messages);
  {
    // Starts true, so the next check proves that the constructor cleared it.
    bool corrupted = true;
    InstallContext context(corrupted, archivePath.c_str());
    ASSERT_FALSE(corrupted);
    CurrentContext = &context;
    // Must be the name used in key and in the .dat path below, or the checks would look in the
    // wrong place.
    lstrcpyA(InstallSettings::projectName, project);
    lstrcpyA(InstallSettings::installTo, (folder + "target").c_str());
    InstallState state = {};
    ParseInstallCommandLine("setup.exe", state.command);
    RunInstall(state);
    // The context dies at the end of this block, so the global must not go on pointing to it.
    CurrentContext = nullptr;
  }
  SetMessageRecorder(nullptr, nullptr);

  EXPECT_TRUE(ProgressState::IsFinished()) << "RunInstall returned before the worker ended";
  EXPECT_TRUE(ProgressState::IsCancelRequested());
  HKEY opened;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS)
      << "an uninstall key was written for an install nobody saw";
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  std::string copy = std::string(system) + "\\TarvoUninstall-" + project + ".dat";
  EXPECT_EQ(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES);
  // ASSERT, because texts[0] is read next.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "The installation could not be shown and is incomplete.");
}

}  // namespace
