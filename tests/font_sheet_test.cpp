// Font sheets for looking at: every code of the bitmap font, and every glyph of the stroke font
// at several sizes, drawn through the entries and written as PNG images (16-colour palette,
// each screen pixel blown up to a square) into the folder named by WD_FONT_SHEET_DIR.
// Without that variable the sheets are not drawn. The PNG is written plainly, with stored
// (uncompressed) deflate blocks, so the test needs no image library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/driver_fixture.h"

namespace wd::test {
namespace {

constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, Crc32(body.data(), body.size()));
}

// An 8-bit palette PNG of the given pixel indices, w x h, row-major.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& pixels, int w, int h) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (n == 0) break;
  }
  PutBe32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(w));
  PutBe32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  std::vector<uint8_t> plte;
  for (const auto& c : kPalette) plte.insert(plte.end(), c, c + 3);
  PutChunk(png, "PLTE", plte);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return png;
}

class FontSheetTest : public DriverTest {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("WD_FONT_SHEET_DIR");
    if (dir == nullptr) GTEST_SKIP() << "set WD_FONT_SHEET_DIR to write the sheets";
    dir_ = dir;
    ASSERT_EQ(Open(4).status, 0);
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
    Call(Slot::SetColor, 15);
  }

  // Writes screen columns x0..x1 and rows y0..y1, each pixel as a zoom x zoom square.
  void WriteSheet(const std::string& name, int x0, int y0, int x1, int y1, int zoom) {
    const std::string path = dir_ + "/" + name + ".png";
    const int w = (x1 - x0 + 1) * zoom, h = (y1 - y0 + 1) * zoom;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<size_t>(y) * w + x] = Pixel(x0 + x / zoom, y0 + y / zoom);
    const std::vector<uint8_t> png = EncodePng(pixels, w, h);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }

  void Stroke(const std::string& text, int x, int y, int size) {
    Call(Slot::StrokeText, host().PlaceCounted(text), x, y, size);
  }
  void Select() {
    Call(Slot::StrokeText, host().PlaceBytes(std::vector<uint8_t>{0, 0xFF}), 0, 0, 2);
  }
  // A grey mark along a glyph's baseline cell, from its origin 8 units to the right.
  void Baseline(int x, int y, int width) {
    Call(Slot::SetColor, 7);  // plane 3 alone: dark grey
    Call(Slot::Line, x, y + 2, x + width - 1, y + 2);
    Call(Slot::SetColor, 15);
  }

  std::string dir_;
};

TEST_F(FontSheetTest, BitmapFontAllCodes) {
  // 16 codes a row, 16 rows; a cell every 12 columns and 14 rows, with a grey baseline mark.
  for (int c = 0; c < 256; ++c) {
    const int x = 8 + 12 * (c % 16), y = 20 + 14 * (c / 16);
    Call(Slot::SetColor, 7);
    Call(Slot::Line, x - 1, y + 2, x + 8, y + 2);
    Call(Slot::SetColor, 15);
    const std::string s(1, static_cast<char>(c));
    Call(Slot::Text, host().PlaceCounted(s), x, y);
  }
  Call(Slot::Text, host().PlaceCounted("The quick brown fox jumps over the lazy dog, 0123456789!"),
       8, 250);
  Call(Slot::Text,
       host().PlaceCounted("\xD2\xC5\xD3\xC5\xD4 CLK /\xC3\xD3 A[7:0] {x|y} ~^_`@#$%&*()"), 8, 264);
  WriteSheet("bitmap_font", 0, 0, 479, 271, 3);
}

TEST_F(FontSheetTest, StrokeFontPrintableGlyphs) {
  int y = 30;
  for (int size : {2, 3, 5}) {
    const int pitch = 10 * size + 4, perRow = 1000 / pitch;
    for (int c = 0x21; c <= 0x7F; ++c) {
      const int i = c - 0x21, x = 8 + pitch * (i % perRow), row = y + 12 * size * (i / perRow);
      Baseline(x, row, 8 * size);
      Stroke(std::string(1, static_cast<char>(c)), x, row, size);
    }
    y += 12 * size * ((0x7F - 0x21) / perRow + 1) + 4 * size;
  }
  WriteSheet("stroke_glyphs", 0, 0, 1023, y, 1);
  WriteSheet("stroke_glyphs_size2", 0, 0, 511, 60, 3);
}

TEST_F(FontSheetTest, StrokeFontSymbols) {
  // Normal set in cyan, alternate set in yellow, at sizes 1, 2 and 4.
  int y = 30;
  for (int size : {1, 2, 4}) {
    for (const bool alternate : {false, true}) {
      Call(Slot::SetColor, alternate ? 14 : 11);
      for (int c = 0; c <= 0x1F; ++c) {
        const int x = 30 + c * (30 * size > 31 ? 31 : 30 * size);
        if (x + 26 * size > 1023) break;
        if (alternate) Select();
        Stroke(std::string(1, static_cast<char>(c)), x, y, size);
      }
      y += 14 * size;
    }
    y += 6 * size;
  }
  // The two larger sizes again, 8 symbols to a row so that none overlaps.
  for (const bool alternate : {false, true}) {
    Call(Slot::SetColor, alternate ? 14 : 11);
    for (int c = 0; c <= 0x1A; ++c) {
      const int x = 40 + (c % 9) * 110, row = y + 40 + 45 * (c / 9);
      if (alternate) Select();
      Stroke(std::string(1, static_cast<char>(c)), x, row, 3);
    }
    y += 45 * 3 + 10;
  }
  WriteSheet("stroke_symbols", 0, 0, 1023, y + 20, 1);
}

TEST_F(FontSheetTest, StrokeTextSamples) {
  Stroke("The quick brown fox jumps over the lazy dog, 0123456789!", 10, 30, 2);
  Stroke("Sphinx of black quartz, judge my vow; 6 * 7 = 42?", 10, 70, 2);
  Stroke("\xD2\xC5\xD3\xC5\xD4 CLK A[7:0] {x|y} ~^_`@#$%&()'\"+-<>/\\", 10, 110, 2);
  Stroke("R1 4K7 C12 100nF", 10, 170, 4);
  Stroke("\xD7\xD2 U3:B", 10, 230, 5);
  Stroke("VCC", 900, 30, -3);
  Stroke("GND", 960, 30, -2);
  Call(Slot::SetScale, 2);
  Stroke("scale 2, size 3: MOSI MISO SCK", 10, 560, 3);
  Stroke("scale 2, size 1: tiny but drawn", 10, 600, 1);
  Call(Slot::SetScale, 1);
  WriteSheet("stroke_text", 0, 0, 1023, 330, 1);
}

}  // namespace
}  // namespace wd::test
