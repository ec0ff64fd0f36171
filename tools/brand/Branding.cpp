#include "tools/brand/Branding.h"

#include "format/ScriptFormat.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

// Format notes (PE/COFF, 32-bit images):
//   DOS header: the offset of the "PE\0\0" signature at 0x3C.
//   File header (20 bytes after the signature): machine, section count at
//   +2, optional-header size at +16.
//   Optional header (magic 0x10B): section alignment +32, file alignment +36,
//   image size +56, header size +60, checksum +64, data directory count +92,
//   data directories from +96, 8 bytes each (RVA, size): 2 resources,
//   4 certificate table (a file offset, not an RVA).
//   Section headers, 40 bytes each: name[8], virtual size +8, RVA +12, raw
//   size +16, raw offset +20, characteristics +36.
//   Resource directory: a tree of three levels (type, name, language); each
//   directory is 16 bytes (named and id entry counts at +12, +14) followed
//   by 8-byte entries (name or id; offset with the high bit set for a
//   subdirectory), named entries first, each group sorted. Leaves are 16-byte
//   data entries: the data's RVA, its size, a code page. Names are counted
//   UTF-16 strings. Offsets inside the tree count from the section's start.

namespace {

const uint16_t typeIcon = 3;
const uint16_t typeGroupIcon = 14;
const uint16_t typeVersion = 16;
// BuildVersionResource spells this language a second time, as the 0409 in its string table's key,
// so the two must change together.
const uint16_t englishUs = 0x0409;
// Serves both fields of a directory entry: in the first it marks a name instead of an id, in the
// second a subdirectory instead of a data entry.
const uint32_t subdirectoryBit = 0x80000000u;

// ---- Little-endian access with bounds ------------------------------------

bool Has(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
  // Comparing count with what is left after offset, instead of adding the two, keeps huge values
  // from a damaged header from wrapping. With 100 bytes, offset 96 and count 4 pass, while offset
  // 101 fails before the subtraction could underflow.
  return offset <= bytes.size() && count <= bytes.size() - offset;
}

// Neither this nor the other Get and Put helpers check bounds; the caller must have proved the
// range with Has or have sized the buffer beforehand.
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PadTo4(std::vector<uint8_t>& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

// Rounds up to a multiple: 0x1234 at 0x1000 gives 0x2000, and 0x2000 stays as it is. An alignment
// of 0 returns the value unchanged instead of dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// ---- Text ------------------------------------------------------------------

// Code page 1252: bytes 0x80..0x9F differ from Latin-1 (0 where unassigned).
const uint16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Yields one UTF-16 unit for each input byte, so the length never changes. Byte 0x80 becomes
// 0x20AC, the unassigned 0x81 becomes a question mark, and 0xE9 passes through as it is.
std::u16string Wide(const std::string& text) {
  std::u16string wide;
  // The loop variable has to be unsigned: with a signed char, bytes from 0x80 up would be negative
  // and miss the range test below.
  for (unsigned char c : text) {
    uint16_t unit = c;
    if (c >= 0x80 && c < 0xA0) unit = cp1252High[c - 0x80] != 0 ? cp1252High[c - 0x80] : u'?';
    wide.push_back(static_cast<char16_t>(unit));
  }
  return wide;
}

void AppendWide(std::vector<uint8_t>& bytes, const std::u16string& text, bool terminated) {
  for (char16_t unit : text) Append16(bytes, static_cast<uint16_t>(unit));
  if (terminated) Append16(bytes, 0);
}

// ---- The image -------------------------------------------------------------

struct Section {
  // Kept so that AppendResourceSection can rename the section in place.
  size_t header;  // file offset of its 40-byte header
  uint32_t virtualSize, rva, rawSize, rawOffset;
};

// Offsets and sizes taken from the headers by ReadImage. It describes the image as read:
// AppendResourceSection adds a section to the bytes but does not update this struct.
struct PeImage {
  size_t fileHeader;      // offset of the file header
  size_t optionalHeader;  // offset of the optional header
  uint32_t sectionAlignment, fileAlignment, headerSize;
  uint32_t directoryCount;
  size_t sectionTable;
  std::vector<Section> sections;
};

// Lets a check store its message and fail in a single return statement.
bool Refuse(std::string& problem, const char* text) {
  problem = text;
  return false;
}

// Each check covers the bytes that the next reads touch, so the order matters. Sections are
// appended to pe.sections without clearing it, so pe must be a fresh object.
bool ReadImage(const std::vector<uint8_t>& bytes, PeImage& pe, std::string& problem) {
  if (!Has(bytes, 0, 0x40) || bytes[0] != 'M' || bytes[1] != 'Z') {
    return Refuse(problem, "not a Windows executable (no MZ header)");
  }
  uint32_t peOffset = Get32(bytes, 0x3C);
  // The 24 bytes are the 4-byte signature and the 20-byte file header, which makes the three Get16
  // calls on that header valid.
  if (!Has(bytes, peOffset, 24) || memcmp(&bytes[peOffset], "PE\0\0", 4) != 0) {
    return Refuse(problem, "not a Windows executable (no PE signature)");
  }
  pe.fileHeader = peOffset + 4;
  if (Get16(bytes, pe.fileHeader) != 0x14C) return Refuse(problem, "not a 32-bit x86 executable");
  uint16_t sectionCount = Get16(bytes, pe.fileHeader + 2);
  uint16_t optionalSize = Get16(bytes, pe.fileHeader + 16);
  pe.optionalHeader = pe.fileHeader + 20;
  // The fixed fields end at 96, so this test must precede the reads up to +92. The size is also
  // what locates the section table, for example 0x98 + 0xE0 = 0x178.
  if (optionalSize < 96 || !Has(bytes, pe.optionalHeader, optionalSize) ||
      Get16(bytes, pe.optionalHeader) != 0x10B) {
    return Refuse(problem, "the optional header is not that of a 32-bit image");
  }
  pe.sectionAlignment = Get32(bytes, pe.optionalHeader + 32);
  pe.fileAlignment = Get32(bytes, pe.optionalHeader + 36);
  pe.headerSize = Get32(bytes, pe.optionalHeader + 60);
  pe.directoryCount = Get32(bytes, pe.optionalHeader + 92);
  // Index 4, the certificate table, is the highest directory used here, hence at least five. The
  // product is taken in 64 bits so that a huge count cannot wrap and pass; five directories need
  // an optional header of at least 136 bytes.
  if (pe.directoryCount < 5 || 96 + 8ull * pe.directoryCount > optionalSize) {
    return Refuse(problem, "the image has no resource and certificate directories");
  }
  if (pe.fileAlignment == 0 || pe.sectionAlignment == 0) return Refuse(problem, "the image has no alignment");
  pe.sectionTable = pe.optionalHeader + optionalSize;
  if (!Has(bytes, pe.sectionTable, 40ull * sectionCount)) return Refuse(problem, "the section table is cut off");
  for (uint16_t i = 0; i < sectionCount; ++i) {
    size_t h = pe.sectionTable + 40u * i;
    Section s = {h, Get32(bytes, h + 8), Get32(bytes, h + 12), Get32(bytes, h + 16), Get32(bytes, h + 20)};
    // A section without raw data, such as one for uninitialised variables, has no bytes in the
    // file, so its offset is not held to the file's bounds.
    if (s.rawSize != 0 && !Has(bytes, s.rawOffset, s.rawSize)) {
      return Refuse(problem, "a section lies beyond the end of the file");
    }
    pe.sections.push_back(s);
  }
  if (pe.sections.empty()) return Refuse(problem, "the image has no sections");
  return true;
}

// The index must be below 5 unless directoryCount has been consulted, since that is the minimum
// ReadImage guarantees.
uint32_t DirectoryRva(const std::vector<uint8_t>& bytes, const PeImage& pe, int index) {
  return Get32(bytes, pe.optionalHeader + 96 + 8 * index);
}

uint32_t DirectorySize(const std::vector<uint8_t>& bytes, const PeImage& pe, int index) {
  return Get32(bytes, pe.optionalHeader + 96 + 8 * index + 4);
}

// The file offset of count bytes at rva, or false when they are not all
// inside one section's raw data.
bool RvaToOffset(const PeImage& pe, uint32_t rva, uint32_t count, size_t& offset) {
  for (const Section& s : pe.sections) {
    // The first comparison protects both subtractions from wrapping. For a section at RVA 0x3000
    // with raw offset 0x2000 and raw size 0x600, 0x20 bytes at RVA 0x3010 are found at file offset
    // 0x2010. Space that exists only in memory, beyond rawSize, does not match.
    if (rva >= s.rva && rva - s.rva <= s.rawSize && count <= s.rawSize - (rva - s.rva)) {
      offset = s.rawOffset + (rva - s.rva);
      return true;
    }
  }
  return false;
}

// The end of the raw data of the last section in the file: anything behind
// it is an overlay (an archive already appended).
uint64_t EndOfSections(const PeImage& pe) {
  uint64_t end = pe.headerSize;
  for (const Section& s : pe.sections) {
    // The sum is taken in 64 bits because offset and size are each 32-bit values. Sections need
    // not be in file order, so the maximum is sought instead of the last table entry.
    if (s.rawSize != 0) end = std::max<uint64_t>(end, uint64_t(s.rawOffset) + s.rawSize);
  }
  return end;
}

// ---- Resources as a flat list --------------------------------------------

struct ResourceKey {
  bool named;
  uint16_t id;
  std::u16string name;
};

// This is the order the directory format demands of its entries, which lets a reader search them
// by halves. Names compare by UTF-16 unit, without folding case.
bool operator<(const ResourceKey& a, const ResourceKey& b) {
  if (a.named != b.named) return a.named;  // named entries come first
  if (!a.named) return a.id < b.id;
  return a.name < b.name;
}

// The unused member must stay out of the comparison: for a named key ReadKey leaves the low 16
// bits of the name's offset in id, and equal names stored in two places would otherwise differ.
bool operator==(const ResourceKey& a, const ResourceKey& b) {
  return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

// One leaf of the tree together with its full path of keys, so it can be removed, added or sorted
// without regard to the directories it came from.
struct Resource {
  ResourceKey type, name, language;
  uint32_t codePage;
  std::vector<uint8_t> data;
};

// What the recursion shares. ReadResources has proved that size bytes from base lie inside the
// file, so checks against size are enough for reads within the tree.
struct TreeReader {
  const std::vector<uint8_t>& bytes;
  const PeImage& pe;
  size_t base;         // file offset of the resource directory
  uint32_t size;       // its size as the data directory gives it
  std::vector<Resource>& out;
  std::string& problem;
  int budget;          // entries left to read; a loop in the tree ends here
};

bool ReadKey(TreeReader& t, uint32_t nameField, ResourceKey& key) {
  key.named = (nameField & subdirectoryBit) != 0;
  key.id = static_cast<uint16_t>(nameField);
  // The key belongs to the path reused for sibling entries, so the previous sibling's name has to
  // go first.
  key.name.clear();
  if (!key.named) return true;
  uint32_t at = nameField & ~subdirectoryBit;
  if (!Has(t.bytes, t.base + uint64_t(at), 2) || at + 2ull > t.size) return Refuse(t.problem, "a resource name lies outside the resources");
  uint16_t length = Get16(t.bytes, t.base + at);
  // The name is stored as a 16-bit count followed by its units, with no terminator: 4 characters
  // take 2 + 8 = 10 bytes.
  if (at + 2ull + 2ull * length > t.size) return Refuse(t.problem, "a resource name lies outside the resources");
  for (uint16_t i = 0; i < length; ++i) key.name.push_back(static_cast<char16_t>(Get16(t.bytes, t.base + at + 2 + 2 * i)));
  return true;
}

// Walks one directory depth first. Each level overwrites its own key in the shared path, so on
// reaching a data entry path holds type, name and language, and the leaf starts as a copy of it.
bool ReadDirectory(TreeReader& t, uint32_t at, int level, Resource& path) {
  if (at + 16ull > t.size) return Refuse(t.problem, "a resource directory lies outside the resources");
  uint32_t count = uint32_t(Get16(t.bytes, t.base + at + 12)) + Get16(t.bytes, t.base + at + 14);
  if (at + 16ull + 8ull * count > t.size) return Refuse(t.problem, "a resource directory lies outside the resources");
  for (uint32_t i = 0; i < count; ++i) {
    // The level test below already limits the depth to three; the budget limits the breadth,
    // because many entries can point at the same subdirectory and have it read again each time.
    if (--t.budget < 0) return Refuse(t.problem, "the resource tree does not end");
    size_t entry = t.base + at + 16 + 8 * i;
    ResourceKey& key = level == 0 ? path.type : level == 1 ? path.name : path.language;
    if (!ReadKey(t, Get32(t.bytes, entry), key)) return false;
    uint32_t target = Get32(t.bytes, entry + 4);
    bool isDirectory = (target & subdirectoryBit) != 0;
    // Levels 0 and 1 must lead to subdirectories and level 2 to data. This also ends the
    // recursion, since no call is made from level 2.
    if (isDirectory != (level < 2)) return Refuse(t.problem, "the resource tree is not three levels deep");
    if (isDirectory) {
      if (!ReadDirectory(t, target & ~subdirectoryBit, level + 1, path)) return false;
      continue;
    }
    if (target + 16ull > t.size) return Refuse(t.problem, "a resource entry lies outside the resources");
    uint32_t dataRva = Get32(t.bytes, t.base + target);
    uint32_t dataSize = Get32(t.bytes, t.base + target + 4);
    size_t dataOffset = 0;
    // Unlike the other offsets in the tree, this one is an RVA in the whole image, so the data may
    // lie in any section and needs the section lookup.
    if (!RvaToOffset(t.pe, dataRva, dataSize, dataOffset)) return Refuse(t.problem, "a resource's data lies outside the image");
    Resource leaf = path;
    leaf.codePage = Get32(t.bytes, t.base + target + 8);
    leaf.data.assign(t.bytes.begin() + dataOffset, t.bytes.begin() + dataOffset + dataSize);
    t.out.push_back(leaf);
  }
  return true;
}

bool ReadResources(const std::vector<uint8_t>& bytes, const PeImage& pe, std::vector<Resource>& out,
                   std::string& problem) {
  uint32_t rva = DirectoryRva(bytes, pe, 2);
  uint32_t size = DirectorySize(bytes, pe, 2);
  // An image without resources is accepted with an empty list; branding then gives it its first
  // tree.
  if (rva == 0 || size == 0) return true;
  size_t base = 0;
  if (!RvaToOffset(pe, rva, size, base)) return Refuse(problem, "the resource directory lies outside the image");
  TreeReader t = {bytes, pe, base, size, out, problem, 100000};
  Resource path;
  return ReadDirectory(t, 0, 0, path);
}

// ---- Resources written as a tree -------------------------------------------

// Lays out directories, data entries, names and data in that order; every
// offset is known before anything is written because the list is sorted.
class TreeWriter {
 public:
  // Sorts the caller's list in place and keeps a reference to it, so the list must outlive the
  // writer. Groups joins only neighbours with equal keys, so without the sort one type could
  // appear as several entries of the same directory.
  TreeWriter(std::vector<Resource>& list, uint32_t sectionRva) : list(list), sectionRva(sectionRva) {
    std::sort(list.begin(), list.end(), [](const Resource& a, const Resource& b) {
      if (!(a.type == b.type)) return a.type < b.type;
      if (!(a.name == b.name)) return a.name < b.name;
      return a.language < b.language;
    });
  }

  std::vector<uint8_t> Write() {
    // Pass 1 sizes each part; pass 2 writes with the offsets found.
    Layout();
    // The buffer gets its full size now because the writing methods store at fixed positions and
    // do not grow it. Fields they skip, such as a directory's time stamp or the last word of a
    // data entry, stay 0.
    out.assign(total, 0);
    size_t cursor = 0;
    WriteLevel(0, list.size(), 0, cursor);
    return out;
  }

 private:
  std::vector<Resource>& list;
  uint32_t sectionRva;
  std::vector<uint8_t> out;
  // The first line holds the boundaries of the parts; the second holds the next free position in
  // the entry, name and data parts, all counted from the start of the tree.
  size_t directoryBytes = 0, entryStart = 0, nameStart = 0, dataStart = 0, total = 0;
  size_t nextEntry = 0, nextName = 0, nextData = 0;

  const ResourceKey& KeyAt(size_t i, int level) const {
    return level == 0 ? list[i].type : level == 1 ? list[i].name : list[i].language;
  }

  // Groups [begin, end) at level by their key; calls f(groupBegin, groupEnd).
  template <typename F>
  void Groups(size_t begin, size_t end, int level, F f) const {
    for (size_t i = begin; i < end;) {
      size_t j = i + 1;
      while (j < end && KeyAt(j, level) == KeyAt(i, level)) ++j;
      f(i, j);
      i = j;
    }
  }

  // Adds up a directory and all those below it. One type with two names of one language each takes
  // 24 for the root, 32 for the names and 2 * 24 for the languages, 104 bytes in total.
  size_t DirectorySize(size_t begin, size_t end, int level) const {
    size_t count = 0;
    size_t below = 0;
    Groups(begin, end, level, [&](size_t b, size_t e) {
      ++count;
      if (level < 2) below += DirectorySize(b, e, level + 1);
    });
    return 16 + 8 * count + below;
  }

  // For a single resource with ids at all levels, the directories take 3 * 24 = 72 bytes, its data
  // entry ends at 88, there are no names, and the data starts at 88, already a multiple of 8.
  void Layout() {
    directoryBytes = DirectorySize(0, list.size(), 0);
    entryStart = directoryBytes;
    nameStart = entryStart + 16 * list.size();
    size_t names = 0;
    // Every named key is written once per directory entry that uses it.
    CountNames(0, list.size(), 0, names);
    dataStart = (nameStart + names + 7) / 8 * 8;
    size_t data = 0;
    for (const Resource& r : list) data += (r.data.size() + 7) / 8 * 8;
    total = dataStart + data;
    nextEntry = entryStart;
    nextName = nameStart;
    nextData = dataStart;
  }

  // Visits the same groups as WriteLevel, so the space reserved here matches what WriteName uses;
  // a change to one walk needs the same change in the other.
  void CountNames(size_t begin, size_t end, int level, size_t& names) const {
    Groups(begin, end, level, [&](size_t b, size_t e) {
      if (KeyAt(b, level).named) names += 2 + 2 * KeyAt(b, level).name.size();
      if (level < 2) CountNames(b, e, level + 1, names);
    });
  }

  // Returns the value for the entry's first field: an offset within the tree, not an RVA, with the
  // high bit marking it as a name.
  uint32_t WriteName(const ResourceKey& key) {
    size_t at = nextName;
    Put16(out, at, static_cast<uint16_t>(key.name.size()));
    for (size_t i = 0; i < key.name.size(); ++i) Put16(out, at + 2 + 2 * i, static_cast<uint16_t>(key.name[i]));
    nextName += 2 + 2 * key.name.size();
    return static_cast<uint32_t>(at) | subdirectoryBit;
  }

  uint32_t WriteLeaf(const Resource& r) {
    size_t entry = nextEntry;
    nextEntry += 16;
    // The data address is the one place where the section's RVA is added, so the tree must end up
    // at exactly the sectionRva given to the constructor.
    Put32(out, entry, sectionRva + static_cast<uint32_t>(nextData));
    Put32(out, entry + 4, static_cast<uint32_t>(r.data.size()));
    Put32(out, entry + 8, r.codePage);
    if (!r.data.empty()) memcpy(&out[nextData], r.data.data(), r.data.size());
    // Rounds as Layout does, so 13 bytes take 16, while the size field above keeps the true 13.
    nextData += (r.data.size() + 7) / 8 * 8;
    return static_cast<uint32_t>(entry);
  }

  // Writes the directory of [begin, end) at cursor, then its subdirectories
  // behind it (breadth first within each branch).
  void WriteLevel(size_t begin, size_t end, int level, size_t& cursor) {
    size_t at = cursor;
    uint16_t named = 0, ids = 0;
    std::vector<std::pair<size_t, size_t>> groups;
    Groups(begin, end, level, [&](size_t b, size_t e) {
      groups.push_back({b, e});
      if (KeyAt(b, level).named) ++named; else ++ids;
    });
    Put16(out, at + 12, named);
    Put16(out, at + 14, ids);
    // Moving past this directory's own entries before any recursion reserves their space, so the
    // first subdirectory starts right behind them.
    cursor += 16 + 8 * groups.size();
    for (size_t g = 0; g < groups.size(); ++g) {
      const ResourceKey& key = KeyAt(groups[g].first, level);
      size_t entry = at + 16 + 8 * g;
      // Named groups come first in the sorted list, so writing in group order also satisfies the
      // split that the two counts announce.
      Put32(out, entry, key.named ? WriteName(key) : key.id);
      if (level == 2) {
        Put32(out, entry + 4, WriteLeaf(list[groups[g].first]));
      } else {
        // The offset must be stored before the call, since WriteLevel advances cursor past the
        // whole branch it writes.
        Put32(out, entry + 4, static_cast<uint32_t>(cursor) | subdirectoryBit);
        WriteLevel(groups[g].first, groups[g].second, level + 1, cursor);
      }
    }
  }
};

// ---- The version resource and the icon -------------------------------------

// One node of VS_VERSIONINFO: length, value length, type, key, padding,
// value, padding, children (each starting on a 32-bit boundary).
struct VersionNode {
  // valueLength and type have no default; TextValue and Block set them, and a node given a binary
  // value after Block needs its valueLength set again.
  std::u16string key;
  std::vector<uint8_t> value;
  uint16_t valueLength;  // in words for text, in bytes for binary
  uint16_t type;         // 1 text, 0 binary
  std::vector<VersionNode> children;
};

// Offsets for padding count from the node's own start, which works because the parent pads before
// inserting each child. "Translation" takes 6 bytes of header and 24 of key, padded to 32, plus a
// 4-byte value: 36. Its parent "VarFileInfo" has 32 bytes of its own, so its length is 68.
std::vector<uint8_t> WriteNode(const VersionNode& node) {
  std::vector<uint8_t> bytes;
  Append16(bytes, 0);
  Append16(bytes, node.valueLength);
  Append16(bytes, node.type);
  AppendWide(bytes, node.key, true);
  PadTo4(bytes);
  bytes.insert(bytes.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    PadTo4(bytes);
    std::vector<uint8_t> part = WriteNode(child);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  // The length covers the children as well, so it is known only now and replaces the 0 appended at
  // the start.
  Put16(bytes, 0, static_cast<uint16_t>(bytes.size()));
  return bytes;
}

VersionNode TextValue(const char16_t* key, const std::string& text) {
  VersionNode node;
  node.key = key;
  std::u16string wide = Wide(text);
  AppendWide(node.value, wide, true);
  // Counted in 16-bit words with the terminating zero: "1.0" gives 4, although its value occupies
  // 8 bytes.
  node.valueLength = static_cast<uint16_t>(wide.size() + 1);
  node.type = 1;
  return node;
}

// Makes a node without a value, to which the caller adds children or a binary value.
VersionNode Block(const char16_t* key, uint16_t type) {
  VersionNode node;
  node.key = key;
  node.valueLength = 0;
  node.type = type;
  return node;
}

std::vector<uint8_t> FixedFileInfo(const uint16_t v[4]) {
  std::vector<uint8_t> bytes;
  uint32_t ms = (uint32_t(v[0]) << 16) | v[1];
  uint32_t ls = (uint32_t(v[2]) << 16) | v[3];
  Append32(bytes, 0xFEEF04BDu);  // signature
  Append32(bytes, 0x00010000u);  // structure version 1.0
  Append32(bytes, ms);           // file version
  Append32(bytes, ls);
  Append32(bytes, ms);           // product version
  Append32(bytes, ls);
  Append32(bytes, 0x3F);         // flags mask
  Append32(bytes, 0);            // flags
  Append32(bytes, 0x00040004u);  // VOS_NT_WINDOWS32
  Append32(bytes, 1);            // VFT_APP
  Append32(bytes, 0);            // subtype
  Append32(bytes, 0);            // date
  Append32(bytes, 0);
  return bytes;
}

// An .ico file split into its images (RT_ICON) and the group (RT_GROUP_ICON)
// that lists them under ids first, first + 1, ...
bool ReadIcon(const std::vector<uint8_t>& ico, uint16_t first, std::vector<Resource>& add,
              std::string& problem) {
  // The 6-byte header holds a zero, the type 1 for icons, and the number of images, which must not
  // be 0.
  if (!Has(ico, 0, 6) || Get16(ico, 0) != 0 || Get16(ico, 2) != 1 || Get16(ico, 4) == 0) {
    return Refuse(problem, "the icon is not an .ico file");
  }
  uint16_t count = Get16(ico, 4);
  if (!Has(ico, 6, 16ull * count)) return Refuse(problem, "the icon's directory is cut off");
  Resource group;
  group.type = {false, typeGroupIcon, u""};
  group.name = {false, 1, u""};
  group.language = {false, englishUs, u""};
  group.codePage = 0;
  Append16(group.data, 0);
  Append16(group.data, 1);
  Append16(group.data, count);
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + 16u * i;
    // Size and offset come from the file's entry and are checked before the image is copied; an
    // empty image is refused too.
    uint32_t size = Get32(ico, e + 8);
    uint32_t offset = Get32(ico, e + 12);
    if (size == 0 || !Has(ico, offset, size)) return Refuse(problem, "an image of the icon lies outside the file");
    Resource image;
    image.type = {false, typeIcon, u""};
    image.name = {false, static_cast<uint16_t>(first + i), u""};
    image.language = group.language;
    image.codePage = 0;
    image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
    add.push_back(image);
    // The group entry: the first 12 bytes of the file's entry, then the id.
    group.data.insert(group.data.end(), ico.begin() + e, ico.begin() + e + 12);
    Append16(group.data, static_cast<uint16_t>(first + i));
  }
  add.push_back(group);
  return true;
}

// ---- Writing the new section ------------------------------------------------

// The image checksum: 16-bit one's-complement sum of the file with the
// checksum field counted as 0, plus the file length.
uint32_t ImageChecksum(const std::vector<uint8_t>& bytes, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size() + 1; i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    // A file of odd length ends in a single byte, which counts as a word with a zero upper half.
    uint16_t word = i + 1 < bytes.size() ? Get16(bytes, i) : bytes[i];
    sum += word;
    // Carries return to the low end: 0xFFFF + 2 = 0x10001 folds to 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum) + static_cast<uint32_t>(bytes.size());
}

// Expects an image that passed CheckImage, so that the end of the file is the end of the sections.
// The one refusal comes before the first write to bytes.
bool AppendResourceSection(std::vector<uint8_t>& bytes, const PeImage& pe, std::vector<Resource>& list,
                           std::string& problem) {
  size_t newHeader = pe.sectionTable + 40 * pe.sections.size();
  uint32_t firstRaw = 0xFFFFFFFFu;
  for (const Section& s : pe.sections) {
    if (s.rawSize != 0) firstRaw = std::min(firstRaw, s.rawOffset);
  }
  // The new header must fit both within the declared header size and before the first section's
  // raw data, or it would overwrite code or data. With the table at 0x178 and five sections it
  // would end at 0x268, which fits below 0x400.
  if (newHeader + 40 > pe.headerSize || newHeader + 40 > firstRaw) {
    return Refuse(problem, "the image has no room for one more section header");
  }
  uint32_t end = 0;
  // The larger of the two sizes is used so that the new section starts behind the others however
  // each one's size in memory relates to its raw size.
  for (const Section& s : pe.sections) end = std::max(end, s.rva + std::max(s.virtualSize, s.rawSize));
  uint32_t rva = AlignUp(end, pe.sectionAlignment);
  // The RVA has to be fixed before the tree is written, because each data entry embeds it.
  std::vector<uint8_t> tree = TreeWriter(list, rva).Write();
  uint32_t rawOffset = AlignUp(static_cast<uint32_t>(bytes.size()), pe.fileAlignment);
  uint32_t rawSize = AlignUp(static_cast<uint32_t>(tree.size()), pe.fileAlignment);

  // The old section keeps its bytes under another name; tools that look for
  // ".rsrc" by name find the new one.
  for (const Section& s : pe.sections) {
    // Both names fill the 8-byte field exactly; the longer one has no room for a terminator, and
    // the format needs none.
    if (memcmp(&bytes[s.header], ".rsrc\0\0\0", 8) == 0) memcpy(&bytes[s.header], ".oldrsrc", 8);
  }
  memcpy(&bytes[newHeader], ".rsrc\0\0\0", 8);
  Put32(bytes, newHeader + 8, static_cast<uint32_t>(tree.size()));
  Put32(bytes, newHeader + 12, rva);
  Put32(bytes, newHeader + 16, rawSize);
  Put32(bytes, newHeader + 20, rawOffset);
  // Clears the relocation and line number fields between the raw offset and the characteristics,
  // as the gap may hold arbitrary bytes.
  for (int i = 24; i < 36; ++i) bytes[newHeader + i] = 0;
  Put32(bytes, newHeader + 36, 0x40000040u);  // initialised data, readable
  Put16(bytes, pe.fileHeader + 2, static_cast<uint16_t>(pe.sections.size() + 1));

  // The first resize pads the file to the aligned start, the second fills the section up to
  // rawSize. The header fields above lie before the old end, so they were written before the
  // growth.
  bytes.resize(rawOffset, 0);
  bytes.insert(bytes.end(), tree.begin(), tree.end());
  bytes.resize(size_t(rawOffset) + rawSize, 0);

  Put32(bytes, pe.optionalHeader + 96 + 8 * 2, rva);
  Put32(bytes, pe.optionalHeader + 96 + 8 * 2 + 4, static_cast<uint32_t>(tree.size()));
  // The image size covers everything up to the end of the new section, rounded in memory
  // alignment: RVA 0x9000 with a tree of 0x1200 bytes gives 0xB000 at an alignment of 0x1000.
  Put32(bytes, pe.optionalHeader + 56, AlignUp(rva + static_cast<uint32_t>(tree.size()), pe.sectionAlignment));
  Put32(bytes, pe.optionalHeader + 8, Get32(bytes, pe.optionalHeader + 8) + rawSize);  // initialised data
  // Must stay the last write, since the sum covers the headers and the new section.
  Put32(bytes, pe.optionalHeader + 64, ImageChecksum(bytes, pe.optionalHeader + 64));
  return true;
}

}  // namespace

// Reads up to four decimal parts separated by dots and leaves the others 0. "2.10.70000-b" gives
// 2, 10, 65535, 0: the third part is capped and the dash ends the parsing. Text that begins with a
// letter gives four zeros.
void ParseVersionNumbers(const std::string& text, uint16_t parts[4]) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  size_t at = 0;
  for (int i = 0; i < 4 && at < text.size(); ++i) {
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Capping after each digit keeps the value small enough that the next multiplication by 10
      // cannot overflow, however many digits follow.
      value = std::min<uint32_t>(value * 10 + uint32_t(text[at] - '0'), 0xFFFF);
      ++at;
    }
    parts[i] = static_cast<uint16_t>(value);
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
}

// Builds the tree from the leaves up: push_back copies a node, so its children must be complete
// before it is added to its parent.
std::vector<uint8_t> BuildVersionResource(const BrandDetails& details) {
  uint16_t numbers[4];
  ParseVersionNumbers(details.productVersion, numbers);
  VersionNode root = Block(u"VS_VERSION_INFO", 0);
  root.value = FixedFileInfo(numbers);
  // Binary, so counted in bytes: 13 fields of 4 make 52.
  root.valueLength = static_cast<uint16_t>(root.value.size());
  // The key is language 0409 followed by code page 04B0 in hexadecimal, which is 1200. It must
  // agree with the Translation pair below, by which readers find this table.
  VersionNode table = Block(u"040904B0", 1);
  if (!details.companyName.empty()) table.children.push_back(TextValue(u"CompanyName", details.companyName));
  table.children.push_back(TextValue(u"FileDescription", details.productName + " Setup"));
  if (!details.productVersion.empty()) {
    table.children.push_back(TextValue(u"FileVersion", details.productVersion));
  }
  table.children.push_back(TextValue(u"ProductName", details.productName));
  if (!details.productVersion.empty()) {
    table.children.push_back(TextValue(u"ProductVersion", details.productVersion));
  }
  VersionNode strings = Block(u"StringFileInfo", 1);
  strings.children.push_back(table);
  VersionNode translation = Block(u"Translation", 0);
  Append16(translation.value, englishUs);
  Append16(translation.value, 1200);  // Unicode
  translation.valueLength = 4;
  VersionNode variables = Block(u"VarFileInfo", 1);
  variables.children.push_back(translation);
  root.children.push_back(strings);
  root.children.push_back(variables);
  return WriteNode(root);
}

namespace {

bool CheckImage(const std::vector<uint8_t>& image, PeImage& pe, std::string& problem) {
  if (!ReadImage(image, pe, problem)) return false;
  // Adding a section would invalidate a signature, and the certificate table is itself data behind
  // the sections. Testing it first gives the more precise message.
  if (DirectoryRva(image, pe, 4) != 0 || DirectorySize(image, pe, 4) != 0) {
    return Refuse(problem, "the executable is signed; brand it before signing");
  }
  // Data behind the sections would end up in front of the new one and no longer be at the end of
  // the file. An image branded before passes, because its added section reaches the end of the
  // file; branding it again adds another section.
  if (EndOfSections(pe) != image.size()) {
    return Refuse(problem, "the executable has data behind its sections (an archive?); brand it before packing");
  }
  return true;
}

}  // namespace

// Covers the headers, signature and trailing data. The resource tree and the room for a section
// header are examined only by BrandExecutable, which can therefore still refuse an image accepted
// here.
bool CheckBrandable(const std::vector<uint8_t>& image, std::string& problem) {
  PeImage pe;
  return CheckImage(image, pe, problem);
}

bool SplitIcon(const std::vector<uint8_t>& ico, uint16_t firstId, IconResources& icon,
               std::string& problem) {
  std::vector<Resource> list;
  if (!ReadIcon(ico, firstId, list, problem)) return false;
  // Cleared only once ReadIcon has succeeded, so a refused file leaves the caller's icon as it
  // was. The images keep the file's order, so the one at index i belongs to id firstId + i in the
  // group.
  icon.images.clear();
  for (const Resource& r : list) {
    if (r.type.id == typeIcon) icon.images.push_back(r.data);
    if (r.type.id == typeGroupIcon) icon.group = r.data;
  }
  return true;
}

bool BrandExecutable(std::vector<uint8_t>& image, const BrandDetails& details, std::string& problem) {
  PeImage pe;
  if (!CheckImage(image, pe, problem)) return false;
  std::vector<Resource> list;
  if (!ReadResources(image, pe, list, problem)) return false;

  bool newIcon = !details.icon.empty();
  // Removes the version in all languages, so the new one has no rival. Old icons go only when new
  // ones come: this frees the ids from 1 up, and an empty details.icon keeps the program's own
  // icon. Types identified by name are left alone.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Resource& r) {
                              if (r.type.named) return false;
                              return r.type.id == typeVersion ||
                                     (newIcon && (r.type.id == typeIcon || r.type.id == typeGroupIcon));
                            }),
             list.end());
  Resource version;
  version.type = {false, typeVersion, u""};
  version.name = {false, 1, u""};
  version.language = {false, englishUs, u""};
  version.codePage = 0;
  version.data = BuildVersionResource(details);
  // New resources may be appended in any order, since TreeWriter sorts the list.
  list.push_back(version);
  if (newIcon && !ReadIcon(details.icon, 1, list, problem)) return false;

  // Working on a copy means a refusal by AppendResourceSection, or an exception on the way, leaves
  // the caller's image untouched.
  std::vector<uint8_t> branded = image;
  if (!AppendResourceSection(branded, pe, list, problem)) return false;
  image.swap(branded);
  return true;
}

void ReadBrandDetails(const std::vector<uint8_t>& script, BrandDetails& details) {
  MemoryScript memory;
  ScriptReader reader(MemoryScriptSource(memory, reinterpret_cast<const char*>(script.data()), script.size()));
  ScriptCommand command;
  while (reader.ReadCommand(command, ActedOnByReadyPage | ActedOnByRecord)) {
    if (command.keyword == nullptr) continue;
    switch (command.keyword->kind) {
      case ProjectNameCommand: details.productName = command.arguments[0]; break;
      case DisplayVersionCommand: details.productVersion = command.arguments[0]; break;
      case PublisherCommand: details.companyName = command.arguments[0]; break;
      default: break;
    }
  }
}
