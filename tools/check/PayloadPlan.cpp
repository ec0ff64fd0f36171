#include "tools/check/PayloadPlan.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "archive/ArchiveFormat.h"
#include "format/ScriptFormat.h"
#include "tools/check/AuthoringText.h"
#include "tools/check/BannerFiles.h"
#include "tools/check/PayloadFolder.h"

namespace {

const char* const kScriptName = scriptFileName;
const char* const kTermsName = termsFileName;
const char* const kBannerName = bannerFileName;
const char kJpegBannerName[] = "setup.jpg";
// Banner names of pictures in formats the installer cannot show.
const char* const kOtherBannerNames[] = {"setup.jpeg", "setup.jpe", "setup.png", "setup.gif",
                                         "setup.tif",  "setup.tiff", "setup.webp"};
const char kBannerFormats[] = "a banner is setup.bmp (a BMP file) or setup.jpg (a baseline JPEG picture)";

struct Planner {
  const std::vector<PayloadFile>& files;
  bool scriptOnly;
  const CodePage& codePage;
  PayloadPlan& plan;
  std::vector<PlannedEntry> treeEntries = {};
  std::set<std::string> refusedLinks = {};  // named by the script and reported there

  void Error(const std::string& file, int line, const std::string& message, const std::string& fix) {
    plan.diagnostics.push_back({severityError, file, line, message, fix});
  }
  void Warning(const std::string& file, int line, const std::string& message, const std::string& fix) {
    plan.diagnostics.push_back({severityWarning, file, line, message, fix});
  }

  const PayloadFile* TopLevel(const char* name) const {
    for (const PayloadFile& f : files)
      if (EntryNamesClash(f.name, name)) return &f;
    return nullptr;
  }

  bool Read(const PayloadFile& file, std::string& bytes) {
    if (ReadWholeFile(file.source, bytes)) return true;
    Error(file.name, 0, "the file cannot be read", "check that it exists and is readable");
    return false;
  }

  // Line ends and encoding of a text file; false when it cannot be packed.
  bool PrepareText(const PayloadFile& file, std::string& text) {
    LineEndReport ends = ClassifyLineEnds(text);
    if (ends.kind == lineEndsMixed || ends.kind == lineEndsLoneCr) {
      Error(file.name, ends.firstOddLine,
            ends.kind == lineEndsMixed ? "the file mixes CR LF and LF line ends" : "a line ends in CR alone",
            "save the file with one kind of line end, CR LF (Windows) or LF (Linux)");
      return false;
    }
    ConvertedText converted = ConvertToCodePage(text, codePage);
    if (!converted.ok) {
      std::string character = converted.badCharacter == 0xFFFD ? "a byte that is no UTF-8"
                                                                : "'" + Utf8Of(converted.badCharacter) + "' (U+" +
                                                                      HexOf(converted.badCharacter) + ")";
      Error(file.name, converted.badLine,
            "column " + std::to_string(converted.badColumn) + ": " + character + " cannot be written in code page " +
                std::to_string(codePage.number),
            "replace the character, or build for a code page that holds it (--codepage)");
      return false;
    }
    if (converted.encoding == encodingCodePage && !CheckCodePageBytes(file, converted.bytes)) return false;
    if (converted.encoding == encodingUtf8)
      plan.notes.push_back(file.name + ": UTF-8" + (converted.hadByteOrderMark ? " (byte-order mark dropped)" : "") +
                           " becomes code page " + std::to_string(codePage.number));
    text = converted.bytes;
    if (ends.kind == lineEndsLf) {
      text = LfToCrLf(text);
      plan.notes.push_back(file.name + ": LF line ends become CR LF");
    }
    return true;
  }

  // Text taken to be in the code page already: every byte must be a character of it.
  bool CheckCodePageBytes(const PayloadFile& file, const std::string& text) {
    int line = 1;
    for (unsigned char c : text) {
      if (c == '\n') ++line;
      if (c >= 0x80 && codePage.upper[c - 0x80] == 0) {
        Error(file.name, line, "the byte 0x" + HexOf(c) + " is no character of code page " + std::to_string(codePage.number),
              "save the file as UTF-8 or in code page " + std::to_string(codePage.number));
        return false;
      }
    }
    return true;
  }

  static std::string HexOf(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, value > 0xFF ? "%04X" : "%02X", static_cast<unsigned>(value));
    return text;
  }

  void Made(const std::string& name, const std::string& bytes) {
    PlannedEntry entry;
    entry.name = name;
    entry.made = bytes;
    entry.isMade = true;
    plan.entries.push_back(entry);
  }

  void PlanScript(const PayloadFile& script, Payload& payload) {
    std::string text;
    if (!Read(script, text) || !PrepareText(script, text)) return;
    ScriptCheck check;
    CheckScript(text, script.name, payload, check);
    plan.diagnostics.insert(plan.diagnostics.end(), check.diagnostics.begin(), check.diagnostics.end());
    plan.notes.insert(plan.notes.end(), check.notes.begin(), check.notes.end());
    refusedLinks.insert(check.refusedLinks.begin(), check.refusedLinks.end());
    Made(kScriptName, check.packedScript);
    for (const std::string& name : check.treeEntries) {
      for (const PayloadFile& f : files) {
        if (f.name != name) continue;
        if (!IsAscii(name)) {
          Error(name, 0, "the name is not plain ASCII, so the script and the entry could name it differently",
                "rename the file with ASCII letters, digits and punctuation");
          break;
        }
        treeEntries.push_back({f.name, f.source, "", false});
      }
    }
  }

  static bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
      if (c >= 0x80) return false;
    return true;
  }

  void PlanTerms(const PayloadFile& terms) {
    std::string text;
    if (!Read(terms, text) || !PrepareText(terms, text)) return;
    Made(kTermsName, text);
  }

  void PlanBmpBanner(const PayloadFile& bmp) {
    std::string bytes;
    if (!Read(bmp, bytes)) return;
    std::string problem = BmpProblem(bytes);
    if (!problem.empty())
      Error(bmp.name, 0, "Windows cannot load this banner: " + problem, std::string(kBannerFormats) + "; save it as one");
    else
      plan.entries.push_back({bmp.name, bmp.source, "", false});
    int32_t width = 0, height = 0;
    if (problem.empty() && BmpSize(bytes, width, height)) WarnOfBannerSize(bmp.name, width, height);
  }

  void WarnOfBannerSize(const std::string& name, int32_t width, int32_t height) {
    std::string problem = BannerSizeProblem(width, height);
    if (!problem.empty())
      Warning(name, 0, problem,
              "draw it at " + std::to_string(kBannerAreaWidth) + " x " + std::to_string(kBannerAreaHeight) + " pixels");
  }

  void PlanJpegBanner(const PayloadFile& jpeg) {
    if (TopLevel(kBannerName) != nullptr) {
      Error(jpeg.name, 0, "the payload holds both setup.bmp and setup.jpg", "keep one banner");
      return;
    }
    std::string bytes, bmpBytes, problem;
    if (!Read(jpeg, bytes)) return;
    const char* format = PictureFormatName(bytes);
    if (format != nullptr && strcmp(format, "JPEG") != 0) {
      Error(jpeg.name, 0, std::string("the banner is a ") + format + " picture, not a JPEG picture",
            std::string(kBannerFormats) + "; save it as one");
    } else if (!JpegToBmp(bytes, bmpBytes, problem)) {
      Error(jpeg.name, 0, "the banner cannot be decoded: " + problem, std::string(kBannerFormats) + "; save it as one");
    } else {
      Made(kBannerName, bmpBytes);
      plan.notes.push_back(jpeg.name + ": decoded and packed as a 24-bit setup.bmp of the same size");
      int32_t width = 0, height = 0;
      if (BmpSize(bmpBytes, width, height)) WarnOfBannerSize(jpeg.name, width, height);
    }
  }

  bool IsOtherBanner(const std::string& name) const {
    for (const char* other : kOtherBannerNames)
      if (EntryNamesClash(name, other)) return true;
    return false;
  }

  // Every top-level file is packed, so a link there that cannot be stops the
  // build; one to a file inside the payload is packed as that file.
  bool TakeTopLevelLink(const PayloadFile& f) {
    if (f.linkTarget.empty()) return true;
    if (!f.linkRefused.empty()) {
      Error(f.name, 0, LinkRefusalText(f), kLinkRefusalFix);
      return false;
    }
    plan.notes.push_back(LinkNoteText(f));
    return true;
  }

  void PlanTopLevelFile(const PayloadFile& f, Payload& payload) {
    if (!TakeTopLevelLink(f)) return;
    if (EntryNamesClash(f.name, kScriptName)) {
      PlanScript(f, payload);
    } else if (EntryNamesClash(f.name, kTermsName)) {
      PlanTerms(f);
    } else if (EntryNamesClash(f.name, kBannerName)) {
      PlanBmpBanner(f);
    } else if (EntryNamesClash(f.name, kJpegBannerName)) {
      PlanJpegBanner(f);
    } else if (IsOtherBanner(f.name)) {
      Error(f.name, 0, "the installer cannot show this banner", std::string(kBannerFormats) + "; convert it to one of them");
    } else {
      std::string problem = EntryNameProblem(f.name);
      if (problem.empty())
        plan.entries.push_back({f.name, f.source, "", false});
      else
        Error(f.name, 0, "the file cannot be packed: " + problem, "rename the file");
    }
  }

  // The script names entries in the code page. Windows lists file names in
  // it already; a Linux folder holds them in UTF-8.
  std::string NameInCodePage(const std::string& name) const {
#ifdef _WIN32
    return name;
#else
    ConvertedText converted = ConvertToCodePage(name, codePage);
    return converted.ok ? converted.bytes : name;
#endif
  }

  void Run() {
    Payload payload;
    payload.known = !scriptOnly;
    payload.files = files;
    for (PayloadFile& f : payload.files) f.name = NameInCodePage(f.name);
    const PayloadFile* script = TopLevel(kScriptName);
    if (script == nullptr) {
      PlanPlainArchive();
      return;
    }
    if (scriptOnly) {
      PlanScript(*script, payload);
      return;
    }
    // Packing order: the files of the top level by name, as a folder build
    // always packed them, then the files below subfolders that the script
    // installs.
    for (const PayloadFile& f : files)
      if (f.name.find('\\') == std::string::npos) PlanTopLevelFile(f, payload);
    plan.entries.insert(plan.entries.end(), treeEntries.begin(), treeEntries.end());
    WarnForUnpackedTreeFiles();
    RefuseClashingNames();
  }

  // Without an install script the files make an archive, not an installer:
  // the top-level files are packed as they are, unchecked.
  void PlanPlainArchive() {
    Warning(kScriptName, 0, "the payload has no install script: the files are packed unchecked, and the result does not install",
            "put setup.dat into the payload to build an installer");
    for (const PayloadFile& f : files)
      if (f.name.find('\\') == std::string::npos && TakeTopLevelLink(f))
        plan.entries.push_back({f.name, f.source, "", false});
    RefuseClashingNames();
  }

  void WarnForUnpackedTreeFiles() {
    std::set<std::string> packed;
    for (const PlannedEntry& e : plan.entries) packed.insert(e.name);
    int unpacked = 0;
    std::string first;
    for (const PayloadFile& f : files) {
      if (f.name.find('\\') == std::string::npos || packed.count(f.name) || refusedLinks.count(f.name)) continue;
      if (unpacked++ == 0) first = f.name;
    }
    if (unpacked > 0)
      Warning(first, 0, std::to_string(unpacked) + " file" + (unpacked > 1 ? "s" : "") +
                            " below subfolders of the payload " + (unpacked > 1 ? "are" : "is") +
                            " not packed: no [CopyFolder] or [CopyFile] of the script names " + (unpacked > 1 ? "them" : "it"),
              "add a [CopyFolder] for the subfolder, or remove the files");
  }

  // Names are compared ignoring ASCII letter case, as the archive compares
  // them: sorted by their folded form, equal names stand side by side.
  void RefuseClashingNames() {
    std::vector<std::pair<std::string, size_t>> folded;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
      std::string name = plan.entries[i].name;
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      folded.push_back({name, i});
    }
    std::sort(folded.begin(), folded.end());
    for (size_t i = 1; i < folded.size(); ++i) {
      if (folded[i].first != folded[i - 1].first) continue;
      const std::string& later = plan.entries[std::max(folded[i].second, folded[i - 1].second)].name;
      Error(later, 0, "two files are named '" + later + "' (names are compared ignoring case)", "rename one of them");
      return;
    }
  }

};

}  // namespace

bool PayloadPlan::HasErrors() const {
  for (const Diagnostic& d : diagnostics)
    if (d.severity == severityError) return true;
  return false;
}

void PlanPayload(const std::vector<PayloadFile>& files, bool scriptOnly, const CodePage& codePage, PayloadPlan& plan) {
  Planner planner{files, scriptOnly, codePage, plan};
  planner.Run();
}
