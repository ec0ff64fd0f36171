// The texts the pages compute: the progress page's action line and bar
// position, and the ready page's free-space line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "tests/support/ScratchFiles.h"
#include "ui/ProgressDialog.h"
#include "ui/ReadyDialog.h"

namespace {

TEST(ActionLine, CountsFilesOnlyWhileInstallingWithAKnownCount) {
  const struct {
    const char* action;
    int index, count;
    const char* line;
    int position;  // -1: the bar is left where it was
  } cases[] = {
      {"Installing Example 2", 3, 40, "Installing Example 2, File 3 of 40", 7},
      {"Installing", 1, 3, "Installing, File 1 of 3", 33},
      {"Installing", 3, 3, "Installing, File 3 of 3", 100},
      {"Registering Dlls", 5, 5, "Registering Dlls", -1},
      {"Installing Example", 0, 0, "Installing Example", -1},  // no [CopyFile] yet
      {"installing lower case", 1, 2, "installing lower case", -1},
      {"", 1, 2, "", -1},
  };
  for (const auto& c : cases) {
    char line[actionLineSize];
    int position = -1;
    bool counted = FormatActionLine(c.action, c.index, c.count, line, sizeof line, &position);
    EXPECT_STREQ(line, c.line) << c.action;
    EXPECT_EQ(position, c.position) << c.action;
    EXPECT_EQ(counted, c.position != -1) << c.action;
  }
}

TEST(ActionLine, LongestActionTextKeepsItsCounter) {
  std::string action = "Installing " + std::string(MAX_PATH - 11, 'x');
  char line[actionLineSize];
  int position = 0;
  ASSERT_TRUE(FormatActionLine(action.c_str(), 2147483647 / 100, 2147483647 / 100, line,
                               sizeof line, &position));
  EXPECT_EQ(std::string(line), action + ", File 21474836 of 21474836");
  EXPECT_EQ(position, 100);
}

TEST(FreeSpace, DriveLetterGivesMegabytesOtherwiseNothing) {
  char text[64];
  FreeSpaceText("C:\\Program Files\\Example", text, sizeof text);
  std::string line = text;
  const std::string suffix = "MB Free Disk Space";
  ASSERT_GT(line.size(), suffix.size()) << line;
  EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix);
  EXPECT_EQ(line.find_first_not_of("0123456789"), line.size() - suffix.size()) << line;

  // The figure is the drive's free space in whole megabytes: the shared
  // disk is busy, so it must lie between readings taken just before and
  // just after. Other programs may fill and free the disk in between, so a
  // few tries are allowed; a wrong figure misses on every one.
  auto reading = [] {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    EXPECT_TRUE(GetDiskFreeSpaceA("C:\\", &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters));
    return static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector * freeClusters / 1024 / 1024;
  };
  bool between = false;
  std::string misses;
  for (int attempt = 0; attempt < 5 && !between; ++attempt) {
    unsigned long long before = reading();
    FreeSpaceText("C:\\Program Files\\Example", text, sizeof text);
    unsigned long long after = reading();
    unsigned long long figure = strtoull(text, nullptr, 10);
    between = figure >= (before < after ? before : after) && figure <= (before < after ? after : before);
    misses += " " + std::to_string(before) + "/" + text + "/" + std::to_string(after);
  }
  EXPECT_TRUE(between) << "before/figure/after:" << misses;

  FreeSpaceText("c:\\lower\\case", text, sizeof text);
  EXPECT_NE(text[0], '\0');
  FreeSpaceText("\\\\server\\share\\folder", text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST(BrowserStart, IsTheFolderOrItsNearestExistingParent) {
  testsupport::ScratchDirectory scratch("tarvo-browser-start");
  testsupport::MakeFolders(scratch / "a\\b");
  ASSERT_TRUE(testsupport::WriteWholeFile(scratch / "a\\file.txt", "x"));
  const struct {
    std::string folder, start;
  } cases[] = {
      {scratch / "a\\b", scratch / "a\\b"},
      {scratch / "a\\b\\", scratch / "a\\b"},
      {scratch / "a\\missing", scratch / "a"},
      {scratch / "a\\missing\\deeper\\", scratch / "a"},
      {scratch / "a\\file.txt", scratch / "a"},
      {scratch / "a\\b*c\\d", scratch / "a"},
      {"C:\\", "C:\\"},
      {"C:\\tarvo-no-such-folder\\x", "C:\\"},
      {"Q:\\tarvo-no-such-drive", ""},
      {"relative\\folder", ""},
      {"", ""},
      {"\\\\tarvo-no-server\\share\\x", ""},
  };
  for (const auto& c : cases) {
    char start[MAX_PATH] = "unset";
    NearestExistingFolder(c.folder.c_str(), start);
    EXPECT_EQ(std::string(start), c.start) << c.folder;
  }
}

}  // namespace
