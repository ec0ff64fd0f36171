#include "context/InstallCommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An empty logPath or installTo means that the line does not give that setting. Rows with
// unattended set also expect silent, since <Unattended> or /S alone must switch on both.
struct AcceptedCase {
  const char* line;
  bool silent;
  bool unattended;
  const char* logPath;
  const char* installTo;
};

// Lines that are read, with what they set. Unknown text is ignored as it
// always was.
const AcceptedCase acceptedCases[] = {
    {"setup.exe", false, false, "", ""},
    {"\"C:\\a b\\setup.exe\"", false, false, "", ""},
    {"setup.exe <Silent>", true, false, "", ""},
    {"setup.exe xyz<Silent>", true, false, "", ""},
    {"setup.exe <Unattended>", true, true, "", ""},
    {"setup.exe <Silent> <Unattended> <Log>\"C:\\logs\\a b.txt\"", true, true,
     "C:\\logs\\a b.txt", ""},
    // Typed form: no escapes inside the quotes, so a closing backslash stays.
    {"setup.exe <InstallTo>\"C:\\Program Files\\App\\\"", false, false, "",
     "C:\\Program Files\\App\\"},
    {"setup.exe <InstallTo>\"<Program Files>\\App\"<Silent>", true, false, "",
     "<Program Files>\\App"},
    // The whole argument quoted by the usual rules.
    {"setup.exe \"<InstallTo>\\\"C:\\x y\\\"\" <Unattended>", true, true, "", "C:\\x y"},
    {"setup.exe \"<InstallTo>\\\"C:\\x y\\\\\\\"\"", false, false, "", "C:\\x y\\"},
    {"setup.exe <Log>\\\"C:\\l.txt\\\"", false, false, "C:\\l.txt", ""},
    {"setup.exe <Log>C:\\l.txt", false, false, "C:\\l.txt", ""},
    {"setup.exe /LOG=C:\\l.txt /D=C:\\Program Files\\My App  ", false, false, "C:\\l.txt",
     "C:\\Program Files\\My App"},
    {"setup.exe /log=\"C:\\a b\\l.txt\" /d=\"C:\\x y\"", false, false, "C:\\a b\\l.txt",
     "C:\\x y"},
    {"\"C:\\<Log>\\setup.exe\" other words", false, false, "", ""},
    // /S: the switch installer users type; a whole argument, either case.
    {"setup.exe /S", true, true, "", ""},
    {"\"C:\\Setup Folder\\setup.exe\"\t/s  /D=C:\\x y", true, true, "", "C:\\x y"},
    {"setup.exe \"/S\"", true, true, "", ""},
    {"setup.exe /SD /Silent -S x/S /S=1 /S/", false, false, "", ""},
    {"C:\\S\\/S", false, false, "", ""},
    {"\"C:\\a /S b\\setup.exe\"", false, false, "", ""},
    {"setup.exe <InstallTo>\"C:\\a /S b\"", false, false, "", "C:\\a /S b"},
    // /D= takes the rest of the line: text that only looks like a switch
    // (no blank before it, or more letters behind it) is part of the folder.
    {"setup.exe /D=C:\\My /Stuff", false, false, "", "C:\\My /Stuff"},
    {"setup.exe /S /D=C:\\a /Sx /LOGS\\b /Dx /S=1", true, true, "", "C:\\a /Sx /LOGS\\b /Dx /S=1"},
    {"setup.exe /D=C:\\a/S/LOG=x/D=y", false, false, "", "C:\\a/S/LOG=x/D=y"},
    {"setup.exe /LOG=C:\\l.txt /d=\"C:\\x /Silent\"", false, false, "C:\\l.txt", "C:\\x /Silent"},
};

TEST(InstallCommandLine, ReadsEachAcceptedFormIntoTheRecord) {
  for (const AcceptedCase& c : acceptedCases) {
    SCOPED_TRACE(c.line);
    InstallCommand command;
    // A refusal ends the test at this row, because the field comparisons below say nothing about a
    // line that was not accepted.
    ASSERT_TRUE(ParseInstallCommandLine(c.line, command)) << command.problem;
    EXPECT_EQ(c.silent, command.silent);
    EXPECT_EQ(c.unattended, command.unattended);
    EXPECT_STREQ(c.logPath, command.logPath);
    EXPECT_STREQ(c.installTo, command.installTo);
    EXPECT_STREQ("", command.problem);
  }
}

TEST(InstallCommandLine, AsksForTheSwitchesOnlyWithAWholeSlashQuestionMark) {
  const struct {
    const char* line;
    bool help;
  } cases[] = {
      {"setup.exe /?", true},
      {"setup.exe \"/?\"", true},
      {"setup.exe /S /? /LOG=C:\\l.txt", true},
      {"setup.exe <Log>\"C:\\x\" /?", true},
      {"setup.exe", false},
      {"setup.exe /?x x/? -? /h", false},
      {"\"C:\\a /? b\\setup.exe\"", false},
      {"setup.exe /D=C:\\a /?", false},  // the folder takes the rest of the line
  };
  for (const auto& c : cases) {
    InstallCommand command;
    ParseInstallCommandLine(c.line, command);
    EXPECT_EQ(command.help, c.help) << c.line;
  }
}

// The elevated copy's line is the first run's line with "<Elevated>" put
// first: it is told apart only there, and a /D= folder behind it still runs
// to the end of the line.
TEST(InstallCommandLine, TellsTheElevatedCopyByItsFirstArgumentOnly) {
  const struct {
    const char* line;
    bool elevatedCopy;
    const char* arguments;  // the text behind the program path
    const char* installTo;
  } cases[] = {
      {"setup.exe <Elevated>", true, " <Elevated>", ""},
      {"\"C:\\a b\\setup.exe\" <Elevated> /S /D=C:\\x y", true, " <Elevated> /S /D=C:\\x y", "C:\\x y"},
      {"\"C:\\a b\\setup.exe\"<Elevated>\t/D=C:\\x", true, "<Elevated>\t/D=C:\\x", "C:\\x"},
      {"setup.exe", false, "", ""},
      {"setup.exe /S <Elevated>", false, " /S <Elevated>", ""},
      {"setup.exe <Elevated>x", false, " <Elevated>x", ""},
      {"setup.exe <elevated>", false, " <elevated>", ""},
      {"\"C:\\<Elevated>\\setup.exe\" /S", false, " /S", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    InstallCommand command;
    ASSERT_TRUE(ParseInstallCommandLine(c.line, command)) << command.problem;
    EXPECT_EQ(c.elevatedCopy, command.elevatedCopy);
    EXPECT_STREQ(c.arguments, c.line + command.arguments);
    EXPECT_STREQ(c.installTo, command.installTo);
  }
}

// problemPart is a fragment looked for anywhere in the problem text, so the wording around it may
// change.
struct RefusedCase {
  const char* line;
  const char* problemPart;
};

// The "given twice" rows mix two spellings: <Log> and /LOG= fill the same setting, as do
// <InstallTo> and /D=, so one of each is already a duplicate.
const RefusedCase refusedCases[] = {
    {"setup.exe <Log>\"C:\\l.txt", "no closing double quote"},
    {"setup.exe <InstallTo>\"\"", "empty"},
    {"setup.exe <Log>", "empty"},
    {"setup.exe \"<Log>\\\"C:\\l.txt\"", "no closing double quote"},
    {"setup.exe <Log>\"a\" /LOG=b", "given twice"},
    {"setup.exe <InstallTo>\"C:\\a\" /D=C:\\b", "given twice"},
    {"setup.exe /D=C:\\x <Silent>", "must come last"},
    {"setup.exe <Silent><Log>\"a\"", "must begin an argument"},
    {"setup.exe /LOG=a\\\"b", "double quote"},
};

TEST(InstallCommandLine, RefusesMalformedSettingsWithAReason) {
  for (const RefusedCase& c : refusedCases) {
    SCOPED_TRACE(c.line);
    InstallCommand command;
    EXPECT_FALSE(ParseInstallCommandLine(c.line, command));
    EXPECT_NE(std::string::npos, std::string(command.problem).find(c.problemPart)) << command.problem;
  }
}

struct TellingCase {
  const char* line;
  const char* problemPart;
  bool unattended;
  const char* logPath;
};

// A refused line still says how the refusal is told: /S and the log count
// wherever they stand, before or after the argument that is wrong, and a
// switch swallowed by /D= is taken as the switch it was meant to be.
const TellingCase tellingCases[] = {
    {"setup.exe /LOG=C:\\logs\\t.log /D=C:\\NotLast /S", "must come last", true, "C:\\logs\\t.log"},
    {"setup.exe /S /D=C:\\X /LOG=C:\\l.log", "must come last", true, "C:\\l.log"},
    {"setup.exe /D=C:\\X /s /log=C:\\l.log", "must come last", true, "C:\\l.log"},
    {"setup.exe /D=C:\\X\t/S", "must come last", true, ""},
    {"setup.exe /D=C:\\X /S   ", "must come last", true, ""},
    {"setup.exe /D=\"C:\\X /S\"", "must come last", true, ""},
    {"setup.exe <Log>\"C:\\l.log\" /D=C:\\X /D=C:\\Y", "must come last", false, "C:\\l.log"},
    {"setup.exe <Log>\"C:\\l.log\" /D=C:\\X <log>\"C:\\m.log\"", "must come last", false, "C:\\l.log"},
    {"setup.exe /D=C:\\X <Unattended> <Log>\"C:\\l.log\"", "must come last", true, "C:\\l.log"},
    {"setup.exe <InstallTo>\"\" /S /LOG=C:\\l.log", "empty", true, "C:\\l.log"},
    {"setup.exe <Silent><Log>\"a\" /s <Log>\"C:\\l.log\"", "must begin an argument", true, "C:\\l.log"},
    {"setup.exe /LOG=C:\\l.log /LOG=C:\\m.log /S", "given twice", true, "C:\\l.log"},
    // An unclosed quote takes the rest of the line; a /S in it still counts.
    {"setup.exe /LOG=C:\\l.log <InstallTo>\"C:\\x /S", "no closing double quote", true, "C:\\l.log"},
};

TEST(InstallCommandLine, FindsSilenceAndTheLogAnywhereOnARefusedLine) {
  for (const TellingCase& c : tellingCases) {
    SCOPED_TRACE(c.line);
    InstallCommand command;
    EXPECT_FALSE(ParseInstallCommandLine(c.line, command));
    EXPECT_NE(std::string::npos, std::string(command.problem).find(c.problemPart)) << command.problem;
    EXPECT_EQ(c.unattended, command.unattended);
    EXPECT_TRUE(command.silent || !c.unattended);
    EXPECT_STREQ(c.logPath, command.logPath);
  }
}

TEST(InstallCommandLine, RefusesAPathThatDoesNotFitAPathBuffer) {
  // With its closing zero, a path of 259 characters just fills a buffer of MAX_PATH (260); one
  // character more must be refused, not cut short.
  std::string fits(259, 'a');
  std::string tooLong(260, 'a');
  const char* const forms[] = {"<Log>\"%\"", "\"<Log>\\\"%\\\"\"", "/LOG=%", "/D=%"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    std::string pattern(form);
    size_t at = pattern.find('%');
    InstallCommand command;
    std::string line = "setup.exe " + pattern.substr(0, at) + fits + pattern.substr(at + 1);
    EXPECT_TRUE(ParseInstallCommandLine(line.c_str(), command)) << command.problem;
    // The record filled by the first parse is used again here, so the reason is checked below to
    // be the length and not some other refusal.
    line = "setup.exe " + pattern.substr(0, at) + tooLong + pattern.substr(at + 1);
    EXPECT_FALSE(ParseInstallCommandLine(line.c_str(), command));
    EXPECT_NE(std::string::npos, std::string(command.problem).find("longer than 259"));
  }
}

TEST(InstallCommandLine, KeepsUnattendedWhenTheLineIsRefused) {
  InstallCommand command;
  // <Unattended> stands before the <Log> whose quote is never closed. Both flags must outlive the
  // refusal, or an unattended run with a bad line would stop at a message box.
  EXPECT_FALSE(ParseInstallCommandLine("setup.exe <Unattended> <Log>\"x", command));
  EXPECT_TRUE(command.unattended);
  EXPECT_TRUE(command.silent);
}

}  // namespace
