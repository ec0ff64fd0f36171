#include "format/ScriptFormat.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Every command of a script as text: "[Keyword](first|second)" for a keyword
// with its argument lines, the line itself in quotes for any other line.
// A reader that reads along with the worker follows it; the others read
// their own keywords only.
template <typename Reader>
std::string CommandsOfReader(Reader& reader, unsigned readers) {
  std::string out;
  ScriptCommand command;
  while (reader.ReadCommand(command, readers)) {
    if (!out.empty()) out += " ";
    if (command.keyword == nullptr) {
      out += "'" + std::string(command.line) + "'";
      continue;
    }
    out += std::string(command.keyword->spelling) + "(";
    for (int i = 0; i < command.keyword->argumentLines; ++i) {
      if (i > 0) out += "|";
      out += command.arguments[i];
    }
    out += ")";
    if (command.argumentsPresent < command.keyword->argumentLines) out += "!";  // ran out
  }
  return out;
}

std::string Commands(ScriptReader& reader, unsigned readers = ActedOnByAnyReader) {
  if ((readers & ActedOnByWorker) == 0) return CommandsOfReader(reader, readers);
  WorkerFollowingReader follower(reader);
  return CommandsOfReader(follower, readers);
}

std::string CommandsOf(const std::string& bytes, unsigned readers = ActedOnByAnyReader) {
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, bytes.data(), bytes.size()));
  return Commands(reader, readers);
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::string commands;
};

TEST(ScriptReader, ReadsCommandsByTheLineRules) {
  const std::string a260(260, 'a');
  const std::string b1000(1000, 'b');
  const ReaderCase cases[] = {
      {"every keyword takes its argument lines",
       "[Project Name]\r\nNotes\r\n[Install To]\r\n<ProgramFiles>\\Notes\r\n[LocateInstall]\r\nlink.lnk\r\n"
       "[Action]\r\nCopying\r\n[CopyFile]\r\nnotes.exe\r\n<InstallTo>\\notes.exe\r\n"
       "[CreateIcon]\r\nt\r\ns.lnk\r\n-a\r\n[RunAndWaitFile]\r\nf\r\nx\r\n[RunFile]\r\ng\r\ny\r\n"
       "[UninstallAction]\r\nu\r\n/q\r\n",
       "[Project Name](Notes) [Install To](<ProgramFiles>\\Notes) [LocateInstall](link.lnk) "
       "[Action](Copying) [CopyFile](notes.exe|<InstallTo>\\notes.exe) [CreateIcon](t|s.lnk|-a) "
       "[RunAndWaitFile](f|x) [RunFile](g|y) [UninstallAction](u|/q)"},
      {"an argument line that spells a keyword is an argument",
       "[Action]\r\n[CopyFile]\r\nrest\r\n", "[Action]([CopyFile]) 'rest'"},
      {"a keyword matches only the whole line, case and blanks counting",
       "[copyfile]\r\n [CopyFile]\r\n[CopyFile] \r\n", "'[copyfile]' ' [CopyFile]' '[CopyFile] '"},
      {"the byte after a CR is dropped whatever it is", "[Action]\rXtext\r\r", "[Action](text)"},
      {"a lone LF is an ordinary character", "[Action]\ntext\r\n", "'[Action]\ntext'"},
      {"a last line without a CR is still a line", "[Action]\r\nlast", "[Action](last)"},
      {"missing argument lines read as empty at the end", "[CopyFile]\r\nentry", "[CopyFile](entry|)!"},
      {"an empty line is a line", "\r\n[Action]\r\n\r\n", "'' [Action]()"},
      {"an argument line longer than 260 goes on as the next line",
       "[Action]\r\n" + a260 + "tail\r\n", "[Action](" + a260 + ") 'tail'"},
      {"a keyword-position line longer than 1000 is read in pieces",
       b1000 + "[Action]\r\nx\r\n", "'" + b1000 + "' [Action](x)"},
      {"no bytes, no commands", "", ""},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(c.commands, CommandsOf(c.bytes)) << c.name;
  }
}

TEST(ScriptReader, TellsACutLineAndPassesOverItsRest) {
  std::string bytes = "[Install To]\r\n" + std::string(300, 'c') + "\r\n[Action]\r\nx\r\n";
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, bytes.data(), bytes.size()));
  ScriptCommand command;
  ASSERT_TRUE(reader.ReadCommand(command, ActedOnByAnyReader));
  EXPECT_FALSE(command.lineCut);
  EXPECT_TRUE(command.argumentCut[0]);
  reader.SkipRestOfLine();
  EXPECT_EQ("[Action](x)", Commands(reader));
}

// Each reader knows only its own keywords; the lines of another reader's
// keyword are ordinary lines to it, each examined in turn. A reader that
// reads along with the worker meets every worker command where the worker
// does, also one that stands where another keyword's argument would be.
TEST(ScriptReader, EachReaderReadsItsOwnKeywordsAndFollowsTheWorker) {
  const std::string a260(260, 'a');
  const std::string b1000(1000, 'b');
  const unsigned worker = ActedOnByWorker;
  const unsigned readyPage = ActedOnByReadyPage;
  const unsigned uninstaller = ActedOnByWorker | ActedOnByUninstaller;
  struct Case {
    const char* name;
    std::string bytes;
    unsigned readers;
    std::string commands;
  } cases[] = {
      {"a worker line after [UninstallAction] runs", "[UninstallAction]\r\n[RunFile]\r\nrun.exe\r\n-x\r\n", worker,
       "'[UninstallAction]' [RunFile](run.exe|-x)"},
      {"so the uninstaller's action ends before it", "[UninstallAction]\r\n[RunFile]\r\nrun.exe\r\n-x\r\n",
       uninstaller, "[UninstallAction](|)! [RunFile](run.exe|-x)"},
      {"an action's own lines stay its lines", "[UninstallAction]\r\nclean.exe\r\n/q\r\n", uninstaller,
       "[UninstallAction](clean.exe|/q)"},
      {"the ready page passes over the worker's lines", "[UninstallAction]\r\n[RunFile]\r\nrun.exe\r\n-x\r\n",
       readyPage, "'[UninstallAction]' '[RunFile]' 'run.exe' '-x'"},
      {"a name that spells a worker keyword is the name to the page", "[Project Name]\r\n[CopyFile]\r\na\r\nb\r\n",
       readyPage, "[Project Name]([CopyFile]) 'a' 'b'"},
      {"and a command to the worker", "[Project Name]\r\n[CopyFile]\r\na\r\nb\r\n", worker,
       "'[Project Name]' [CopyFile](a|b)"},
      {"a header keyword in a copy's lines is the page's", "[CopyFile]\r\n[Install To]\r\nC:\\x\r\n", readyPage,
       "'[CopyFile]' [Install To](C:\\x)"},
      {"and an argument to the worker", "[CopyFile]\r\n[Install To]\r\nC:\\x\r\n", worker,
       "[CopyFile]([Install To]|C:\\x)"},
      {"the rest of a long argument is no command to the worker",
       "[UninstallAction]\r\n" + a260 + "[RunFile]\r\nx\r\n\r\n", worker,
       "'[UninstallAction]' '" + a260 + "[RunFile]' 'x' ''"},
      {"nor to a reader that follows it", "[UninstallAction]\r\n" + a260 + "[RunFile]\r\nx\r\n\r\n", uninstaller,
       "[UninstallAction](" + a260 + "|[RunFile]) 'x' ''"},
      {"a worker command past 1000 characters of an argument line",
       "[UninstallAction]\r\n" + b1000 + "[RunFile]\r\nx\r\n\r\n", worker,
       "'[UninstallAction]' '" + b1000 + "' [RunFile](x|)"},
      {"is met where the worker meets it",
       "[UninstallAction]\r\n" + b1000 + "[RunFile]\r\nx\r\n\r\n", uninstaller,
       "[UninstallAction](" + b1000.substr(0, 260) + "|" + b1000.substr(0, 260) + ") '" + b1000.substr(0, 480) +
           "' [RunFile](x|)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.commands, CommandsOf(c.bytes, c.readers)) << c.name;
  }
  // NUL bytes: the worker compares a piece as text, so a cut piece that
  // starts with a keyword and a NUL is that keyword; lines are handed on
  // byte for byte, not up to their first NUL.
  const std::string nulScript = std::string("[UninstallAction]\r\nx\0y\r\n[RunFile]", 33) + std::string(995, '\0') +
                                "\r\nf\r\na\r\n";
  EXPECT_EQ("'[UninstallAction]' 'x' [RunFile](|f) 'a'", CommandsOf(nulScript, worker));
  EXPECT_EQ("[UninstallAction](x|)! [RunFile](|f) 'a'", CommandsOf(nulScript, uninstaller));
}

// A source that hands out its bytes a few at a time and counts rewinds.
struct TrickleSource {
  std::string bytes;
  size_t next = 0;
  int rewinds = 0;
  static size_t Read(void* context, char* buffer, size_t count) {
    TrickleSource& self = *static_cast<TrickleSource*>(context);
    size_t left = self.bytes.size() - self.next;
    if (count > 7) count = 7;
    if (count > left) count = left;
    memcpy(buffer, self.bytes.data() + self.next, count);
    self.next += count;
    return count;
  }
  static bool Rewind(void* context) {
    TrickleSource& self = *static_cast<TrickleSource*>(context);
    self.next = 0;
    ++self.rewinds;
    return true;
  }
};

TEST(ScriptReader, ReadsTheSameCommandsAfterARewind) {
  for (int copies : {3, 4000}) {  // fits the reader's buffer; does not
    TrickleSource trickle;
    for (int i = 0; i < copies; ++i) trickle.bytes += "[CopyFile]\r\nentry\r\n<InstallTo>\\f\r\n";
    ScriptReader reader(ScriptByteSource{TrickleSource::Read, TrickleSource::Rewind, &trickle});
    std::string first = Commands(reader);
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(first, Commands(reader)) << copies;
    EXPECT_EQ(copies == 3 ? 0 : 1, trickle.rewinds) << "a whole script is read again from the buffer";
  }
}

TEST(ScriptFormat, KeywordsAreFoundOnlyByTheirWholeSpelling) {
  for (int i = 0; i < scriptKeywordCount; ++i) {
    const ScriptKeyword& keyword = scriptKeywords[i];
    EXPECT_EQ(&keyword, FindScriptKeyword(keyword.spelling));
    EXPECT_EQ(&keyword, KeywordOf(keyword.kind));
    EXPECT_LE(keyword.argumentLines, maxArgumentLines);
    EXPECT_NE(0u, keyword.actedOnBy) << keyword.spelling;
  }
  EXPECT_EQ(nullptr, FindScriptKeyword("[CopyFile"));
}

}  // namespace
