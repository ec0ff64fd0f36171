#include "format/MacroReplacement.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Values by source; every source asked is noted.
struct FakeValues {
  std::string value[macroSourceCount];
  std::string asked;
};

bool ReadFake(MacroSource source, char* value, void* context) {
  FakeValues& fake = *static_cast<FakeValues*>(context);
  fake.asked += pathMacros[static_cast<int>(source)].name;
  if (fake.value[static_cast<int>(source)].size() >= macroPathSize) return false;
  strcpy(value, fake.value[static_cast<int>(source)].c_str());
  return true;
}

struct ExpandCase {
  const char* name;
  std::string path;
  bool accepted;
  std::string result;  // the path afterwards (the input when refused)
  std::string asked;
};

TEST(ReplacePathMacros, SubstitutesInTableOrderAndRefusesWhole) {
  FakeValues fake;
  fake.value[static_cast<int>(MacroSource::SystemFolder)] = "C:\\Win\\Sys<Windows>";
  fake.value[static_cast<int>(MacroSource::WindowsFolder)] = "C:\\Win<System>";
  fake.value[static_cast<int>(MacroSource::Destination)] = "D:\\Apps\\Notes\\";
  fake.value[static_cast<int>(MacroSource::Startup)] = "";
  fake.value[static_cast<int>(MacroSource::ProgramFiles)] = std::string(250, 'p');
  const ExpandCase cases[] = {
      {"a later macro in an earlier value is expanded, not the other way round", "<System>a.dll", true,
       "C:\\Win\\SysC:\\Win<System>\\a.dll", "<System><Windows>"},
      {"every occurrence, one backslash after each value, doubles reduced", "<Destination>\\b\\<Destination>", true,
       "D:\\Apps\\Notes\\b\\D:\\Apps\\Notes\\", "<Destination>"},
      {"an empty value gets no backslash", "<Startup>x", true, "x", "<Startup>"},
      {"the leading pair of a network path stays", "\\\\srv\\\\s", true, "\\\\srv\\s", ""},
      {"too long for a path buffer: refused and unchanged", "<Program Files>\\<Destination>", false,
       "<Program Files>\\<Destination>", "<Destination><Program Files>"},
      {"no macro, no source asked", "C:\\plain", true, "C:\\plain", ""},
  };
  for (const ExpandCase& c : cases) {
    fake.asked.clear();
    char path[macroPathSize];
    strcpy(path, c.path.c_str());
    EXPECT_EQ(c.accepted, ReplacePathMacros(path, ReadFake, &fake)) << c.name;
    EXPECT_EQ(c.result, path) << c.name;
    EXPECT_EQ(c.asked, fake.asked) << c.name;
  }
}

}  // namespace
