// Which project names can name an uninstall key and its files.
#include <gtest/gtest.h>

#include <string>

#include "engine/ProjectName.h"

namespace {

// Checks CheckProjectName against a table with both sides of the length limit: 200 characters
// pass, 201 do not. Single dots pass, two in a row fail anywhere in the name.
TEST(ProjectName, OnlyNamesOfOneKeyAndOneFileAreUsable) {
  struct Case {
    std::string name;
    ProjectNameProblem problem;
  } cases[] = {
      {"Tarvo Notes", ProjectNameUsable},
      {"Notes 1.0 (beta) - 'x' & y", ProjectNameUsable},
      {"a.b", ProjectNameUsable},
      {std::string(200, 'n'), ProjectNameUsable},
      {"", ProjectNameEmpty},
      {std::string(201, 'n'), ProjectNameTooLong},
      {"x\\..\\..\\evil", ProjectNameBadCharacter},
      {"a/b", ProjectNameBadCharacter},
      {"C:x", ProjectNameBadCharacter},
      {"a*", ProjectNameBadCharacter},
      {"a?", ProjectNameBadCharacter},
      {"\"a\"", ProjectNameBadCharacter},
      {"<a>", ProjectNameBadCharacter},
      {"a|b", ProjectNameBadCharacter},
      {"tab\there", ProjectNameBadCharacter},
      {"..", ProjectNameDotDot},
      {"a..b", ProjectNameDotDot},
  };
  // A name with two faults fixes the order of the checks: "x\..\..\evil" holds backslashes and
  // "..", and the bad character is what gets reported.
  for (const Case& c : cases) EXPECT_EQ(CheckProjectName(c.name.c_str()), c.problem) << c.name;
}

}  // namespace
