// The archive format read from bytes in memory: where an archive ends (also
// in a signed file), which trailers describe a file, and the entry check.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "tests/archive/ArchiveImage.h"

namespace {

using archivetest::Image;

// ---- Archive end --------------------------------------------------------

TEST(ArchiveEnd, IsTheFileSizeUnlessACertificateTableEndsTheFile) {
  struct Case {
    const char* what;
    bool pe;             // give the file PE headers
    uint32_t padding;    // zero bytes between the archive and the table
    bool tableEndsFile;  // the table reaches the file's end
    bool pe32Plus;
    bool expectSigned;
    bool endAtArchive;   // expected end: the archive's, else the file size
  } cases[] = {
      {"no PE headers", false, 0, true, false, false, false},
      {"PE without a security directory", true, 0, false, false, false, false},
      {"signed, table right behind the archive", true, 0, true, false, true, true},
      {"signed, 3 bytes of alignment", true, 3, true, false, true, true},
      {"signed, 7 bytes of alignment", true, 7, true, false, true, true},
      {"signed PE32+, 5 bytes of alignment", true, 5, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = archivetest::StubImage(c.pe, c.pe32Plus);
    archivetest::AppendEntry(image, "a.txt", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01});
    archivetest::Finish(image);
    size_t archiveSize = image.bytes.size();
    if (c.pe && c.tableEndsFile) archivetest::Sign(image, c.padding, 300, c.pe32Plus);
    ArchiveEnd end = FindArchiveEndInMemory(image.bytes.data(), image.bytes.size());
    EXPECT_EQ(c.expectSigned, end.isSigned);
    EXPECT_EQ(c.endAtArchive ? archiveSize : image.bytes.size(), end.end);
    unsigned char trailer[20];
    memcpy(trailer, image.bytes.data() + end.end - 20, 20);
    ArchiveTrailer parsed;
    EXPECT_TRUE(ParseTrailer(trailer, end.end, parsed));
  }
}

// Data behind the table (appended after signing) ends the file itself; a
// table outside the file or of size 0 is no table.
TEST(ArchiveEnd, TablesThatDoNotEndTheFileLeaveTheFileSize) {
  const uint32_t noTable = 0xFFFFFFFF;
  struct Case {
    const char* what;
    uint32_t tableOffsetDelta;  // added to the real offset
    uint32_t tableSize;         // 0: the real size
    uint32_t extraBehind;       // bytes appended behind the table
    bool expectSigned;
  } cases[] = {
      {"bytes behind the table", 0, 0, 16, true},
      {"table shorter than the rest of the file", 0, 1, 0, true},
      {"table of size 0", 0, noTable, 0, false},
      {"table past the end", 0x10000, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = archivetest::StubImage(true, false);
    archivetest::Finish(image);
    archivetest::Sign(image, 0, 64, false);
    image.bytes.insert(image.bytes.end(), c.extraBehind, 0xAB);
    if (c.tableOffsetDelta != 0 || c.tableSize != 0) {
      uint32_t offset = archivetest::Le32At(image.bytes, image.securityEntry);
      archivetest::PutLe32(image.bytes, image.securityEntry, offset + c.tableOffsetDelta);
      if (c.tableSize != 0) {
        archivetest::PutLe32(image.bytes, image.securityEntry + 4, c.tableSize == noTable ? 0 : c.tableSize);
      }
    }
    ArchiveEnd end = FindArchiveEndInMemory(image.bytes.data(), image.bytes.size());
    EXPECT_EQ(image.bytes.size(), end.end);
    EXPECT_EQ(c.expectSigned, end.isSigned);
  }
}

// Truncated and odd headers are read without reading past the bytes.
TEST(ArchiveEnd, ShortAndBrokenHeadersAreNoSignature) {
  Image image = archivetest::StubImage(true, false);
  archivetest::Finish(image);
  archivetest::Sign(image, 0, 64, false);
  for (size_t size = 0; size < 400; size += 7) {
    ArchiveEnd end = FindArchiveEndInMemory(image.bytes.data(), size);
    EXPECT_FALSE(end.isSigned) << size;
    EXPECT_EQ(size, end.end);
  }
  Image wild = image;
  archivetest::PutLe32(wild.bytes, 0x3C, 0xFFFFFFF0);  // PE header offset past the end
  EXPECT_FALSE(FindArchiveEndInMemory(wild.bytes.data(), wild.bytes.size()).isSigned);
}

// ---- Trailer ------------------------------------------------------------

TEST(Trailer, DescribesTheFileOnlyWhenItsDirectoryReachesItExactly) {
  const uint64_t end = 10000;
  struct Case {
    const char* what;
    uint32_t directoryOffset;
    uint32_t entryCount;
    bool fixCheck;
    uint32_t magic2;
    bool valid;
  } cases[] = {
      {"exact", 10000 - 20 - 3 * 112, 3, true, archiveMagic2, true},
      {"empty directory right before the trailer", 10000 - 20, 0, true, archiveMagic2, true},
      {"directory offset 0", 0, 3, true, archiveMagic2, false},
      {"one record too many", 10000 - 20 - 3 * 112, 4, true, archiveMagic2, false},
      {"one record too few", 10000 - 20 - 3 * 112, 2, true, archiveMagic2, false},
      {"count that wraps 112 * N in 32 bits", 10000 - 20 - 3 * 112, 3 + 0x24924925u, true,
       archiveMagic2, false},
      {"offset past the trailer", 10000, 0, true, archiveMagic2, false},
      {"wrong check", 10000 - 20 - 3 * 112, 3, false, archiveMagic2, false},
      {"wrong magic", 10000 - 20 - 3 * 112, 3, true, archiveMagic2 ^ 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveTrailer trailer = MakeTrailer(c.directoryOffset, c.entryCount);
    trailer.magic2 = c.magic2;
    if (c.fixCheck) {
      trailer.check = TrailerCheck(trailer);
    } else {
      trailer.check += 1;
    }
    unsigned char bytes[20];
    memcpy(bytes, &trailer, sizeof bytes);
    ArchiveTrailer parsed;
    EXPECT_EQ(c.valid, ParseTrailer(bytes, end, parsed));
  }
  unsigned char bytes[20];
  ArchiveTrailer trailer = MakeTrailer(0, 0);
  memcpy(bytes, &trailer, sizeof bytes);
  ArchiveTrailer parsed;
  EXPECT_TRUE(ParseTrailer(bytes, 20, parsed));
  EXPECT_FALSE(ParseTrailer(bytes, 19, parsed));
  EXPECT_FALSE(ParseTrailer(bytes, uint64_t(archiveSizeLimit) + 1, parsed));
}

// Stored bytes lie in front of the directory: an entry may end right at it,
// not a byte into it (its sums would then cover directory bytes, and only
// the check of the sums would stand between them and the install).
TEST(EntryData, EndsAtTheDirectoryAtTheLatest) {
  const uint32_t directory = 5000;
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t storedSize;
    bool within;
  } cases[] = {
      {"ends right at the directory", 1000, 4000, true},
      {"one byte into the directory", 1000, 4001, false},
      {"empty, at the directory", 5000, 0, true},
      {"one byte at the directory", 5000, 1, false},
      {"starts behind the directory", 5001, 0, false},
      {"size that wraps the end past 4 GB", 1000, 0xFFFFFFFFu - 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveEntry entry;
    memset(&entry, 0, sizeof entry);
    entry.offset = c.offset;
    entry.storedSize = c.storedSize;
    EXPECT_EQ(c.within, EntryWithinData(entry, directory));
  }
}

TEST(Trailer, WorkedExample) {
  ArchiveTrailer trailer = MakeTrailer(0x00149EB0, 105);
  const unsigned char expected[20] = {26, 0, 0, 0, 0xB0, 0x9E, 0x14, 0, 105, 0, 0, 0,
                                      0x83, 0x52, 0x34, 0x03, 0x43, 0xF3, 0xFF, 0x0E};
  EXPECT_EQ(0, memcmp(expected, &trailer, sizeof expected));
}

// ---- Entry check ---------------------------------------------------------

TEST(EntryCheck, Crc32KnownValues) {
  EXPECT_EQ(0xCBF43926u, Crc32Update(0, "123456789", 9));
  EXPECT_EQ(0u, Crc32Update(0, "", 0));
  // In pieces, the same value.
  uint32_t crc = Crc32Update(0, "1234", 4);
  EXPECT_EQ(0xCBF43926u, Crc32Update(crc, "56789", 5));
}

// Eight bytes are taken per step: every length and every split of a longer
// buffer, at every alignment, gives what one bit at a time gives.
TEST(EntryCheck, Crc32OfLongerBuffersMatchesBitByBit) {
  unsigned char bytes[300];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; start + length <= sizeof bytes; length += 37) {
      uint32_t expected = ~0u;
      for (size_t i = start; i < start + length; ++i) {
        expected ^= bytes[i];
        for (int k = 0; k < 8; ++k) expected = (expected & 1) ? (0xEDB88320u ^ (expected >> 1)) : (expected >> 1);
      }
      expected = ~expected;
      EXPECT_EQ(expected, Crc32Update(0, bytes + start, length)) << start << " " << length;
      size_t half = length / 2 + 1 > length ? length : length / 2 + 1;
      EXPECT_EQ(expected, Crc32Update(Crc32Update(0, bytes + start, half), bytes + start + half, length - half));
    }
  }
}

// Four bytes are summed per step in 16-bit lanes that are added up every
// 256 words: bytes of 0xFF (the largest lane sums), across more than one
// such run, at every alignment and split, give the sum one byte at a time.
TEST(EntryCheck, ByteSumMatchesOneByteAtATime) {
  std::vector<unsigned char> bytes(2 * 1024 + 300, 0xFF);
  for (size_t i = 0; i < 300; ++i) bytes[2048 + i] = static_cast<unsigned char>(i * 131 + 7);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); length += 41) {
      uint32_t expected = 0x12345678u;
      for (size_t i = start; i < start + length; ++i) expected += bytes[i];
      EXPECT_EQ(expected, ByteSumUpdate(0x12345678u, bytes.data() + start, length)) << start << " " << length;
      size_t half = length / 3;
      EXPECT_EQ(expected, ByteSumUpdate(ByteSumUpdate(0x12345678u, bytes.data() + start, half),
                                        bytes.data() + start + half, length - half));
    }
  }
  // The sum wraps modulo 2^32.
  EXPECT_EQ(0xFFu - 1, ByteSumUpdate(0xFFFFFFFFu, bytes.data(), 1));
}

TEST(EntryCheck, ShortNamesCarryTheCheckLongerOnesTheByteSumAlone) {
  const unsigned char stored[] = {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01};
  struct Case {
    size_t nameLength;
    bool made;
    EntryCheckKind kind;
  } cases[] = {
      {1, true, entryChecked},     {91, true, entryChecked},    {92, true, entryUnchecked},
      {99, true, entryUnchecked},  {100, false, entryUnchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    std::string name(c.nameLength, 'n');
    EntrySums sums = StartEntrySums(name.c_str());
    UpdateEntrySums(sums, stored, sizeof stored);
    ArchiveEntry entry;
    ASSERT_EQ(c.made, MakeEntryRecord(entry, name.c_str(), 64, sums));
    if (!c.made) continue;
    EXPECT_EQ(name, std::string(entry.name));
    EXPECT_EQ(c.kind, ReadEntryCheck(entry, nullptr));
    EXPECT_TRUE(EntrySumsMatch(entry, sums, nullptr));
  }
}

// Without a check table: every change a byte sum cannot see is caught by the
// record's own check; an entry written before the check existed passes on
// its byte sum as before. With a table, its row judges instead.
TEST(EntryCheck, CatchesWhatTheByteSumMisses) {
  const unsigned char stored[] = {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01, 0x10, 0x20};
  EntrySums written = StartEntrySums("setup.dat");
  UpdateEntrySums(written, stored, sizeof stored);
  ArchiveEntry entry;
  ASSERT_TRUE(MakeEntryRecord(entry, "setup.dat", 0, written));
  ArchiveEntry untailed = entry;
  memset(untailed.name + entryCheckMarkOffset, 0, 8);
  EntryCheckRow row = {written.crc, sizeof stored};

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* name;  // the name the reader starts its sums with
    bool matches;
  } cases[] = {
      {"intact", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01, 0x10, 0x20}, "setup.dat", true},
      {"two bytes swapped", {0x00, 0x06, 0x02, 0x82, 0xFE, 0x01, 0x10, 0x20}, "setup.dat", false},
      {"+1 and -1", {0x00, 0x06, 0x83, 0x01, 0xFE, 0x01, 0x10, 0x20}, "setup.dat", false},
      {"one byte short", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01, 0x10}, "setup.dat", false},
      {"a zero byte more", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01, 0x10, 0x20, 0x00}, "setup.dat", false},
      {"record renamed", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01, 0x10, 0x20}, "setup.bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntrySums read = StartEntrySums(c.name);
    UpdateEntrySums(read, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.matches, EntrySumsMatch(entry, read, nullptr)) << "by the record's tail";
    EXPECT_EQ(c.matches, EntrySumsMatch(untailed, read, &row)) << "by the table's row, the tail gone";
  }
  EntrySums swapped = StartEntrySums("setup.dat");
  UpdateEntrySums(swapped, cases[1].bytes.data(), cases[1].bytes.size());
  EXPECT_EQ(entryUnchecked, ReadEntryCheck(untailed, nullptr));
  EXPECT_TRUE(EntrySumsMatch(untailed, swapped, nullptr)) << "an old entry has only its byte sum";
}

// Without a table, the bytes behind the name's NUL mean nothing unless they
// are a whole "CRC1" tail: leftovers of another writer pass on the byte sum.
TEST(EntryCheck, SpareNameBytesOtherThanATailAreIgnored) {
  const unsigned char stored[] = {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01};
  EntrySums sums = StartEntrySums("one.bin");
  UpdateEntrySums(sums, stored, sizeof stored);
  struct Case {
    const char* what;
    bool keepTail;  // the writer's tail stays, else zeros
    size_t at;
    const char* bytes;
    size_t length;
    bool matches;
  } cases[] = {
      {"text behind the NUL", false, 8, "leftover", 8, true},
      {"text behind the NUL and a tail", true, 8, "leftover", 8, true},
      {"junk where a tail would be", false, 92, "junk....", 8, true},
      {"a tail mark cut short", false, 92, "CRC\0\1\2\3\4", 8, true},
      {"a whole mark with another CRC", true, 96, "\1\2\3\4", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveEntry entry;
    ASSERT_TRUE(MakeEntryRecord(entry, "one.bin", 0, sums));
    if (!c.keepTail) memset(entry.name + entryCheckMarkOffset, 0, 8);
    memcpy(entry.name + c.at, c.bytes, c.length);
    EXPECT_STREQ("one.bin", entry.name);
    EXPECT_EQ(c.matches, EntrySumsMatch(entry, sums, nullptr));
  }
}

// ---- Check table ----------------------------------------------------------

// Three entries: a short name, a 95-character one (no room for a tail) and
// setup.dat, written with the table or in the layout before it.
Image TableImage(bool withTable) {
  Image image = archivetest::StubImage(true, false);
  archivetest::AppendEntry(image, "one.bin", {0x00, 0x06, 0x82, 0x02, 0xFE, 0x01}, 1);
  archivetest::AppendEntry(image, std::string(95, 'L'), {0x00, 0x06, 0x82, 0x02, 0x10, 0x20, 0xFE, 0x01}, 3);
  archivetest::AppendEntry(image, "setup.dat", {0x00, 0x06, 0x01, 0xFF}, 0);
  archivetest::Finish(image, withTable);
  return image;
}

// Whether the reader's checks accept every entry of bytes as they are.
bool AllEntriesPass(std::vector<unsigned char>& bytes) {
  ArchiveDirectory directory;
  bool read = archivetest::ReadDirectory(bytes, directory);
  bool pass = read && directory.table != checkTableDamaged && directory.count > 0;
  for (uint32_t i = 0; pass && i < directory.count; ++i) {
    const ArchiveEntry& entry = directory.records[i];
    if (!EntryWithinData(entry, directory.dataLimit)) {
      pass = false;
      break;
    }
    EntrySums sums = StartEntrySums(entry.name);
    UpdateEntrySums(sums, bytes.data() + entry.offset, entry.storedSize);
    pass = EntrySumsMatch(entry, sums, directory.rows != nullptr ? &directory.rows[i] : nullptr);
  }
  ReleaseArchiveDirectory(directory);
  return pass;
}

TEST(CheckTable, IsReadWithTheDirectoryAndGivesEachEntryItsRow) {
  for (bool withTable : {true, false}) {
    SCOPED_TRACE(withTable ? "with a table" : "written before the table");
    Image image = TableImage(withTable);
    ArchiveDirectory directory;
    ASSERT_TRUE(archivetest::ReadDirectory(image.bytes, directory));
    EXPECT_EQ(withTable ? checkTableSound : checkTableAbsent, directory.table);
    ASSERT_EQ(3u, directory.count);
    EXPECT_EQ(image.dataEnd, directory.dataLimit) << "the next entry goes where the table starts";
    EXPECT_EQ(image.dataEnd + (withTable ? CheckTableSize(3) : 0), directory.trailer.directoryOffset);
    if (withTable) {
      ASSERT_NE(nullptr, directory.rows);
      EXPECT_EQ(3u, directory.rows[1].expandedSize);
      EXPECT_EQ(image.rows[2].crc, directory.rows[2].crc);
    } else {
      EXPECT_EQ(nullptr, directory.rows);
    }
    ReleaseArchiveDirectory(directory);
    EXPECT_TRUE(AllEntriesPass(image.bytes));
  }
}

// A reader that knows no table (the records, their tails and the trailer
// alone) accepts an archive that carries one: the table lies in front of
// the directory, where no record points.
TEST(CheckTable, ReadersWithoutTheTableStillAcceptTheArchive) {
  Image image = TableImage(true);
  ArchiveTrailer trailer;
  ASSERT_TRUE(ParseTrailer(image.bytes.data() + image.bytes.size() - 20, image.bytes.size(), trailer));
  for (uint32_t i = 0; i < trailer.entryCount; ++i) {
    ArchiveEntry entry;
    ASSERT_TRUE(ParseEntryRecord(image.bytes.data() + trailer.directoryOffset + 112 * i, entry));
    ASSERT_TRUE(EntryWithinData(entry, trailer.directoryOffset));
    EntrySums sums = StartEntrySums(entry.name);
    UpdateEntrySums(sums, image.bytes.data() + entry.offset, entry.storedSize);
    EXPECT_TRUE(EntrySumsMatch(entry, sums, nullptr)) << entry.name;
  }
}

// Changes that the byte sums and the records' own tails cannot see, and
// changes to the table itself: with a table each makes the archive fail;
// the same change to an archive written before the table passes or fails
// as it did then.
TEST(CheckTable, JudgesWhatTheRecordsCannot) {
  enum { fails, passes, notThere };  // the same change without a table
  struct Case {
    const char* what;
    void (*change)(Image&, size_t directory);
    int withoutTable;
  } cases[] = {
      {"sum-kept change in the 95-character entry",
       [](Image& image, size_t) {
         size_t at = image.records[1].offset + 4;
         image.bytes[at] += 1;
         image.bytes[at + 1] -= 1;
       },
       passes},
      {"the 95-character record takes another's offset, size and sum",
       [](Image& image, size_t directory) {
         memcpy(&image.bytes[directory + 112 + 100], &image.bytes[directory + 100], 12);
       },
       passes},
      {"a short name's tail zeroed and a sum-kept change",
       [](Image& image, size_t directory) {
         memset(&image.bytes[directory + entryCheckMarkOffset], 0, 8);
         size_t at = image.records[0].offset + 2;
         image.bytes[at] += 1;
         image.bytes[at + 1] -= 1;
       },
       passes},
      {"leftover bytes behind setup.dat's name",
       [](Image& image, size_t directory) { image.bytes[directory + 2 * 112 + 40] = 'x'; },
       passes},
      {"a row's CRC changed",
       [](Image& image, size_t) { image.bytes[image.dataEnd + 12] ^= 1; },
       notThere},
      {"a row's expanded size changed",
       [](Image& image, size_t) { image.bytes[image.dataEnd + 4] ^= 1; },
       notThere},
      {"the table's footer zeroed (the table removed)",
       [](Image& image, size_t directory) { memset(&image.bytes[directory - 16], 0, 16); },
       notThere},
      {"the table cut out, the directory moved up to the data",
       [](Image& image, size_t directory) {
         image.bytes.erase(image.bytes.begin() + image.dataEnd, image.bytes.begin() + directory);
         ArchiveTrailer trailer = MakeTrailer(image.dataEnd, 3);
         memcpy(&image.bytes[image.bytes.size() - 20], &trailer, 20);
         size_t at = image.records[1].offset + 4;
         image.bytes[at] += 1;
         image.bytes[at + 1] -= 1;
       },
       notThere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image with = TableImage(true);
    c.change(with, with.dataEnd + CheckTableSize(3));
    EXPECT_FALSE(AllEntriesPass(with.bytes));
    if (c.withoutTable == notThere) continue;
    Image without = TableImage(false);
    c.change(without, without.dataEnd);
    EXPECT_EQ(c.withoutTable == passes, AllEntriesPass(without.bytes));
  }
}

// A footer that does not fit its directory: another count, more rows than
// there is room for in front of the directory.
TEST(CheckTable, AFooterThatDoesNotFitItsDirectoryIsDamage) {
  for (uint32_t rowCount : {2u, 4u, 0x10000000u}) {
    SCOPED_TRACE(rowCount);
    Image image = TableImage(true);
    size_t footer = image.dataEnd + CheckTableSize(3) - 16;
    archivetest::PutLe32(image.bytes, footer, rowCount);
    ArchiveDirectory directory;
    ASSERT_TRUE(archivetest::ReadDirectory(image.bytes, directory));
    EXPECT_EQ(checkTableDamaged, directory.table);
    EXPECT_EQ(nullptr, directory.rows);
    ReleaseArchiveDirectory(directory);
  }
}

TEST(StoredStream, OnlyTheEmptyStreamsEncodingStandsForAnEmptyFile) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool empty;
  } cases[] = {
      {{0x00, 0x06, 0x01, 0xFF}, true},  {{0x01, 0x04, 0x01, 0xFF}, true},
      {{0x00, 0x05, 0x01, 0xFF}, true},  {{0x00, 0x07, 0x01, 0xFF}, false},
      {{0x02, 0x06, 0x01, 0xFF}, false}, {{0x00, 0x06, 0xFF, 0x01}, false},
      {{0x00, 0x06, 0x01}, false},       {{}, false},
      {{0x00, 0x06, 0x01, 0xFF, 0x00}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.empty, IsEmptyStreamEncoding(c.bytes.data(), c.bytes.size()))
        << testing::PrintToString(c.bytes);
  }
}

const char* NameOf(const void* names, int index) {
  return (*static_cast<const std::vector<std::string>*>(names))[index].c_str();
}

// The index finds what a scan of every name finds: the last entry of a name
// (ignoring the case of A-Z only) and, from it back, every earlier one, also
// when many names share a start or collide in the table.
TEST(EntryNameIndex, FindsEveryEntryOfANameFromTheLastBack) {
  std::vector<std::string> names = {"setup.dat", "App.exe", "SETUP.DAT", "lib\\a.dll", "app.EXE",
                                    "\xE9t\xE9.txt", "\xC9t\xC9.txt", "Setup.dat"};
  for (int i = 0; i < 3000; ++i) names.push_back("f" + std::to_string(i % 1200) + ".h");
  EntryNameIndex index;
  ASSERT_TRUE(index.Build(static_cast<int>(names.size()), NameOf, &names));
  std::vector<std::string> lookups = names;
  lookups.insert(lookups.end(), {"missing.txt", "", "F7.H", "setup.da"});
  for (const std::string& name : lookups) {
    std::vector<int> scanned, indexed;
    for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
      if (SameEntryName(names[i].c_str(), name.c_str())) scanned.push_back(i);
    }
    for (int i = index.Last(name.c_str(), NameOf, &names); i >= 0; i = index.Previous(i)) indexed.push_back(i);
    EXPECT_EQ(scanned, indexed) << name;
  }
  EXPECT_TRUE(index.Build(0, NameOf, &names));
  EXPECT_EQ(-1, index.Last("setup.dat", NameOf, &names));
}

}  // namespace
