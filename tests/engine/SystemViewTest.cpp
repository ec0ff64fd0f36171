// What a 32-bit installer must do about the WOW64 layer of 64-bit Windows:
// the same tests pass in a 32-bit prefix (where nothing is redirected) and
// in the 64-bit one of tests/wow64, where the system folder a 32-bit program
// names is redirected to the 32-bit system folder and native code (the
// boot-time operations) takes names as they are written.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctype.h>

#include <string>

#include "TestSupport.h"
#include "engine/FileInstall.h"
#include "engine/FileReplace.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "fileio/SystemView.h"

using testsupport::SystemFolder;
using testsupport::SystemFolderNativeName;

namespace {

bool UnderWow64() { return SystemFolderNativeName() != SystemFolder(); }

std::string NativeOf(const std::string& path) {
  char native[MAX_PATH] = "";
  lstrcpynA(native, path.c_str(), MAX_PATH);
  EXPECT_TRUE(MakeNativePath(native)) << path;
  return native;
}

std::string Expanded(const std::string& path) {
  char expanded[MAX_PATH] = "";
  lstrcpynA(expanded, path.c_str(), MAX_PATH);
  EXPECT_TRUE(ExpandPathMacros(expanded)) << path;
  return expanded;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TEST(SystemView, NativeNamesOfPathsInTheSystemFolder) {
  std::string system = SystemFolder();
  std::string native = SystemFolderNativeName();
  std::string windows = system.substr(0, system.size() - 1);
  windows = windows.substr(0, windows.rfind('\\') + 1);
  const struct {
    std::string path, expected;
  } cases[] = {
      {system + "tarvo.dll", native + "tarvo.dll"},
      {Upper(system) + "Sub\\tarvo.dll", UnderWow64() ? native + "Sub\\tarvo.dll" : Upper(system) + "Sub\\tarvo.dll"},
      // Folders that 32-bit programs reach unredirected keep their names.
      {system + "drivers\\etc\\hosts", system + "drivers\\etc\\hosts"},
      {system + "spool\\x.txt", system + "spool\\x.txt"},
      // Only the folder itself, not a name that begins the same way.
      {windows + "system32x\\tarvo.dll", windows + "system32x\\tarvo.dll"},
      {"C:\\Program Files\\Tarvo\\a.dll", "C:\\Program Files\\Tarvo\\a.dll"},
      {"relative\\a.dll", "relative\\a.dll"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeOf(c.path), c.expected) << c.path;
}

// With redirection off a system-folder name already is the native one, and
// it names the native folder: a file of the 32-bit system folder is not
// seen there.
TEST(SystemView, RedirectionOffReachesTheNativeSystemFolder) {
  std::string name = "tarvo-view-" + TestExecutableName() + ".txt";
  std::string native = SystemFolderNativeName() + name;
  ASSERT_TRUE(WriteWholeFile(native, "32"));
  EXPECT_TRUE(FileExists(SystemFolder() + name));
  {
    NativeFileView view(true);
    EXPECT_EQ(view.IsOff(), UnderWow64());
    EXPECT_EQ(NativeOf(SystemFolder() + name), SystemFolder() + name);
    EXPECT_EQ(FileExists(SystemFolder() + name), !UnderWow64());
  }
  // Back on when the view goes.
  EXPECT_TRUE(FileExists(SystemFolder() + name));
  EXPECT_EQ(NativeOf(SystemFolder() + name), native);
  DeleteFileA(native.c_str());
}

// "<System>" is the folder's native name, which the boot-time operations,
// native programs and the uninstall command are given.
TEST(SystemView, TheSystemMacroNamesTheFolderNatively) {
  EXPECT_EQ(Expanded("<System>tarvo.dll"), SystemFolderNativeName() + "tarvo.dll");
}

// The delayed operations are carried out by native code at the next start:
// registered under the native names, or they would miss the files.
TEST(SystemView, RestartOperationsNameTheFilesThemselves) {
  std::string name = "tarvo-restart-" + TestExecutableName();
  std::string native = Expanded("<System>" + name);
  ASSERT_TRUE(WriteWholeFile(native + ".dll", "old"));
  ASSERT_TRUE(WriteWholeFile(native + ".dll.~new", "new"));
  ASSERT_TRUE(WriteWholeFile(native + ".txt", "gone"));
  EXPECT_TRUE(ScheduleReplaceOnRestart((native + ".dll.~new").c_str(), (native + ".dll").c_str()));
  EXPECT_TRUE(ScheduleDeleteOnRestart((native + ".txt").c_str()));
  bool replaced = false, deleted = false;
  for (const auto& pair : PendingRenames()) {
    std::string from = Upper(WithoutNtPrefix(pair.first)), to = Upper(WithoutNtPrefix(pair.second));
    if (from == Upper(native + ".dll.~new") && to == Upper(native + ".dll")) replaced = true;
    if (from == Upper(native + ".txt") && to.empty()) deleted = true;
  }
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(deleted);
  for (const char* suffix : {".dll", ".dll.~new", ".txt"}) DeleteFileA((native + suffix).c_str());
  InstallSettings::restartNeeded = false;
  ResetOutcome();
}

// A 64-bit product's "<System>" and "<Program Files>" are the 64-bit
// folders; "<System (x86)>" is the 32-bit system folder in both modes.
TEST(SystemView, A64BitProductNamesThe64BitFolders) {
  std::string programFiles64;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE | 0x0100,
                    &key) == ERROR_SUCCESS) {
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
      programFiles64 = value;
    }
    RegCloseKey(key);
  }
  ASSERT_FALSE(programFiles64.empty());
  EXPECT_EQ(Expanded("<System (x86)>x.dll"), Expanded("<System>x.dll"));
  InstallSettings::product64 = true;
  EXPECT_EQ(Expanded("<System>x.dll"), SystemFolder() + "x.dll");
  EXPECT_EQ(Expanded("<System (x86)>x.dll"), SystemFolderNativeName() + "x.dll");
  EXPECT_EQ(Expanded("<Program Files>\\Tarvo"), programFiles64 + "\\Tarvo");
  InstallSettings::product64 = false;
}
