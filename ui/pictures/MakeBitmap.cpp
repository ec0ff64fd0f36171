// Host tool of the build: writes the BMP pictures of the installer from
// sources kept as text.
//   MakeBitmap map PIXELMAP OUT.bmp
//     a letter-per-pixel map with its palette -> 8-bit BMP (up to 256 colours,
//     the colour table only as long as the palette)
//   MakeBitmap banner WIDTH HEIGHT TITLE SUBTITLE OUT.bmp
//     a 24-bit banner: colour ramp, emblem and the two texts in a small
//     built-in block font (letters A-Z, digits, space and . - :)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; i++) out.push_back((value >> (8 * i)) & 0xFF);
}

// File header (14 bytes) and BITMAPINFOHEADER (40 bytes).
void PutHeaders(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t colours,
                uint32_t imageSize) {
  uint32_t offset = 14 + 40 + colours * 4;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageSize);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);  // positive: rows stored bottom-up
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return static_cast<bool>(file);
}

int MakeFromMap(const char* mapPath, const char* outPath) {
  std::ifstream in(mapPath);
  if (!in) {
    std::cerr << "MakeBitmap: cannot read " << mapPath << "\n";
    return 1;
  }
  std::map<char, int> index;
  std::vector<uint32_t> palette;
  std::vector<std::string> rows;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "palette" || line == "pixels") {
      section = line;
      continue;
    }
    if (section == "palette") {
      char letter = line[0];
      uint32_t rgb = std::strtoul(line.c_str() + 1, nullptr, 16);
      index[letter] = static_cast<int>(palette.size());
      palette.push_back(rgb);
    } else if (section == "pixels") {
      rows.push_back(line);
    }
  }
  if (rows.empty() || palette.empty() || palette.size() > 256) {
    std::cerr << "MakeBitmap: " << mapPath << " needs a palette of 1-256 colours and pixels\n";
    return 1;
  }
  int width = static_cast<int>(rows[0].size());
  int height = static_cast<int>(rows.size());
  int stride = (width + 3) & ~3;
  std::vector<uint8_t> out;
  // The colour table holds only the palette's colours: 4 bytes each in the
  // program rather than 1 KB for every 8-bit picture.
  uint32_t colours = static_cast<uint32_t>(palette.size());
  PutHeaders(out, width, height, 8, colours, stride * height);
  for (uint32_t rgb : palette) {
    out.push_back(rgb & 0xFF);
    out.push_back((rgb >> 8) & 0xFF);
    out.push_back((rgb >> 16) & 0xFF);
    out.push_back(0);
  }
  for (int y = height - 1; y >= 0; y--) {
    if (static_cast<int>(rows[y].size()) != width) {
      std::cerr << "MakeBitmap: row " << y << " of " << mapPath << " is not " << width
                << " pixels wide\n";
      return 1;
    }
    for (int x = 0; x < stride; x++) {
      if (x >= width) {
        out.push_back(0);
        continue;
      }
      auto found = index.find(rows[y][x]);
      if (found == index.end()) {
        std::cerr << "MakeBitmap: letter '" << rows[y][x] << "' has no colour\n";
        return 1;
      }
      out.push_back(static_cast<uint8_t>(found->second));
    }
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

// 5 x 7 block font, one string of 7 rows per character, '#' = ink.
const char* Glyph(char c) {
  static const std::map<char, const char*> glyphs = {
      {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
      {'C', " ### #   ##    #    #    #   # ### "}, {'D', "#### #   ##   ##   ##   ##   ##### "},
      {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
      {'G', " ### #   ##    # ####   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
      {'I', " ###   #    #    #    #    #   ### "}, {'J', "  ###   #    #    #    ##   # ### "},
      {'K', "#   ##  # # #  ##   # #  #  # #   #"}, {'L', "#    #    #    #    #    #    #####"},
      {'M', "#   ### ### # ##   ##   ##   ##   #"}, {'N', "#   ###  ## # ##  ###   ##   ##   #"},
      {'O', " ### #   ##   ##   ##   ##   # ### "}, {'P', "#### #   ##   ##### #    #    #    "},
      {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
      {'S', " ####    #     ###     #    #####  "}, {'T', "#####  #    #    #    #    #    #  "},
      {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
      {'W', "#   ##   ##   ##   ## # ## # # # # "}, {'X', "#   ##   # # #   #   # # #   ##   #"},
      {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
      {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
      {'2', " ### #   #    #   #   #   #    #####"}, {'3', " ### #   #    #  ##     ##   # ### "},
      {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
      {'6', " ### #    #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
      {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #    # ### "},
      {'.', "                              ##   "}, {'-', "               ###                 "},
      {':', "      ##             ##            "}, {' ', "                                   "},
  };
  auto found = glyphs.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return found == glyphs.end() ? glyphs.at(' ') : found->second;
}

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  void Set(int x, int y, uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = rgb;
  }
  void Text(int x, int y, int scale, const std::string& text, uint32_t rgb) {
    for (char c : text) {
      const char* g = Glyph(c);
      for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++)
          if (g[row * 5 + col] == '#')
            for (int dy = 0; dy < scale; dy++)
              for (int dx = 0; dx < scale; dx++) Set(x + col * scale + dx, y + row * scale + dy, rgb);
      x += 6 * scale;
    }
  }
};

uint32_t Mix(uint32_t a, uint32_t b, int num, int den) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
  }
  return out;
}

int MakeBanner(int width, int height, const std::string& title, const std::string& subtitle,
               const char* outPath) {
  if (width < 32 || height < 32 || width > 2000 || height > 400) {
    std::cerr << "MakeBitmap: banner size out of range\n";
    return 1;
  }
  Canvas canvas{width, height, std::vector<uint32_t>(width * height)};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) canvas.Set(x, y, Mix(0x1F3F74, 0x5FA8D8, x, width));
  // Emblem: a white ring with a gold centre on the left.
  int cx = height / 2 + 4, cy = height / 2, r = height / 2 - 8;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < height + 8; x++) {
      int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= r * r && d2 >= (r - 4) * (r - 4)) canvas.Set(x, y, 0xFFFFFF);
      if (d2 <= (r - 8) * (r - 8)) canvas.Set(x, y, 0xF5CE5A);
    }
  int textX = height + 16;
  canvas.Text(textX, 12, 3, title, 0xFFFFFF);
  canvas.Text(textX, 12 + 7 * 3 + 8, 2, subtitle, 0xDCEBFA);
  int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> out;
  PutHeaders(out, width, height, 24, 0, stride * height);
  for (int y = height - 1; y >= 0; y--) {
    for (int x = 0; x < width; x++) {
      uint32_t rgb = canvas.pixels[y * width + x];
      out.push_back(rgb & 0xFF);
      out.push_back((rgb >> 8) & 0xFF);
      out.push_back((rgb >> 16) & 0xFF);
    }
    for (int pad = width * 3; pad < stride; pad++) out.push_back(0);
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "map") == 0) return MakeFromMap(argv[2], argv[3]);
  if (argc == 7 && std::strcmp(argv[1], "banner") == 0)
    return MakeBanner(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  std::cerr << "usage: MakeBitmap map PIXELMAP OUT.bmp\n"
               "       MakeBitmap banner WIDTH HEIGHT TITLE SUBTITLE OUT.bmp\n";
  return 2;
}
