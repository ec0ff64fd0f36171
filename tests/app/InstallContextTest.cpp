// The install context on real archives: the work directory, the control
// files it extracts, the corrupted-install message and the teardown.
#include <gtest/gtest.h>

#include <algorithm>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "app/InstallMode.h"
#include "archive/InstallArchive.h"
#include "format/InstallOutcome.h"
#include "tests/archive/TestFiles.h"

namespace {

// Compared with the whole text of the captured box, so a change in the program's wording has to be
// made here too.
const char corrupted[] = "This installation is corrupted please obtain a new install.";

// Builds an installer in the folder from (entry name, content) pairs.
std::string MakeInstaller(const ScratchFolder& folder,
                          const std::vector<std::pair<std::string, Bytes>>& files) {
  // The entries' source files get a folder of their own, which is removed at the end, so that the
  // scratch folder is left with the installer alone. Each source is named after its entry, because
  // AddFile takes the entry name from the file, capitals included.
  std::string sources = folder.Path("sources\\");
  CreateDirectoryA(sources.c_str(), nullptr);
  std::string target = folder.Path("setup.exe");
  // These 512 filler bytes stand in front of the archive, so the first entry's data begins at
  // offset 512. The damaged-script case below counts on that number.
  WriteWholeFile(target, Bytes(512, 0x4D));
  InstallArchive archive;
  archive.Open(target.c_str(), true);
  for (const auto& file : files) {
    WriteWholeFile(sources + file.first, file.second);
    EXPECT_TRUE(archive.AddFile((sources + file.first).c_str()));
  }
  // The archive is closed before its path is handed out, since the tests open, read or alter the
  // file themselves.
  EXPECT_TRUE(archive.Close());
  RemoveTree(sources);
  return target;
}

TEST(WorkDirectory, IsAFreshDirectoryNamedLikeATemporaryFile) {
  ScratchFolder folder;
  std::string first, second;
  {
    // Both directories exist at the same time, so their names must differ. Making b also clears
    // abandoned directories with this prefix; that the one of a is still found below shows that
    // its held mark protects it.
    WorkDirectory a("TVI");
    WorkDirectory b("TVI");
    first = a.Path();
    second = b.Path();
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
      // Position 0 means that the path starts with the temporary folder followed directly by the
      // prefix.
      EXPECT_EQ(0u, path.find(folder.Temp() + "TVI")) << path;
      // The closing backslash is part of the contract: users of the path append a file name to it
      // without adding a separator.
      EXPECT_EQ('\\', path.back());
      DWORD attributes = GetFileAttributesA(path.c_str());
      // INVALID_FILE_ATTRIBUTES has all bits set, so without this check a missing path would pass
      // the directory test that follows.
      ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // Whatever is put inside goes with it.
    CreateDirectoryA((first + "sub").c_str(), nullptr);
    // A file inside a subdirectory forces the teardown to go down the tree, as Windows does not
    // remove a directory that still has contents.
    WriteWholeFile(first + "sub\\file.txt", TextBytes("x"));
    WriteWholeFile(first + "top.txt", TextBytes("y"));
  }
  EXPECT_TRUE(folder.TempLeftovers().empty());
}

// A folder of the prefix goes only when its "running" mark is there and no
// run holds it: a killed run's. A folder without a mark (an installer that
// makes none, or a run still making its folder) stays, and so does one whose
// mark is held, whichever version holds it, and every other prefix's.
TEST(WorkDirectory, RemovesOnlyTheFoldersOfKilledRuns) {
  enum Mark { NoMark, FreeMark, HeldMark, HeldDeleteOnCloseMark };
  struct Case {
    const char* name;
    const char* whose;
    Mark mark;
    bool removed;
  } cases[] = {
      {"TVI1.TMP", "a killed run", FreeMark, true},
      {"TVI2.TMP", "an installer that makes no mark, or a run making its folder", NoMark, false},
      {"TVI3.TMP", "a run still going", HeldMark, false},
      {"TVI4.TMP", "a run of the installer whose mark goes with its handle", HeldDeleteOnCloseMark, false},
      {"TVP1.TMP", "a killed pack run", FreeMark, false},
      {"ABC1.TMP", "another program's", FreeMark, false},
  };
  ScratchFolder folder;
  std::vector<HANDLE> held;
  for (const Case& c : cases) {
    std::string directory = folder.Temp() + c.name + "\\";
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << directory;
    WriteWholeFile(directory + "setup.dat", TextBytes("script"));
    std::string mark = directory + "running";
    if (c.mark == FreeMark) WriteWholeFile(mark, TextBytes(""));
    if (c.mark == HeldMark || c.mark == HeldDeleteOnCloseMark) {
      DWORD flags = FILE_ATTRIBUTE_NORMAL | (c.mark == HeldDeleteOnCloseMark ? FILE_FLAG_DELETE_ON_CLOSE : 0);
      held.push_back(CreateFileA(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
      ASSERT_NE(INVALID_HANDLE_VALUE, held.back()) << mark;
    }
  }
  {
    WorkDirectory work("TVI");
    for (const Case& c : cases) {
      std::string directory = folder.Temp() + c.name + "\\";
      EXPECT_EQ(c.removed, !FileExists(directory)) << c.name << ", " << c.whose;
      if (!c.removed) {
        EXPECT_TRUE(FileExists(directory + "setup.dat")) << c.name << ", " << c.whose;
      }
    }
  }
  for (HANDLE handle : held) CloseHandle(handle);
  for (const Case& c : cases) RemoveTree(folder.Temp() + c.name);
  EXPECT_TRUE(folder.TempLeftovers().empty());
}

// The new directory holds its own mark (so another run leaves it alone) and
// has a protected access list of its own (two full-control entries, nothing
// inherited from the temporary folder).
TEST(WorkDirectory, HoldsItsMarkAndIsPrivate) {
  ScratchFolder folder;
  {
    WorkDirectory work("TVI");
    std::string mark = std::string(work.Path()) + "running";
    EXPECT_TRUE(FileExists(mark));
    EXPECT_FALSE(DeleteFileA(mark.c_str()));
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA(mark.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

    unsigned char buffer[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetFileSecurityA(work.Path(), DACL_SECURITY_INFORMATION, buffer, sizeof buffer, &needed));
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(buffer, &present, &list, &defaulted));
    ASSERT_TRUE(present && list != nullptr);
    // (Wine does not keep the protected flag, so only the entries are read.)
    ASSERT_EQ(2u, list->AceCount);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr, administrators = nullptr;
    AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                             &administrators);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char userBuffer[256];
    DWORD userLength = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &userLength));
    PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
    for (DWORD i = 0; i < 2; ++i) {
      ACCESS_ALLOWED_ACE* entry = nullptr;
      ASSERT_TRUE(GetAce(list, i, reinterpret_cast<void**>(&entry)));
      EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, entry->Header.AceType);
      EXPECT_EQ(static_cast<DWORD>(FILE_ALL_ACCESS), entry->Mask & FILE_ALL_ACCESS);
      // SYSTEM, then the Administrators group or (not seen as an
      // administrator) the process's own user.
      EXPECT_TRUE(i == 0 ? EqualSid(&entry->SidStart, system)
                         : EqualSid(&entry->SidStart, administrators) || EqualSid(&entry->SidStart, user))
          << i;
    }
    FreeSid(system);
    FreeSid(administrators);
    CloseHandle(token);
  }
  EXPECT_TRUE(folder.TempLeftovers().empty());
}

TEST(InstallContext, ExtractsTheControlFilesUnderLowerCaseNames) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> entries;
    std::vector<std::string> extracted;  // sorted
  } cases[] = {
      {"script alone, stored with capitals", {{"Setup.dat", TextBytes("script")}}, {"setup.dat"}},
      {"all three and a product file",
       {{"SETUP.BMP", TextBytes("BM")},
        {"setup.dat", TextBytes("script")},
        {"Setup.Lic", TextBytes("terms")},
        {"product.dll", TextBytes("MZ")}},
       {"setup.bmp", "setup.dat", "setup.lic"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    std::string installer = MakeInstaller(folder, c.entries);
    // Set up before the context, because the context's constructor may already show a message.
    MessageCapture capture;
    std::string work;
    {
      // Starts with the opposite of the expected value, so that the test fails if the constructor
      // does not write the flag. The corrupted cases below start with false for the same reason.
      bool isCorrupted = true;
      InstallContext context(isCorrupted, installer.c_str());
      EXPECT_FALSE(isCorrupted);
      char path[MAX_PATH];
      context.WorkPath(path);
      work = path;
      std::vector<std::string> names = ListDirectory(work, "*");
      // Beside the control files only the mark of the running install.
      names.erase(std::remove(names.begin(), names.end(), "running"), names.end());
      // The order of a directory listing is not fixed, so it is sorted to match the sorted
      // expectation. The exact comparison catches both a missing control file and a product file
      // extracted too early.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(c.extracted, names);
      EXPECT_EQ(TextBytes("script"), ReadWholeFile(work + "setup.dat"));
      // Other parts reach the archive through the context.
      EXPECT_TRUE(context.Archive().Contains("SETUP.DAT"));
    }
    EXPECT_TRUE(capture.messages.empty());
    // The context is gone by now, and its work directory must have gone with it.
    EXPECT_FALSE(FileExists(work));
    EXPECT_TRUE(folder.TempLeftovers().empty());
  }
}

TEST(InstallContext, WithoutAUsableScriptTheInstallIsCorrupted) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> entries;
    bool damageScript;
  } cases[] = {
      {"no archive at all", {}, false},
      {"picture and terms but no script",
       {{"setup.bmp", TextBytes("BM")}, {"setup.lic", TextBytes("terms")}},
       false},
      {"script with a damaged byte", {{"setup.dat", PatternBytes(2000, 9, false)}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    std::string installer = c.entries.empty() ? folder.Path("setup.exe") : MakeInstaller(folder, c.entries);
    if (c.entries.empty()) WriteWholeFile(installer, Bytes(4096, 0x4D));
    if (c.damageScript) {
      Bytes file = ReadWholeFile(installer);
      file[512 + 10] ^= 0x40;  // inside the first entry's stored bytes
      WriteWholeFile(installer, file);
    }
    MessageCapture capture;
    std::string work;
    {
      bool isCorrupted = false;
      InstallContext context(isCorrupted, installer.c_str());
      EXPECT_TRUE(isCorrupted);
      work = context.WorkDirectoryPath();
      EXPECT_FALSE(FileExists(work + "setup.dat"));
      // A damaged entry is found before anything is extracted and left to
      // the caller to name; a missing script has its message at once.
      if (c.damageScript) {
        EXPECT_STREQ("setup.dat", context.DamagedEntry());
        EXPECT_TRUE(capture.messages.empty());
        continue;
      }
      EXPECT_EQ(nullptr, context.DamagedEntry());
    }
    ASSERT_EQ(1u, capture.messages.size());
    EXPECT_EQ(corrupted, capture.messages[0].text);
    EXPECT_EQ("Installer", capture.messages[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), capture.messages[0].style);
    EXPECT_FALSE(FileExists(work));
    EXPECT_TRUE(folder.TempLeftovers().empty());
  }
}

TEST(InstallMode, CorruptedInstallEndsWithItsExitCodeAndNoLeftovers) {
  ScratchFolder folder;
  std::string installer = folder.Path("setup.exe");
  WriteWholeFile(installer, Bytes(19, 0x4D));
  Bytes before = ReadWholeFile(installer);
  MessageCapture capture;
  // The outcome lives outside RunInstallMode, so it is reset before the run and again after it;
  // neither an earlier test nor a later one then sees this result.
  ResetOutcome();
  EXPECT_EQ(InstallCorrupted, RunInstallMode(installer.c_str()));
  ResetOutcome();
  ASSERT_EQ(1u, capture.messages.size());
  EXPECT_EQ(corrupted, capture.messages[0].text);
  // The context ends with the run, so a pointer still set here would refer to a destroyed object.
  EXPECT_EQ(nullptr, CurrentContext);
  // Install mode may read its own installer but must leave its bytes as they were.
  EXPECT_EQ(before, ReadWholeFile(installer));
  EXPECT_TRUE(folder.TempLeftovers().empty());
}

}  // namespace
