// libFuzzer target: the first byte chooses the reader, the rest is its input
// (odd: an .ico file split into resources; even: an image to brand).
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/brand/Branding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  std::string problem;
  if (data[0] & 1) {
    IconResources icon;
    SplitIcon(bytes, 1, icon, problem);
  } else {
    BrandDetails details;
    details.productName = "Probe";
    details.productVersion = "1.2.3";
    BrandExecutable(bytes, details, problem);
  }
  return 0;
}
