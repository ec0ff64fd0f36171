#include "fileio/TempFileName.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Scratch.h"

namespace {

std::string TemporaryFolder() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return folder;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Points the process's temporary folder (TMP) elsewhere for one test.
class TemporaryFolderOverride {
 public:
  explicit TemporaryFolderOverride(const std::string& folder) {
    char buffer[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("TMP", buffer, MAX_PATH);
    hadValue = length > 0 && length < MAX_PATH;
    if (hadValue) previous = buffer;
    SetEnvironmentVariableA("TMP", folder.c_str());
  }
  ~TemporaryFolderOverride() {
    SetEnvironmentVariableA("TMP", hadValue ? previous.c_str() : nullptr);
  }

 private:
  bool hadValue;
  std::string previous;
};

TEST(TempFileName, MakesAnEmptyFileInTheTemporaryFolder) {
  TempFileName temp;
  EXPECT_STREQ("", temp.Path());
  temp.Make("TVI");
  std::string path = temp.Path();
  std::string folder = TemporaryFolder();
  EXPECT_EQ(folder + "TVI", path.substr(0, folder.size() + 3));
  EXPECT_EQ(".tmp", Lower(path.substr(path.size() - 4)));
  EXPECT_TRUE(IsFile(path));
  EXPECT_EQ("", ReadWholeFile(path));
}

TEST(TempFileName, NamesAreUniqueWhileTheFilesExist) {
  std::vector<std::unique_ptr<TempFileName>> temps;
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    temps.emplace_back(new TempFileName);
    temps.back()->Make(i % 2 ? "Ext" : "Ins");
    names.insert(Lower(temps.back()->Path()));
  }
  EXPECT_EQ(temps.size(), names.size());
  for (const auto& temp : temps) EXPECT_TRUE(IsFile(temp->Path())) << temp->Path();
}

TEST(TempFileName, DestructionDeletesTheFileUnlessKept) {
  std::string deleted, kept;
  {
    TempFileName temp;
    temp.Make("Ins");
    deleted = temp.Path();
    TempFileName keeper;
    keeper.Make("Ins");
    keeper.Keep();
    kept = keeper.Path();
  }
  EXPECT_FALSE(IsFile(deleted));
  EXPECT_TRUE(IsFile(kept));
  DeleteFileA(kept.c_str());
}

TEST(TempFileName, DeleteRemovesTheFileAndKeepsTheName) {
  TempFileName temp;
  temp.Delete();  // nothing made yet: nothing to do
  temp.Make("Ext");
  std::string path = temp.Path();
  WriteWholeFile(path, "content");
  temp.Delete();
  EXPECT_FALSE(IsFile(path));
  EXPECT_EQ(path, temp.Path());
  // The name can be reused, as the work directory does, and the destructor's
  // second delete leaves a directory of that name alone.
  CreateDirectoryA(path.c_str(), nullptr);
  temp.Delete();
  EXPECT_TRUE(IsDirectory(path));
  RemoveDirectoryA(path.c_str());
}

// When Windows cannot make the name (the folder is missing), a made-up name
// is used and the missing folder is created for it.
TEST(TempFileName, MissingTemporaryFolderIsCreated) {
  ScratchDirectory scratch;
  std::string folder = scratch / "missing\\deeper\\";
  TemporaryFolderOverride override(folder);
  ASSERT_EQ(folder, TemporaryFolder());
  TempFileName temp;
  temp.Make("Ext");
  std::string path = temp.Path();
  ASSERT_EQ(folder + "Ext", path.substr(0, folder.size() + 3));
  EXPECT_EQ(".tmp", path.substr(path.size() - 4));
  EXPECT_TRUE(IsFile(path));
}

// A temporary folder so long that no name fits gives an empty name and no
// file, rather than a cut name.
TEST(TempFileName, NameThatDoesNotFitIsRefused) {
  ScratchDirectory scratch;
  std::string folder = scratch.path + "\\";
  folder += std::string(255 - folder.size(), 't') + "\\";
  TemporaryFolderOverride override(folder);
  TempFileName temp;
  temp.Make("Ext");
  EXPECT_STREQ("", temp.Path());
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((scratch.path + "\\*Ext*").c_str(), &data);
  EXPECT_EQ(INVALID_HANDLE_VALUE, find);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST(RandomBelow, StaysBelowTheBoundAndVaries) {
  for (unsigned n : {1u, 2u, 10u, 9999u, 40000u}) {
    std::set<unsigned> seen;
    for (int i = 0; i < 300; ++i) {
      unsigned value = RandomBelow(n);
      ASSERT_LT(value, n);
      seen.insert(value);
    }
    if (n > 1) {
      EXPECT_GT(seen.size(), 1u) << n;
    }
  }
  EXPECT_EQ(0u, RandomBelow(0));  // no division by zero
}

}  // namespace
