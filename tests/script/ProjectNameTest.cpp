// Which project names write an uninstall record, and the record files' names.
#include <gtest/gtest.h>

#include <string>

#include "format/ProjectName.h"

namespace {

TEST(ProjectName, EveryNameInstallsAndOnlyUnsafeOnesWriteNoRecord) {
  struct Case {
    std::string name;
    ProjectNameProblem problem;
    std::string file;  // the script copy's file name; "" for no record
  } cases[] = {
      {"Tarvo Notes", ProjectNameUsable, "TarvoUninstall-Tarvo Notes.dat"},
      {"Notes 1.0 (beta) - 'x' & y", ProjectNameUsable, "TarvoUninstall-Notes 1.0 (beta) - 'x' & y.dat"},
      {"a.b", ProjectNameUsable, "TarvoUninstall-a.b.dat"},
      {std::string(255, 'n'), ProjectNameUsable, ""},  // a key, but too long for a file name here
      // Characters a file name cannot hold: replaced, with the hash of the
      // whole name, so that names differing only there never share a file.
      // The names are a stored format: the uninstaller and later installers
      // must find these files again.
      {"Foo: Deluxe", ProjectNameReplaced, "TarvoUninstall-Foo_ Deluxe-6647472E.dat"},
      {"Foo:Bar", ProjectNameReplaced, "TarvoUninstall-Foo_Bar-854490A8.dat"},
      {"Foo?Bar", ProjectNameReplaced, "TarvoUninstall-Foo_Bar-2B70DABD.dat"},
      {"a/b", ProjectNameReplaced, "TarvoUninstall-a_b-3A8E75C1.dat"},
      {"*?\"<>|", ProjectNameReplaced, "TarvoUninstall-______-6FE02062.dat"},
      {"tab\there", ProjectNameReplaced, "TarvoUninstall-tab_here-A0C92419.dat"},
      // No record: the Uninstall key itself, or outside it and the folder.
      {"", ProjectNameEmpty, ""},
      {"x\\..\\..\\evil", ProjectNameOutside, ""},
      {"a\\b", ProjectNameOutside, ""},
      {"..", ProjectNameOutside, ""},
      {"a..b", ProjectNameOutside, ""},
      {std::string(256, 'n'), ProjectNameTooLong, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckProjectName(c.name.c_str()), c.problem) << c.name;
    char file[260] = "x";
    EXPECT_EQ(RecordFileName(c.name.c_str(), ".dat", file, sizeof file), !c.file.empty()) << c.name;
    EXPECT_EQ(std::string(file), c.file) << c.name;
    EXPECT_EQ(ProjectNameWritesNoRecord(c.problem), c.problem >= ProjectNameEmpty) << c.name;
  }
}

}  // namespace
