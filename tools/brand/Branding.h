#pragma once
// The author's branding of a finished installer: its version resource
// (product, version, publisher, description) and, when given, its icon,
// written into the executable's resources natively, without Windows.
//
// The resources are read from the image's resource directory, changed, and
// written whole into a new section at the end of the image; the data
// directory then names the new section, and the old one (renamed ".oldrsrc")
// is no longer used. Only a plain image is branded: one with data behind its
// last section (an archive) or a certificate table (a signature) is refused,
// since both must come after the branding.
#include <stdint.h>

#include <string>
#include <vector>

struct BrandDetails {
  std::string productName;     // ProductName; FileDescription is "<productName> Setup"
  std::string productVersion;  // ProductVersion and FileVersion, e.g. "1.4.2"; may be empty
  std::string companyName;     // CompanyName; may be empty
  std::vector<uint8_t> icon;   // the bytes of a .ico file; empty: no icon
};

// The three lines of an install script (setup.dat) that brand its
// installer: "[Project Name]", "[Display Version]" and "[Publisher]"; the
// last of each wins, a missing one leaves its field as it was.
void ReadBrandDetails(const std::vector<uint8_t>& script, BrandDetails& details);

// Texts are in the ANSI code page 1252, as the install script is. Rewrites
// image in place; false with problem set (and image as it was) when the
// image or the icon cannot be used.
bool BrandExecutable(std::vector<uint8_t>& image, const BrandDetails& details,
                     std::string& problem);

// The pieces for the resource-update API on Windows, which writes them
// itself: the version resource (VS_VERSIONINFO, type 16, id 1), and an .ico
// file split into its images (type 3, ids firstId, firstId + 1, ...) and the
// group that lists them (type 14, id 1).
std::vector<uint8_t> BuildVersionResource(const BrandDetails& details);
struct IconResources {
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint8_t> group;
};
bool SplitIcon(const std::vector<uint8_t>& ico, uint16_t firstId, IconResources& icon,
               std::string& problem);

// Whether image may be branded: a 32-bit PE image with nothing behind its
// sections and no certificate table.
bool CheckBrandable(const std::vector<uint8_t>& image, std::string& problem);

// The four 16-bit parts of a version text ("1.4.2" gives 1, 4, 2, 0); each
// part ends at its first character that is no digit, missing parts are 0.
void ParseVersionNumbers(const std::string& text, uint16_t parts[4]);
