#include "fileio/Paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Scratch.h"

namespace {

// ---------------------------------------------------------------------------
// Path splitting

struct SplitCase {
  const char* path;
  const char* fileName;
  const char* directory;
  const char* extension;
};

class PathSplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplitCases, GiveTheParts) {
  const SplitCase& c = GetParam();
  char out[MAX_PATH];
  FileNamePart(c.path, out);
  EXPECT_STREQ(c.fileName, out);
  DirectoryPart(c.path, out);
  EXPECT_STREQ(c.directory, out);
  ExtensionPart(c.path, out);
  EXPECT_STREQ(c.extension, out);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplitCases,
    ::testing::Values(SplitCase{"C:\\dir\\file.txt", "file.txt", "C:\\dir\\", ".txt"},
                      SplitCase{"C:\\dir\\file.tar.gz", "file.tar.gz", "C:\\dir\\", ".gz"},
                      SplitCase{"C:\\dir.x\\file", "file", "C:\\dir.x\\", "."},
                      SplitCase{"C:\\dir\\", "", "C:\\dir\\", "."},
                      SplitCase{"file.txt", "file.txt", "file.txt", ".txt"},
                      SplitCase{"file", "file", "file", "."},
                      SplitCase{"C:\\dir\\file.", "file.", "C:\\dir\\", "."},
                      SplitCase{"C:\\dir\\.hidden", ".hidden", "C:\\dir\\", ".hidden"},
                      // the forward slash is an ordinary character
                      SplitCase{"C:\\a/b.c/d", "a/b.c/d", "C:\\", ".c/d"},
                      SplitCase{"\\\\server\\share\\x.dll", "x.dll", "\\\\server\\share\\", ".dll"},
                      SplitCase{"", "", "", "."}));

TEST(PathSplit, OutputMayBeTheInputBuffer) {
  char path[MAX_PATH] = "C:\\dir\\file.txt";
  DirectoryPart(path, path);
  EXPECT_STREQ("C:\\dir\\", path);
  char name[MAX_PATH] = "C:\\dir\\file.txt";
  FileNamePart(name, name);
  EXPECT_STREQ("file.txt", name);
  char extension[MAX_PATH] = "C:\\dir\\file.txt";
  ExtensionPart(extension, extension);
  EXPECT_STREQ(".txt", extension);
}

// A part that would not fit a path buffer is refused whole; a part that fits
// is given even when the whole path is longer.
TEST(PathSplit, PartTooLongForAPathBufferGivesAnEmptyResult) {
  std::string longName = "C:\\" + std::string(300, 'n');
  std::string longDirectory = longName + "\\f.x";
  char out[MAX_PATH] = "garbage";
  FileNamePart(longName.c_str(), out);
  EXPECT_STREQ("", out);
  DirectoryPart(longName.c_str(), out);
  EXPECT_STREQ("C:\\", out);
  DirectoryPart(longDirectory.c_str(), out);
  EXPECT_STREQ("", out);
  FileNamePart(longDirectory.c_str(), out);
  EXPECT_STREQ("f.x", out);
  ExtensionPart(longDirectory.c_str(), out);
  EXPECT_STREQ(".x", out);
}

struct BackslashCase {
  std::string path;
  std::string expected;
  bool result;
};

TEST(AppendBackslash, AddsOneOnlyWhereNeededAndFits) {
  std::string full259(259, 'a'), full258(258, 'a');
  BackslashCase cases[] = {
      {"", "", true},
      {"C:", "C:\\", true},
      {"C:\\", "C:\\", true},
      {"C:\\dir", "C:\\dir\\", true},
      {"dir/", "dir/\\", true},
      {full258, full258 + "\\", true},
      {full259, full259, false},  // no room: unchanged, still terminated
      {full258 + "\\", full258 + "\\", true},
  };
  for (const BackslashCase& c : cases) {
    char buffer[MAX_PATH];
    memcpy(buffer, c.path.c_str(), c.path.size() + 1);
    EXPECT_EQ(c.result, AppendBackslash(buffer)) << c.path;
    EXPECT_EQ(c.expected, std::string(buffer)) << c.path;
  }
}

// ---------------------------------------------------------------------------
// DirectoryScan

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(scratch / "a.txt", "a");
    WriteWholeFile(scratch / "b.dat", "b");
    CreateDirectoryA((scratch / "sub").c_str(), nullptr);
    WriteWholeFile(scratch / "sub\\inner.txt", "i");
  }
  ScratchDirectory scratch;
};

TEST_F(ScanTest, FindsEveryItemButDotAndDotDot) {
  for (std::string directory : {scratch.path, scratch.path + "\\"}) {
    DirectoryScan scan("*.*", directory.c_str());
    std::set<std::string> files, directories;
    while (scan.Next()) {
      EXPECT_EQ(scratch / scan.Name(), scan.FullPath());
      (scan.IsDirectory() ? directories : files).insert(scan.Name());
    }
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.dat"}), files) << directory;
    EXPECT_EQ((std::set<std::string>{"sub"}), directories) << directory;
    EXPECT_FALSE(scan.IsDirectory());  // after the end
  }
}

TEST_F(ScanTest, PatternSelectsItems) {
  DirectoryScan scan("*.txt", scratch.path.c_str());
  ASSERT_TRUE(scan.Next());
  EXPECT_STREQ("a.txt", scan.Name());
  EXPECT_FALSE(scan.Next());
}

TEST_F(ScanTest, EmptyDirectoryScansTheCurrentOne) {
  CurrentDirectory here(scratch / "sub");
  DirectoryScan scan("*.txt", "");
  ASSERT_TRUE(scan.Next());
  EXPECT_STREQ("inner.txt", scan.FullPath());
}

TEST_F(ScanTest, MissingDirectoryFindsNothing) {
  DirectoryScan scan("*.*", (scratch / "missing").c_str());
  EXPECT_FALSE(scan.Next());
  EXPECT_FALSE(scan.IsDirectory());
  EXPECT_FALSE(scan.Next());
}

TEST_F(ScanTest, CloseEndsTheScan) {
  DirectoryScan scan("*.*", scratch.path.c_str());
  ASSERT_TRUE(scan.Next());
  scan.Close();
  EXPECT_FALSE(scan.IsDirectory());
  EXPECT_FALSE(scan.Next());
  scan.Close();
}

// The folder exists and holds a file that a cut search string would find:
// "n" and 40 stars after a 230-character folder pass 259 characters, and
// the first 259 of them still match the file's name.
TEST(DirectoryScanLongPath, SearchStringThatDoesNotFitFindsNothing) {
  ScratchDirectory scratch;
  std::string name(20, 'n');
  std::string shortDirectory = scratch / "d";
  std::string directory = scratch.path + "\\" + std::string(229 - scratch.path.size(), 'd');
  ASSERT_TRUE(CreateDirectoryA(shortDirectory.c_str(), nullptr));
  WriteWholeFile(shortDirectory + "\\" + name, "x");
  ASSERT_TRUE(MoveFileA(shortDirectory.c_str(), directory.c_str()));
  {
    DirectoryScan all("n*", directory.c_str());
    ASSERT_TRUE(all.Next()) << "the folder holds the file";
    DirectoryScan scan(("n" + std::string(40, '*')).c_str(), directory.c_str());
    EXPECT_FALSE(scan.Next());
  }
  ASSERT_TRUE(MoveFileA(directory.c_str(), shortDirectory.c_str()));
}

// An item whose full path would pass 259 characters gives an empty full
// path, never a cut one. Such an item is made by renaming the folder that
// holds it to a longer name.
TEST(DirectoryScanLongPath, FullPathThatDoesNotFitIsEmpty) {
  ScratchDirectory scratch;
  std::string name(40, 'n');
  std::string shortDirectory = scratch / "d";
  std::string directory = scratch.path + "\\" + std::string(240 - scratch.path.size(), 'd');
  ASSERT_TRUE(CreateDirectoryA(shortDirectory.c_str(), nullptr));
  WriteWholeFile(shortDirectory + "\\" + name, "x");
  ASSERT_TRUE(MoveFileA(shortDirectory.c_str(), directory.c_str()));
  {
    DirectoryScan scan("*.*", directory.c_str());
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(name, scan.Name());
    EXPECT_STREQ("", scan.FullPath());
    DeleteTree(directory.c_str());  // skips what it cannot name
  }
  ASSERT_TRUE(MoveFileA(directory.c_str(), shortDirectory.c_str()));
  EXPECT_TRUE(IsFile(shortDirectory + "\\" + name));
}

// ---------------------------------------------------------------------------
// PathExists

TEST_F(ScanTest, PathExistsMatchesTheLastComponent) {
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {scratch.path, true},
      {scratch.path + "\\", false},  // trailing backslash: empty pattern
      {scratch / "a.txt", true},
      {scratch / "sub", true},
      {scratch / "sub\\", false},
      {scratch / "*.txt", true},  // wildcard acts as a pattern
      {scratch / "*.xyz", false},
      {scratch / "?.dat", true},
      {scratch / "missing", false},
      {scratch / "missing\\a.txt", false},
      {"C:\\windows", true},
      {"C:\\windows\\", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.exists, PathExists(c.path.c_str())) << c.path;
}

// A bare name is looked for inside a directory of the same name.
TEST_F(ScanTest, BareNameLooksInsideADirectoryOfTheSameName) {
  CreateDirectoryA((scratch / "same").c_str(), nullptr);
  WriteWholeFile(scratch / "same\\same", "x");
  CreateDirectoryA((scratch / "lonely").c_str(), nullptr);
  CurrentDirectory here(scratch.path);
  EXPECT_TRUE(PathExists("same"));
  EXPECT_FALSE(PathExists("lonely"));
  EXPECT_FALSE(PathExists("a.txt"));
}

TEST(PathExistsLongPath, PathTooLongIsNotFoundEvenIfItsStartExists) {
  ScratchDirectory scratch;
  std::string base = scratch.path + "\\";
  std::string exact = base + std::string(259 - base.size(), 'e');
  WriteWholeFile(exact, "x");
  ASSERT_TRUE(PathExists(exact.c_str()));
  EXPECT_FALSE(PathExists((exact + "e").c_str()));
}

// ---------------------------------------------------------------------------
// CreateDirectoryChain

TEST(CreateDirectoryChain, DrivePathCreatesEveryLevel) {
  ScratchDirectory scratch;
  for (std::string path : {scratch / "A\\B\\C\\", scratch / "A\\B\\C\\D"}) {
    CreateDirectoryChain(path.c_str());  // levels that exist are left alone
  }
  EXPECT_TRUE(IsDirectory(scratch / "A"));
  EXPECT_TRUE(IsDirectory(scratch / "A\\B"));
  EXPECT_TRUE(IsDirectory(scratch / "A\\B\\C"));
  EXPECT_TRUE(IsDirectory(scratch / "A\\B\\C\\D"));
}

TEST(CreateDirectoryChain, LeavesExistingFilesAlone) {
  ScratchDirectory scratch;
  WriteWholeFile(scratch / "plain", "data");
  CreateDirectoryChain((scratch / "plain\\below").c_str());
  EXPECT_TRUE(IsFile(scratch / "plain"));
  EXPECT_EQ("data", ReadWholeFile(scratch / "plain"));
}

// The drive is the root: a single component after it is created, the drive
// root itself never. (C: is the test prefix's own drive.)
TEST(CreateDirectoryChain, DriveRootAndOneLevelBelowIt) {
  std::string single = "C:\\fileio-single-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryChain("C:\\");
  CreateDirectoryChain("C:");
  CreateDirectoryChain((single + "\\").c_str());
  EXPECT_TRUE(IsDirectory(single));
  RemoveDirectoryA(single.c_str());
}

// The first directory of a relative path is its root and is never created.
TEST(CreateDirectoryChain, RelativePathKeepsItsFirstDirectoryAsRoot) {
  ScratchDirectory scratch;
  CurrentDirectory here(scratch.path);
  CreateDirectoryChain("R\\S\\T");
  EXPECT_FALSE(IsDirectory(scratch / "R"));
  CreateDirectoryChain("single");  // no backslash after the root
  EXPECT_FALSE(IsDirectory(scratch / "single"));
  CreateDirectoryA("R", nullptr);
  CreateDirectoryChain("R\\S\\T\\");
  EXPECT_TRUE(IsDirectory(scratch / "R\\S\\T"));
}

// A path that begins with one backslash is taken on the current drive; its
// root is the backslash and the first directory.
TEST(CreateDirectoryChain, PathFromTheDriveRoot) {
  ScratchDirectory scratch;
  ASSERT_EQ(':', scratch.path[1]);
  CurrentDirectory here(scratch.path);
  std::string fromRoot = scratch.path.substr(2);  // \users\...\fileio-N
  CreateDirectoryChain((fromRoot + "\\X\\Y").c_str());
  EXPECT_TRUE(IsDirectory(scratch / "X\\Y"));
}

// UNC form: \\server\share is the root. Wine serves no network shares, but
// the \\?\ form is a UNC-shaped path whose "server" is ? and "share" a drive.
TEST(CreateDirectoryChain, UncPathCreatesOnlyBelowTheShare) {
  ScratchDirectory scratch;
  std::string unc = "\\\\?\\" + scratch.path;
  CreateDirectoryChain((unc + "\\U1\\U2\\").c_str());
  EXPECT_TRUE(IsDirectory(scratch / "U1"));
  EXPECT_TRUE(IsDirectory(scratch / "U1\\U2"));
  // Server only, share only: nothing to create, and nothing happens.
  for (const char* root : {"\\\\", "\\\\?", "\\\\?\\C:", "\\\\?\\C:\\", "\\\\server\\share\\"}) {
    CreateDirectoryChain(root);
  }
}

TEST(CreateDirectoryChain, PathTooLongCreatesNothing) {
  ScratchDirectory scratch;
  std::string path = scratch / "first\\second\\" + std::string(260, 'x');
  CreateDirectoryChain(path.c_str());
  EXPECT_FALSE(IsDirectory(scratch / "first"));
}

// ---------------------------------------------------------------------------
// DeleteTree

TEST(DeleteTree, EmptiesTheDirectoryButKeepsIt) {
  ScratchDirectory scratch;
  std::string top = scratch / "tree";
  CreateDirectoryA(top.c_str(), nullptr);
  WriteWholeFile(top + "\\a.txt", "a");
  WriteWholeFile(top + "\\noextension", "n");
  CreateDirectoryA((top + "\\d1").c_str(), nullptr);
  CreateDirectoryA((top + "\\d1\\d2").c_str(), nullptr);
  WriteWholeFile(top + "\\d1\\d2\\deep.bin", "d");
  CreateDirectoryA((top + "\\empty").c_str(), nullptr);
  for (std::string directory : {top, top + "\\"}) {
    DeleteTree(directory.c_str());
    EXPECT_TRUE(IsDirectory(top));
    DirectoryScan left("*.*", top.c_str());
    EXPECT_FALSE(left.Next()) << left.Name();
  }
}

// Failures are ignored: a read-only file stays (with the folders that hold
// it), everything else goes.
TEST(DeleteTree, ReadOnlyFileStays) {
  ScratchDirectory scratch;
  std::string top = scratch / "tree";
  CreateDirectoryA(top.c_str(), nullptr);
  CreateDirectoryA((top + "\\keep").c_str(), nullptr);
  WriteWholeFile(top + "\\keep\\locked.txt", "x");
  SetFileAttributesA((top + "\\keep\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteWholeFile(top + "\\keep\\other.txt", "x");
  WriteWholeFile(top + "\\gone.txt", "x");
  DeleteTree(top.c_str());
  EXPECT_TRUE(IsFile(top + "\\keep\\locked.txt"));
  EXPECT_FALSE(IsFile(top + "\\keep\\other.txt"));
  EXPECT_FALSE(IsFile(top + "\\gone.txt"));
}

// Paths of 3 characters or fewer (such as C:\) are never emptied. Tried on
// relative paths inside the scratch directory, so that a broken guard can
// only empty scratch folders.
TEST(DeleteTree, NeverEmptiesAPathOfThreeCharactersOrFewer) {
  ScratchDirectory scratch;
  CreateDirectoryA((scratch / "abc").c_str(), nullptr);
  WriteWholeFile(scratch / "abc\\file", "x");
  CreateDirectoryA((scratch / "ab").c_str(), nullptr);
  WriteWholeFile(scratch / "ab\\file", "x");
  CreateDirectoryA((scratch / "abcd").c_str(), nullptr);
  WriteWholeFile(scratch / "abcd\\file", "x");
  {
    CurrentDirectory here(scratch.path);
    for (const char* guarded : {"abc", "ab\\", "ab", ".", ".\\", "", "a"}) DeleteTree(guarded);
  }
  EXPECT_TRUE(IsFile(scratch / "abc\\file"));
  EXPECT_TRUE(IsFile(scratch / "ab\\file"));
  EXPECT_TRUE(IsFile(scratch / "abcd\\file"));
  {
    CurrentDirectory here(scratch / "abcd");
    DeleteTree("..");  // the scratch directory itself
  }
  EXPECT_TRUE(IsFile(scratch / "abc\\file"));
  {
    CurrentDirectory here(scratch.path);
    DeleteTree("abcd");  // four characters: emptied
  }
  EXPECT_FALSE(IsFile(scratch / "abcd\\file"));
  EXPECT_TRUE(IsDirectory(scratch / "abcd"));
}

}  // namespace
