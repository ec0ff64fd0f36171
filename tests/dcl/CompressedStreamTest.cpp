// CompressFile and ExpandFile between real files under Wine: results, the
// destination they leave, and the one message box each failure shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "archive/CompressedStream.h"
#include "fileio/MessageBox.h"
#include "tests/dcl/StreamWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Message {
  std::string text, caption;
  UINT style;
};

int RecordMessage(const char* text, const char* caption, UINT style, HWND, void* context) {
  static_cast<std::vector<Message>*>(context)->push_back({text, caption, style});
  return IDOK;
}

// A fresh folder in the temporary folder for each test, removed afterwards.
class CompressedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%sdcl-stream-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
    folder = name;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    SetMessageRecorder(RecordMessage, &messages);
  }
  void TearDown() override {
    SetMessageRecorder(nullptr, nullptr);
    for (const std::string& file : made) {
      SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(file.c_str());
    }
    RemoveDirectoryA(folder.c_str());
  }

  std::string Path(const char* name) {
    std::string path = folder + "\\" + name;
    made.push_back(path);
    return path;
  }
  std::string File(const char* name, const Bytes& content) {
    std::string path = Path(name);
    FILE* f = fopen(path.c_str(), "wb");
    if (!content.empty()) fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return path;
  }
  static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static Bytes Content(const std::string& path) {
    Bytes content;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return content;
    int c;
    while ((c = fgetc(f)) != EOF) content.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return content;
  }

  // The one message a failure shows, in its expected form.
  void ExpectOneMessage(const std::string& text) {
    ASSERT_EQ(1u, messages.size()) << text;
    EXPECT_EQ(text, messages[0].text);
    EXPECT_EQ("Install", messages[0].caption);
    EXPECT_EQ(UINT(MB_TOPMOST | MB_ICONERROR), messages[0].style);
    messages.clear();
  }

  std::string folder;
  std::vector<std::string> made;
  std::vector<Message> messages;
};

Bytes ValidStream(const Bytes& content) {
  StreamWriter writer(0, 6);
  writer.Literals(content);
  if (content.size() > 20) writer.Copy(20, 20);
  writer.End();
  writer.Bits(0, 8);
  return writer.Bytes();
}

Bytes Expanded(const Bytes& content) {
  StreamWriter writer(0, 6);
  writer.Literals(content);
  if (content.size() > 20) writer.Copy(20, 20);
  return writer.Expected();
}

// A path whose folder does not exist: the file cannot be created.
const char missingFolderName[] = "no such folder\\file.bin";
// Writes to this device fail with a full disk, after the file opened.
const char fullDevice[] = "Z:\\dev\\full";

TEST_F(CompressedStreamTest, ExpandFileWritesTheWholeFile) {
  Bytes content = NoiseBytes(10000, 1);
  std::string source = File("stream.bin", ValidStream(content));
  std::string destination = File("out.bin", BytesOf("old content, longer than nothing"));
  EXPECT_TRUE(ExpandFile(source.c_str(), destination.c_str(), true));
  EXPECT_EQ(Expanded(content), Content(destination));
  EXPECT_TRUE(messages.empty());
}

// A stream of 4 bytes or fewer stands for an empty file only when it is
// exactly that stream; every other one that short is damaged and leaves the
// destination alone.
TEST_F(CompressedStreamTest, ExpandFileOfFourBytesOrFewerIsEmptyOnlyForTheEmptyStream) {
  struct Case {
    Bytes content;
    bool empty;
  } cases[] = {
      {{0x00, 0x06, 0x01, 0xFF}, true}, {{0x01, 0x04, 0x01, 0xFF}, true},
      {{}, false},                      {{0x00}, false},
      {{0x00, 0x06, 0x01}, false},      {{0xFF, 0xFF, 0xFF, 0xFF}, false},
      {{0x00, 0x07, 0x01, 0xFF}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    messages.clear();
    std::string source = File("short.bin", c.content);
    std::string destination = File("out.bin", BytesOf("kept unless expanded"));
    EXPECT_EQ(c.empty, ExpandFile(source.c_str(), destination.c_str(), true));
    EXPECT_EQ(c.empty ? Bytes() : BytesOf("kept unless expanded"), Content(destination));
    EXPECT_EQ(c.empty ? 0u : 1u, messages.size());
  }
  // A source that does not exist is no stream at all.
  messages.clear();
  std::string destination = Path("made.bin");
  EXPECT_FALSE(ExpandFile(Path("missing.bin").c_str(), destination.c_str(), true));
  EXPECT_FALSE(Exists(destination));
  EXPECT_EQ(1u, messages.size());
}

TEST_F(CompressedStreamTest, ExpandFileFailuresShowOneMessage) {
  StreamWriter cut(0, 6);
  cut.Literals(BytesOf("decoded before the cut"));
  Bytes badSize = ValidStream(BytesOf("stream"));
  badSize[1] = 7;
  Bytes badMode = ValidStream(BytesOf("stream"));
  badMode[0] = 2;
  StreamWriter farCopy(0, 6);
  farCopy.Literals(BytesOf("abc"));
  farCopy.Copy(3, 4);
  farCopy.End();
  struct Case {
    const char* name;
    Bytes source;
    const char* destination;  // null: a fresh file in the test folder
    bool writeForm;
    Bytes left;  // what the destination holds afterwards
  } cases[] = {
      {"dictionary size code 7", badSize, nullptr, false, {}},
      {"literal mode 2", badMode, nullptr, false, {}},
      {"cut before its end", cut.Bytes(), nullptr, false, BytesOf("decoded before the cut")},
      {"copy before the first byte", farCopy.Bytes(), nullptr, false, BytesOf("abc")},
      {"destination cannot be created", ValidStream(BytesOf("stream")), missingFolderName, false, {}},
      {"write fails", ValidStream(NoiseBytes(9000, 2)), fullDevice, true, {}},
  };
  for (bool showErrors : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string source = File("stream.bin", c.source);
      std::string destination = c.destination == nullptr         ? Path("out.bin")
                                : c.destination == fullDevice ? std::string(fullDevice)
                                                                : Path(c.destination);
      EXPECT_FALSE(ExpandFile(source.c_str(), destination.c_str(), showErrors));
      if (c.destination == nullptr) {
        EXPECT_EQ(c.left, Content(destination));
      }
      if (!showErrors) {
        EXPECT_TRUE(messages.empty());
        messages.clear();
        continue;
      }
      if (c.writeForm) {
        ExpectOneMessage("Error whilst uncompressing '" + destination + "', unable to write to '" + destination + "'");
      } else {
        ExpectOneMessage("Error whilst uncompressing '" + destination + "', unable to read from '" + source + "'");
      }
    }
  }
}

TEST_F(CompressedStreamTest, ReadOnlyDestinationIsLeftAsItWas) {
  std::string source = File("stream.bin", ValidStream(BytesOf("new content")));
  std::string destination = File("readonly.bin", BytesOf("kept"));
  SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY);
  // Wine keeps the mark in the file's permission bits, which a process
  // running as the Unix superuser does not feel.
  HANDLE probe = CreateFileA(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "read-only files are writable here";
  }
  EXPECT_FALSE(ExpandFile(source.c_str(), destination.c_str(), true));
  ExpectOneMessage("Error whilst uncompressing '" + destination + "', unable to read from '" + source + "'");
  EXPECT_EQ(BytesOf("kept"), Content(destination));
}

TEST_F(CompressedStreamTest, CompressFileWritesTheWorkedExamples) {
  struct Case {
    Bytes content, stream;
  } cases[] = {
      {{}, {0x00, 0x06, 0x01, 0xFF}},
      {{0x41}, {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01}},
  };
  for (const Case& c : cases) {
    std::string source = File("in.bin", c.content);
    std::string destination = File("out.bin", BytesOf("to be truncated"));
    EXPECT_TRUE(CompressFile(source.c_str(), destination.c_str(), true));
    EXPECT_EQ(c.stream, Content(destination));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(CompressedStreamTest, CompressThenExpandGivesTheFileBack) {
  Bytes content = NoiseBytes(20000, 4);
  for (size_t i = 0; i < 20000; i += 7) content[i] = 'x';
  content.insert(content.end(), 30000, 0);
  std::string source = File("in.bin", content);
  std::string packed = Path("packed.bin");
  std::string back = Path("back.bin");
  ASSERT_TRUE(CompressFile(source.c_str(), packed.c_str(), true));
  Bytes stream = Content(packed);
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(0x00, stream[0]);
  EXPECT_EQ(0x06, stream[1]);
  EXPECT_LT(stream.size(), content.size());
  ASSERT_TRUE(ExpandFile(packed.c_str(), back.c_str(), true));
  EXPECT_EQ(content, Content(back));
  EXPECT_TRUE(messages.empty());
}

TEST_F(CompressedStreamTest, CompressFileFailuresShowOneMessage) {
  struct Case {
    const char* name;
    bool sourceExists;
    const char* destination;  // null: a fresh file in the test folder
    bool writeForm;
  } cases[] = {
      {"missing source", false, nullptr, false},
      {"destination cannot be created", true, missingFolderName, false},
      {"write fails", true, fullDevice, true},
  };
  for (bool showErrors : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string source = c.sourceExists ? File("in.bin", NoiseBytes(9000, 3)) : Path("missing.bin");
      std::string destination = c.destination == nullptr         ? Path("out.bin")
                                : c.destination == fullDevice ? std::string(fullDevice)
                                                                : Path(c.destination);
      EXPECT_FALSE(CompressFile(source.c_str(), destination.c_str(), showErrors));
      // A missing source creates no destination.
      if (!c.sourceExists) {
        EXPECT_FALSE(Exists(destination));
      }
      if (!showErrors) {
        EXPECT_TRUE(messages.empty());
        messages.clear();
        continue;
      }
      if (c.writeForm) {
        ExpectOneMessage("Error whilst compressing '" + destination + "', unable to write to '" + destination + "'");
      } else {
        ExpectOneMessage("Error whilst compressing '" + destination + "', unable to read from '" + source + "'");
      }
    }
  }
}

// A source that yields fewer bytes than its size (a read that ends early: a
// kernel file whose size is one page but whose text is a few bytes stands
// for a read error part way) is not compressed as if it had ended there.
TEST_F(CompressedStreamTest, CompressFileNeedsEveryByteOfTheSource) {
  const char* source = "Z:\\sys\\kernel\\mm\\transparent_hugepage\\enabled";
  if (FileSizeOfPath(source) != 4096) GTEST_SKIP() << "no short kernel file to read here";
  std::string destination = Path("out.bin");
  EXPECT_FALSE(CompressFile(source, destination.c_str(), true));
  ExpectOneMessage("Error whilst compressing '" + destination + "', unable to read from '" + source + "'");
}

}  // namespace
