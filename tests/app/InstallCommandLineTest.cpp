/*
 * Passes whole command lines to ParseInstallCommandLine and compares the InstallCommand it fills,
 * or the problem text it leaves there, with what the line should give. Two tables hold accepted
 * and refused lines, and each is walked by one test that makes a new InstallCommand per row, so no
 * setting carries over to the next line. The remaining tests build paths right at the length limit
 * and check what a refused line still leaves set.
 */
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
