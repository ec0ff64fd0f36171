#include "fileio/DiskFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Scratch.h"

namespace {

const UINT infoStyle = MB_OK | MB_ICONINFORMATION;

// ---------------------------------------------------------------------------
// ReadLine

struct Line {
  std::string text;
  bool result;
};

struct ReadLineCase {
  const char* name;
  std::string bytes;
  int maxChars;
  std::vector<Line> lines;  // successive calls, the last one at end of file
};

class ReadLineCases : public ::testing::TestWithParam<ReadLineCase> {};

TEST_P(ReadLineCases, GivesTheLinesInTurn) {
  const ReadLineCase& c = GetParam();
  ScratchDirectory scratch;
  std::string path = scratch / "lines.txt";
  WriteWholeFile(path, c.bytes);
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  std::vector<char> buffer(c.maxChars + 1, '#');
  for (size_t i = 0; i < c.lines.size(); ++i) {
    bool result = file.ReadLine(buffer.data(), c.maxChars);
    EXPECT_EQ(c.lines[i].text, std::string(buffer.data())) << "call " << i;
    EXPECT_EQ(c.lines[i].result, result) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    DiskFile, ReadLineCases,
    ::testing::Values(
        ReadLineCase{"CrLfEmptyLineAndUnterminatedLast", "ab\r\n\r\nx", 1000,
                     {{"ab", true}, {"", true}, {"x", true}, {"", false}}},
        ReadLineCase{"LongLineSplitAtTheLimit", "abcd\r\nef\r\n", 2,
                     {{"ab", true}, {"cd", true}, {"", true}, {"ef", true}, {"", true},
                      {"", false}}},
        ReadLineCase{"LineExactlyAtTheLimit", "abc\r\nd", 3,
                     {{"abc", true}, {"", true}, {"d", true}, {"", false}}},
        ReadLineCase{"CrAsTheVeryLastByte", "ab\r", 1000, {{"ab", true}, {"", false}}},
        ReadLineCase{"ByteAfterCrIsDroppedWhateverItIs", "a\rbc\r\n", 1000,
                     {{"a", true}, {"c", true}, {"", false}}},
        ReadLineCase{"LfOnlyTextIsOneLongLine", "a\nb\nc\n", 4,
                     {{"a\nb\n", true}, {"c\n", true}, {"", false}}},
        ReadLineCase{"EmptyFile", "", 260, {{"", false}, {"", false}}},
        ReadLineCase{"OnlyCrLf", "\r\n", 260, {{"", true}, {"", false}}},
        ReadLineCase{"LimitOfOne", "ab\r\n", 1, {{"a", true}, {"b", true}, {"", true},
                                                  {"", false}}}),
    [](const ::testing::TestParamInfo<ReadLineCase>& info) { return info.param.name; });

TEST(DiskFileReadLine, NotOpenStoresAnEmptyString) {
  DiskFile file;
  char buffer[8] = "garbage";
  EXPECT_FALSE(file.ReadLine(buffer, 7));
  EXPECT_STREQ("", buffer);
}

// ReadLine reads on the handle itself, so a failing read is silent even with
// error reporting on (here: a handle opened for writing only).
TEST(DiskFileReadLine, FailingReadShowsNoMessage) {
  ScratchDirectory scratch;
  std::string path = scratch / "write-only.txt";
  WriteWholeFile(path, "line\r\n");
  MessageCapture capture;
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_WRITE, OPEN_EXISTING, true, true));
  char buffer[261] = "garbage";
  EXPECT_FALSE(file.ReadLine(buffer, 260));
  EXPECT_STREQ("", buffer);
  EXPECT_TRUE(capture.messages.empty());
}

// ReadLine reads ahead; what it has not handed out is still where the other
// operations look for it.

// The lines ReadLine must give for bytes, split the plain way.
std::vector<std::string> SplitLines(const std::string& bytes, size_t maxChars) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      lines.push_back(current);
      current.clear();
      ++i;  // the byte after the CR
    } else {
      current += bytes[i];
      if (current.size() == maxChars) {
        lines.push_back(current);
        current.clear();
      }
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::vector<std::string> ReadAllLines(DiskFile& file, int maxChars) {
  std::vector<std::string> lines;
  std::vector<char> buffer(maxChars + 1);
  while (file.ReadLine(buffer.data(), maxChars)) lines.push_back(buffer.data());
  return lines;
}

// Several times the read-ahead, with a CR as the last byte of the first 64 KB
// (its LF comes with the next read) and lines of every length up to the limit.
std::string LongText() {
  std::string text(65535, 'a');
  text += "\r\n";
  for (int i = 0; text.size() < 300000; ++i) {
    text += std::string(static_cast<size_t>(i * 7 % 1200), static_cast<char>('b' + i % 20));
    text += (i % 5 == 0) ? "\r" : "\r\n";
  }
  return text + "tail";
}

TEST(DiskFileReadLine, LongFileGivesTheSameLinesAcrossItsReadAheads) {
  ScratchDirectory scratch;
  std::string path = scratch / "long.txt";
  std::string text = LongText();
  WriteWholeFile(path, text);
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(SplitLines(text, 1000), ReadAllLines(file, 1000)) << "pass " << pass;
    file.Rewind();
  }
}

TEST(DiskFileReadLine, RewindGivesTheLinesAgain) {
  ScratchDirectory scratch;
  std::string path = scratch / "short.txt";
  WriteWholeFile(path, "one\r\ntwo\r\nthree");
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  std::vector<std::string> all = {"one", "two", "three"};
  EXPECT_EQ(all, ReadAllLines(file, 1000));
  file.Rewind();
  EXPECT_EQ(all, ReadAllLines(file, 1000));
  // Rewound in the middle, and after a Seek elsewhere.
  file.Rewind();
  char line[1001];
  ASSERT_TRUE(file.ReadLine(line, 1000));
  file.Rewind();
  EXPECT_EQ(all, ReadAllLines(file, 1000));
  file.Seek(5, FILE_BEGIN);
  file.Rewind();
  EXPECT_EQ(all, ReadAllLines(file, 1000));
}

TEST(DiskFileReadLine, ReadWriteSeekAndHandleGoOnAfterTheLastLine) {
  ScratchDirectory scratch;
  std::string path = scratch / "mixed.bin";
  WriteWholeFile(path, "first\r\nsecond\r\nthird\r\n");
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false, true));
  char line[1001];
  ASSERT_TRUE(file.ReadLine(line, 1000));
  EXPECT_STREQ("first", line);

  char bytes[4] = {};
  EXPECT_EQ(3u, file.Read(bytes, 3, AtCurrent));
  EXPECT_EQ("sec", std::string(bytes, 3));
  ASSERT_TRUE(file.ReadLine(line, 1000));
  EXPECT_STREQ("ond", line);

  file.Seek(-2, FILE_CURRENT);  // back over the CR LF of "second"
  ASSERT_TRUE(file.ReadLine(line, 1000));
  EXPECT_STREQ("", line);
  ASSERT_TRUE(file.ReadLine(line, 1000));
  EXPECT_STREQ("third", line);

  file.Seek(7, FILE_BEGIN);
  ASSERT_TRUE(file.ReadLine(line, 3));
  EXPECT_STREQ("sec", line);
  EXPECT_EQ(10u, SetFilePointer(file.Handle(), 0, nullptr, FILE_CURRENT));
  EXPECT_TRUE(file.ReadLine(line, 1000));
  EXPECT_STREQ("ond", line);
  EXPECT_TRUE(file.Write("THIRD", 5));
  file.Close();
  EXPECT_EQ("first\r\nsecond\r\nTHIRD\r\n", ReadWholeFile(path));
}

// ---------------------------------------------------------------------------
// Read

TEST(DiskFileRead, ShortReadAtTheEndIsSilentAndNotFailed) {
  ScratchDirectory scratch;
  std::string path = scratch / "data.bin";
  WriteWholeFile(path, "0123456789abcdefghij");  // 20 bytes
  MessageCapture capture;
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, true, true));
  file.Seek(10, FILE_BEGIN);
  char buffer[20] = {};
  bool failed = true;
  EXPECT_EQ(10u, file.Read(buffer, 20, AtCurrent, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ("abcdefghij", std::string(buffer, 10));

  failed = true;
  EXPECT_EQ(0u, file.Read(buffer, 20, AtCurrent, &failed));  // at the end
  EXPECT_FALSE(failed);

  // A stale error code from an earlier call does not make the end of the
  // file a read error.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(0u, file.Read(buffer, 20, AtCurrent, &failed));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(capture.messages.empty());
}

TEST(DiskFileRead, AtStartRewindsAndAtCurrentGoesOn) {
  ScratchDirectory scratch;
  std::string path = scratch / "data.bin";
  WriteWholeFile(path, "abcdef");
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  char buffer[4] = {};
  EXPECT_EQ(3u, file.Read(buffer, 3, AtStart));
  EXPECT_EQ("abc", std::string(buffer, 3));
  EXPECT_EQ(3u, file.Read(buffer, 3, AtCurrent));
  EXPECT_EQ("def", std::string(buffer, 3));
  EXPECT_EQ(2u, file.Read(buffer, 2, AtStart));
  EXPECT_EQ("ab", std::string(buffer, 2));
}

TEST(DiskFileRead, NotOpenRaisesFailed) {
  DiskFile file;
  char buffer[4];
  bool failed = false;
  EXPECT_EQ(0u, file.Read(buffer, 4, AtStart, &failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(0u, file.Read(buffer, 4, AtCurrent));  // no flag given
}

// A real read error is reported, and failed stays clear: it means "not open".
TEST(DiskFileRead, ReadErrorIsReportedButNotFailed) {
  ScratchDirectory scratch;
  std::string path = scratch / "write-only.bin";
  WriteWholeFile(path, "abcdef");
  MessageCapture capture;
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_WRITE, OPEN_EXISTING, true, true));
  char buffer[4];
  bool failed = true;
  EXPECT_EQ(0u, file.Read(buffer, 4, AtStart, &failed));
  EXPECT_FALSE(failed);
  ASSERT_EQ(1u, capture.messages.size());
  EXPECT_EQ("Unable to read from '" + path + "'", capture.messages[0].text);
  EXPECT_EQ("Disk Read Error", capture.messages[0].caption);
  EXPECT_EQ(infoStyle, capture.messages[0].style);
  EXPECT_EQ(nullptr, capture.messages[0].owner);
}

// ---------------------------------------------------------------------------
// Write

TEST(DiskFileWrite, WritesAtTheCurrentPosition) {
  ScratchDirectory scratch;
  std::string path = scratch / "out.bin";
  DiskFile file;
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS, true, false));
  EXPECT_TRUE(file.Write("hello", 5));
  file.Seek(-2, FILE_CURRENT);
  EXPECT_TRUE(file.Write("p!", 2));
  file.Seek(0, FILE_BEGIN);
  EXPECT_TRUE(file.Write("j", 1));
  EXPECT_EQ(5u, file.Size());
  file.Close();
  EXPECT_EQ("jelp!", ReadWholeFile(path));
}

TEST(DiskFileWrite, FailureIsReportedOnlyWhenAskedFor) {
  ScratchDirectory scratch;
  std::string path = scratch / "read-only-handle.bin";
  WriteWholeFile(path, "abc");
  for (bool report : {true, false}) {
    MessageCapture capture;
    DiskFile file;
    ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, report, true));
    EXPECT_FALSE(file.Write("x", 1));
    if (report) {
      ASSERT_EQ(1u, capture.messages.size());
      EXPECT_EQ("Unable to write to '" + path + "'", capture.messages[0].text);
      EXPECT_EQ("Disk Write Error", capture.messages[0].caption);
      EXPECT_EQ(infoStyle, capture.messages[0].style);
    } else {
      EXPECT_TRUE(capture.messages.empty());
    }
  }
  EXPECT_EQ("abc", ReadWholeFile(path));
}

// WriteFile can succeed and take fewer bytes than it was given (here a pipe
// in non-blocking mode whose reader takes nothing): that is a failed write.
TEST(DiskFileWrite, AShortCountIsAFailure) {
  std::string name = "\\\\.\\pipe\\tarvo-short-write-" + std::to_string(GetCurrentProcessId());
  HANDLE reader = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  MessageCapture capture;
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, true, false));
  DWORD mode = PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(file.Handle(), &mode, nullptr, nullptr));
  // More than the pipe holds, so it cannot take all of it.
  std::vector<char> bytes(1 << 20, 'x');
  EXPECT_FALSE(file.Write(bytes.data(), static_cast<DWORD>(bytes.size())));
  ASSERT_EQ(1u, capture.messages.size());
  EXPECT_EQ("Unable to write to '" + name + "'", capture.messages[0].text);
  file.Close();
  CloseHandle(reader);
}

TEST(DiskFileWrite, NotOpenIsSilentFailure) {
  MessageCapture capture;
  DiskFile file;
  EXPECT_FALSE(file.Open("C:\\no such folder\\x.bin", GENERIC_WRITE, OPEN_EXISTING, false, true));
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_TRUE(capture.messages.empty());
}

// ---------------------------------------------------------------------------
// Open

struct OpenFailureCase {
  const char* name;
  DWORD access;
  DWORD disposition;
  const char* caption;
};

class OpenFailureCases : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureCases, ShowsTheOpenMessage) {
  const OpenFailureCase& c = GetParam();
  ScratchDirectory scratch;
  // Missing file, or (for the creating dispositions) a missing folder.
  std::string path = scratch / "missing folder\\missing.bin";
  MessageCapture capture;
  DiskFile file;
  EXPECT_FALSE(file.Open(path.c_str(), c.access, c.disposition, true, true));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(nullptr, file.Handle());
  EXPECT_EQ(path, file.Path());
  ASSERT_EQ(1u, capture.messages.size());
  EXPECT_EQ("Unable to open '" + path + "'", capture.messages[0].text);
  EXPECT_EQ(c.caption, capture.messages[0].caption);
  EXPECT_EQ(infoStyle, capture.messages[0].style);
  EXPECT_EQ(nullptr, capture.messages[0].owner);
}

INSTANTIATE_TEST_SUITE_P(
    DiskFile, OpenFailureCases,
    ::testing::Values(
        OpenFailureCase{"ReadExisting", GENERIC_READ, OPEN_EXISTING, "Disk Read Error"},
        OpenFailureCase{"ReadAlways", GENERIC_READ, OPEN_ALWAYS, "Disk Read Error"},
        OpenFailureCase{"WriteExisting", GENERIC_WRITE, OPEN_EXISTING, "Disk Write Error"},
        OpenFailureCase{"ReadWriteExisting", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                        "Disk Write Error"},
        OpenFailureCase{"WriteCreate", GENERIC_WRITE, CREATE_ALWAYS, "Disk Write Error"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

TEST(DiskFileOpen, SilentWithoutReportErrors) {
  ScratchDirectory scratch;
  MessageCapture capture;
  DiskFile file;
  EXPECT_FALSE(file.Open((scratch / "missing.bin").c_str(), GENERIC_READ | GENERIC_WRITE,
                         OPEN_EXISTING, false, true));
  EXPECT_TRUE(capture.messages.empty());
}

TEST(DiskFileOpen, DispositionsCreateOrKeepTheFile) {
  ScratchDirectory scratch;
  std::string path = scratch / "file.bin";
  DiskFile file;
  EXPECT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_ALWAYS, false, true));  // created
  EXPECT_EQ(0u, file.Size());
  file.Close();
  WriteWholeFile(path, "abc");
  EXPECT_TRUE(file.Open(path.c_str(), GENERIC_WRITE, OPEN_ALWAYS, false, true));  // kept
  EXPECT_EQ(3u, file.Size());
  file.Close();
  EXPECT_TRUE(file.Open(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS, false, true));  // cut
  EXPECT_EQ(0u, file.Size());
}

TEST(DiskFileOpen, ShareableDecidesWhetherASecondOpenSucceeds) {
  ScratchDirectory scratch;
  std::string path = scratch / "shared.bin";
  WriteWholeFile(path, "abc");
  {
    DiskFile first, second;
    ASSERT_TRUE(first.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
    EXPECT_TRUE(second.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false,
                            true));
  }
  {
    DiskFile first, second;
    ASSERT_TRUE(first.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    EXPECT_FALSE(second.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  }
}

// Closing, destroying or opening again releases the handle: a file held
// without sharing can be opened again afterwards.
TEST(DiskFileOpen, CloseDestructionAndReopenReleaseTheHandle) {
  ScratchDirectory scratch;
  std::string a = scratch / "a.bin", b = scratch / "b.bin";
  WriteWholeFile(a, "a");
  WriteWholeFile(b, "b");
  DiskFile probe;
  {
    DiskFile file;
    ASSERT_TRUE(file.Open(a.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(probe.Open(a.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    probe.Close();
    ASSERT_TRUE(file.Open(a.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    ASSERT_TRUE(file.Open(b.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    EXPECT_STREQ(b.c_str(), file.Path());
    EXPECT_TRUE(probe.Open(a.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
    probe.Close();
  }
  EXPECT_TRUE(probe.Open(b.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
}

// ---------------------------------------------------------------------------
// Size, Seek and FileSizeOfPath

TEST(DiskFileSize, OfOpenFileAndByPath) {
  ScratchDirectory scratch;
  std::string path = scratch / "sized.bin";
  WriteWholeFile(path, std::string(12345, 'z'));
  DiskFile file;
  EXPECT_EQ(0u, file.Size());  // not open
  file.Seek(5, FILE_BEGIN);    // not open: nothing happens
  ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING, false, false));
  EXPECT_EQ(12345u, file.Size());
  // No access rights are asked for, so a file held without sharing still
  // gives its size.
  EXPECT_EQ(12345u, FileSizeOfPath(path.c_str()));
  EXPECT_EQ(0u, FileSizeOfPath((scratch / "missing.bin").c_str()));
}

// ---------------------------------------------------------------------------
// Paths that do not fit a 260-character buffer are refused whole.

TEST(DiskFileLongPath, OpenRefusesRatherThanCutting) {
  ScratchDirectory scratch;
  // A file whose path has exactly 259 characters exists; a longer path that
  // begins with it must not open it.
  std::string base = scratch.path + "\\";
  std::string exact = base + std::string(259 - base.size(), 'f');
  ASSERT_EQ(259u, exact.size());
  WriteWholeFile(exact, "abc");
  ASSERT_TRUE(IsFile(exact));

  DiskFile file;
  EXPECT_TRUE(file.Open(exact.c_str(), GENERIC_READ, OPEN_EXISTING, false, true));
  EXPECT_EQ(3u, FileSizeOfPath(exact.c_str()));

  std::string longer = exact + "g";
  MessageCapture capture;
  EXPECT_FALSE(file.Open(longer.c_str(), GENERIC_READ, OPEN_EXISTING, true, true));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ("", file.Path());
  ASSERT_EQ(1u, capture.messages.size());
  EXPECT_EQ("Unable to open '" + longer + "'", capture.messages[0].text);
  EXPECT_EQ("Disk Read Error", capture.messages[0].caption);
  EXPECT_EQ(0u, FileSizeOfPath(longer.c_str()));
}

// The message buffer holds 1000 characters; a longer text shows the path cut
// and marked, and nothing is written past the buffer.
TEST(DiskFileLongPath, MessageOfAVeryLongPathIsBounded) {
  std::string path = "C:\\" + std::string(1500, 'p');
  MessageCapture capture;
  DiskFile file;
  EXPECT_FALSE(file.Open(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS, true, true));
  ASSERT_EQ(1u, capture.messages.size());
  const std::string& text = capture.messages[0].text;
  EXPECT_EQ(1000u, text.size());
  EXPECT_EQ(0u, text.find("Unable to open 'C:\\ppp"));
  EXPECT_EQ("ppp...'", text.substr(text.size() - 7));
  EXPECT_EQ("Disk Write Error", capture.messages[0].caption);
}

}  // namespace
