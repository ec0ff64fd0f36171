#include <gtest/gtest.h>
#include <shlobj.h>
#include <string.h>

#include <string>

#include "TestSupport.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"

namespace {

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string WindowsFolder() {
  char path[MAX_PATH];
  GetWindowsDirectoryA(path, sizeof path);
  return WithBackslash(path);
}

std::string ProgramFilesFolder() {
  std::string value;
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                        value)) {
    return "";
  }
  return WithBackslash(value.c_str());
}

std::string Expand(const std::string& text, bool* accepted = nullptr) {
  char path[MAX_PATH];
  strcpy(path, text.c_str());
  bool result = ExpandPathMacros(path);
  if (accepted != nullptr) *accepted = result;
  return path;
}

class PathMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    strcpy(InstallSettings::installTo, "C:\\Example\\App");
  }
  void TearDown() override { ResetEngineState(); }
};

TEST_F(PathMacros, EachMacroBecomesItsFolderWithOneBackslash) {
  std::string programFiles = ProgramFilesFolder();
  ASSERT_FALSE(programFiles.empty());
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"<System>TarvoUninstall.exe", testsupport::SystemFolderNativeName() + "TarvoUninstall.exe"},
      {"<System>\\x.dll", testsupport::SystemFolderNativeName() + "x.dll"},
      {"<Windows>\\WININIT.INI", WindowsFolder() + "WININIT.INI"},
      {"<Destination>\\editor.exe", "C:\\Example\\App\\editor.exe"},
      {"<Destination>", "C:\\Example\\App\\"},
      {"<Program Files>\\Example\\Editor", programFiles + "Example\\Editor"},
      {"<Startup>\\Run.lnk", testsupport::ShellFolder(CSIDL_STARTUP) + "Run.lnk"},
      {"<Start Programs>\\Example\\Editor.lnk", testsupport::ShellFolder(CSIDL_PROGRAMS) + "Example\\Editor.lnk"},
      {"<Desktop>\\Editor.lnk", testsupport::ShellFolder(CSIDL_DESKTOPDIRECTORY) + "Editor.lnk"},
      {"<Common Desktop>\\Editor.lnk", testsupport::ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "Editor.lnk"},
      {"<Common Start Programs>\\Example\\Editor.lnk", testsupport::ShellFolder(CSIDL_COMMON_PROGRAMS) + "Example\\Editor.lnk"},
      {"<AppData>\\Example\\a.ini", testsupport::ShellFolder(CSIDL_APPDATA) + "Example\\a.ini"},
      {"<Local AppData>\\Example\\a.ini", testsupport::ShellFolder(CSIDL_LOCAL_APPDATA) + "Example\\a.ini"},
      {"<Common AppData>\\Example\\a.ini", testsupport::ShellFolder(CSIDL_COMMON_APPDATA) + "Example\\a.ini"},
      {"<Destination>\\a.txt;<Destination>\\b.txt", "C:\\Example\\App\\a.txt;C:\\Example\\App\\b.txt"},
      {"<System><Windows>", testsupport::SystemFolderNativeName() + WindowsFolder().substr(0)},
  };
  for (const Case& c : cases) {
    bool accepted = false;
    ASSERT_NE(c.expected.substr(0, 1), "\\") << "no folder for " << c.path << " here";
    EXPECT_EQ(Expand(c.path, &accepted), c.expected) << c.path;
    EXPECT_TRUE(accepted) << c.path;
  }
}

TEST_F(PathMacros, TextsThatAreNoMacrosStay) {
  const char* cases[] = {
      "<destination>\\x.exe", "<SYSTEM>x", "<TempInstall>setup.exe", "<uninstall>C:\\x.dat",
      "<Destination", "Destination>", "C:\\plain\\path.txt", "",
  };
  for (const char* path : cases) EXPECT_EQ(Expand(path), path) << path;
}

TEST_F(PathMacros, DoubledBackslashesAreReducedFromTheThirdCharacter) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\\\dir", "C:\\dir"},
      {"C:\\dir\\\\\\file", "C:\\dir\\\\file"},          // three become two
      {"C:\\dir\\\\\\\\file", "C:\\dir\\\\file"},        // four become two
      {"\\\\server\\share\\\\dir", "\\\\server\\share\\dir"},  // network path keeps its pair
      {"\\\\", "\\\\"},
      {"a\\", "a\\"},
      {"ab", "ab"},
      {"\\\\\\x", "\\\\\\x"},                            // the third is kept: its partner is the second
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.path), c.expected) << c.path;
}

TEST_F(PathMacros, DestinationIsReadAtEachCall) {
  EXPECT_EQ(Expand("<Destination>\\x"), "C:\\Example\\App\\x");
  strcpy(InstallSettings::installTo, "D:\\Other\\");
  EXPECT_EQ(Expand("<Destination>\\x"), "D:\\Other\\x");
  InstallSettings::installTo[0] = '\0';
  EXPECT_EQ(Expand("<Destination>\\x"), "\\x");
}

TEST_F(PathMacros, InsertedTextIsSearchedOnlyByLaterMacros) {
  // installTo naming "<Destination>" itself is replaced once, not forever.
  strcpy(InstallSettings::installTo, "C:\\<Destination>");
  EXPECT_EQ(Expand("<Destination>\\x"), "C:\\<Destination>\\x");
  // A later macro inside installTo is expanded, an earlier one is not.
  strcpy(InstallSettings::installTo, "<Program Files>\\App");
  EXPECT_EQ(Expand("<Destination>\\x"), ProgramFilesFolder() + "App\\x");
  strcpy(InstallSettings::installTo, "<System>App");
  EXPECT_EQ(Expand("<Destination>\\x"), "<System>App\\x");
}

TEST_F(PathMacros, WorkDirectoryOfTheRunningInstall) {
  TestInstall install("[Project Name]\r\nMacros\r\n");
  EXPECT_EQ(Expand("<Source>setup.dat"), install.WorkPath() + "setup.dat");
}

TEST_F(PathMacros, AnExpansionLongerThanAPathIsRefusedWhole) {
  std::string folder = "C:\\" + std::string(240, 'f');
  strcpy(InstallSettings::installTo, folder.c_str());  // 243 characters, 244 with the backslash
  struct Case {
    std::string path;
    bool accepted;
  } cases[] = {
      {"<Destination>" + std::string(15, 'n'), true},                     // 259 characters
      {"<Destination>" + std::string(16, 'n'), false},                    // 260
      {"<Windows>" + std::string(20, 'w') + "<Destination>\\" + std::string(200, 'n'), false},
      {"<Destination>\\a;<Destination>\\b", false},                       // fits once, not twice
  };
  for (const Case& c : cases) {
    bool accepted = !c.accepted;
    std::string result = Expand(c.path, &accepted);
    EXPECT_EQ(accepted, c.accepted) << c.path.size();
    if (c.accepted) {
      EXPECT_EQ(result, folder + "\\" + c.path.substr(13));
    } else {
      EXPECT_EQ(result, c.path);
    }
  }
  // An installTo of 260 characters can never be part of a path.
  std::string full(260, 'x');
  strcpy(InstallSettings::installTo, full.c_str());
  bool accepted = true;
  EXPECT_EQ(Expand("<Destination>", &accepted), "<Destination>");
  EXPECT_FALSE(accepted);
  EXPECT_EQ(Expand("<Windows>x"), WindowsFolder() + "x");
}

TEST_F(PathMacros, AnUnterminatedBufferIsLeftAlone) {
  char path[MAX_PATH + 8];
  memset(path, 'a', sizeof path);
  memcpy(path, "<System>", 8);
  EXPECT_FALSE(ExpandPathMacros(path));
  EXPECT_EQ(memcmp(path, "<System>aaaa", 12), 0);
}

// Paths made of macros, separators and text of every length, with values
// of every length: the result always fits, nothing is written behind the
// buffer, and a refused expansion leaves the path as it was.
TEST_F(PathMacros, NoExpansionWritesPastThePathBuffer) {
  const char* pieces[] = {"<Destination>", "<System>", "<Windows>", "<Source>", "\\", "\\\\", "x",
                          "<Program Files>", "<Start Programs>", "<Startup>", "<Destination", "<"};
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 200; ++round) {
    std::string folder = "C:\\" + std::string(next() % 258, 'd');
    strcpy(InstallSettings::installTo, folder.substr(0, MAX_PATH).c_str());
    std::string path;
    while (path.size() < static_cast<size_t>(next() % 300)) path += pieces[next() % 12];
    path = path.substr(0, MAX_PATH - 1);
    const size_t guard = 16;
    char buffer[MAX_PATH + guard];
    memset(buffer, '#', sizeof buffer);
    strcpy(buffer, path.c_str());
    bool accepted = ExpandPathMacros(buffer);
    for (size_t i = MAX_PATH; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "round " << round;
    ASSERT_NE(memchr(buffer, '\0', MAX_PATH), nullptr);
    if (!accepted) {
      EXPECT_EQ(std::string(buffer), path) << "round " << round;
    }
  }
}

TEST(ReplaceMacro, ReportsThePositionAfterTheValueAndAddsTheBackslash) {
  char path[MAX_PATH] = "a<M>b<M>c";
  char value[MAX_PATH] = "V";
  size_t next = 0;
  bool tooLong = true;
  ASSERT_TRUE(ReplaceMacro(path, "<M>", value, 0, next, tooLong));
  EXPECT_FALSE(tooLong);
  EXPECT_STREQ(value, "V\\");
  EXPECT_STREQ(path, "aV\\b<M>c");
  EXPECT_EQ(next, 3u);
  ASSERT_TRUE(ReplaceMacro(path, "<M>", value, next, next, tooLong));
  EXPECT_STREQ(path, "aV\\bV\\c");
  EXPECT_EQ(next, 6u);
  EXPECT_FALSE(ReplaceMacro(path, "<M>", value, next, next, tooLong));
  EXPECT_FALSE(tooLong);
  char empty[MAX_PATH] = "";
  char other[MAX_PATH] = "<M>x";
  ASSERT_TRUE(ReplaceMacro(other, "<M>", empty, 0, next, tooLong));
  EXPECT_STREQ(other, "x");
  EXPECT_STREQ(empty, "");
}

class RegistryStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    key = "Software\\TarvoEngineTests\\" + TestExecutableName() + "\\Strings";
    DeleteRegistryTree(HKEY_CURRENT_USER, key);
  }
  void TearDown() override { DeleteRegistryTree(HKEY_CURRENT_USER, key); }
  void Store(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY opened;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(opened);
  }
  std::string Read(const char* name, DWORD size) {
    char buffer[64];
    memset(buffer, '#', sizeof buffer);
    ReadRegistryString(buffer, size, name, HKEY_CURRENT_USER, key.c_str());
    EXPECT_NE(memchr(buffer, '\0', size), nullptr);
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    return buffer;
  }
  std::string key;
};

TEST_F(RegistryStrings, ValuesAreReadWithinTheBufferOrNotAtAll) {
  Store("Folder", REG_SZ, "C:\\Apps", 8);
  Store("Unterminated", REG_BINARY, "abc", 3);
  Store("Full", REG_BINARY, "abcdefgh", 8);
  EXPECT_EQ(Read("Folder", 32), "C:\\Apps");
  EXPECT_EQ(Read("Folder", 8), "C:\\Apps");  // exactly its size, terminator included
  EXPECT_EQ(Read("Folder", 7), "");          // too big for the buffer
  EXPECT_EQ(Read("Missing", 32), "");
  EXPECT_EQ(Read("Unterminated", 32), "abc");
  EXPECT_EQ(Read("Full", 8), "");
}

TEST_F(RegistryStrings, AMissingKeyReadsEmptyAndIsCreated) {
  std::string missing = key + "\\Missing";
  char buffer[32] = "old";
  ReadRegistryString(buffer, sizeof buffer, "Value", HKEY_CURRENT_USER, missing.c_str());
  EXPECT_STREQ(buffer, "");
  HKEY opened;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);
}

}  // namespace
