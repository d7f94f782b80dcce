// The PNG writer: palette, bit depth and every pixel's index or colour, decoded back with
// libpng, for each kind of picture; the same bytes on any number of threads; and the file
// written through a temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "support/png_decode.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/output/png_writer.h"

namespace wd::tools {
namespace {

using test::DecodedPng;
using test::DecodePng;
using test::DecodePngFile;

// Every paletted picture the writer makes: 4 bits a pixel, the 16-colour palette, and the
// pixels it was given.
void ExpectPaletted(const DecodedPng& d, uint32_t width, uint32_t height) {
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, width);
  EXPECT_EQ(d.height, height);
  EXPECT_EQ(d.bitDepth, 4);
  EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.palette, std::vector<Rgb>(kEgaPalette.begin(), kEgaPalette.end()));
}

TEST(PngWriter, IndexIsTheFourPlaneBits) {
  // Each plane alone and all sixteen colours side by side, set directly in display memory,
  // including an odd width so the last byte of a row holds one pixel.
  machine::Adapter adapter;
  for (int c = 0; c < 16; ++c) adapter.SetPixel(c, 5, static_cast<uint8_t>(c));
  adapter.SetPlaneByte(2, 128 * 700 + 3, 0x81);  // plane 2 only: pixels 24 and 31 of row 700
  std::vector<uint8_t> expected(1024 * 768, 0);
  for (int c = 0; c < 16; ++c) expected[5 * 1024 + c] = static_cast<uint8_t>(c);
  expected[700 * 1024 + 24] = 4;
  expected[700 * 1024 + 31] = 4;
  const DecodedPng d = DecodePng(EncodeScreenPng(adapter));
  ExpectPaletted(d, 1024, 768);
  EXPECT_EQ(d.indices, expected);

  const std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const DecodedPng small = DecodePng(EncodePalettedPng(odd, 5, 3));
  ExpectPaletted(small, 5, 3);
  EXPECT_EQ(small.indices, odd);
}

// Display memory of random bytes, as busy as a screen can be (the worst case for the coder),
// or of long runs and rows that repeat, as a drawing mostly is; all of it, off-screen rows too.
machine::Adapter FilledAdapter(int kind) {
  machine::Adapter adapter;
  std::mt19937 rng(7 + kind);
  for (uint32_t a = 0; a < adapter.PlaneBytes(); ++a)
    adapter.SetCell(a, kind == 0 ? static_cast<uint32_t>(rng())
                                 : ((a / 128) % 5 == 0 ? 0x01020408u * (rng() % 2) : 0u));
  return adapter;
}

TEST(PngWriter, EveryPixelOfEachPictureKeepsItsColour) {
  // The screen, the off-screen rows and both zoomed, each pixel read back from the adapter
  // itself: picture pixel (x, y) is adapter pixel (x / zoom, first + y / zoom).
  struct Case {
    PictureRows rows;
    int zoom;
    int firstRow, height;
  };
  const Case cases[] = {{PictureRows::Screen, 1, 0, 768},
                        {PictureRows::Screen, 3, 0, 768},
                        {PictureRows::Offscreen, 1, 768, 256},
                        {PictureRows::Offscreen, 2, 768, 256}};
  for (const int kind : {0, 1}) {
    const machine::Adapter adapter = FilledAdapter(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "kind " << kind << ", first row " << c.firstRow << ", zoom " << c.zoom);
      const DecodedPng d = DecodePng(EncodePicturePng(adapter, c.rows, c.zoom));
      const uint32_t width = 1024u * c.zoom, height = static_cast<uint32_t>(c.height * c.zoom);
      ExpectPaletted(d, width, height);
      ASSERT_EQ(d.indices.size(), size_t{width} * height);
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          ASSERT_EQ(d.indices[y * width + x],
                    adapter.Pixel(static_cast<int>(x / c.zoom),
                                  c.firstRow + static_cast<int>(y / c.zoom)))
              << x << "," << y;
    }
  }
}

// RGB rows of random bytes, each after its filter byte 0.
PngRows RandomRgbRows(int width, int height) {
  PngRows rows{width, height, false, std::vector<uint8_t>((size_t{1} + width * 3) * height)};
  std::mt19937 rng(11);
  for (size_t i = 0; i < rows.bytes.size(); ++i)
    rows.bytes[i] = i % (1 + width * 3) == 0 ? 0 : static_cast<uint8_t>(rng());
  return rows;
}

TEST(PngWriter, TheBytesDoNotDependOnTheThreads) {
  // Both coders: the paletted screens' and the RGB one's, the latter in strips of unequal
  // heights (111 rows in eight).
  const PngRows pictures[] = {ScreenPngRows(FilledAdapter(0)), ScreenPngRows(FilledAdapter(1)),
                              RandomRgbRows(200, 111)};
  for (const PngRows& rows : pictures) {
    const std::vector<uint8_t> one = EncodePngRows(rows, 1);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) EXPECT_EQ(EncodePngRows(rows, threads), one);
  }
}

TEST(PngWriter, RgbPicturesKeepEveryColour) {
  // Random colours (the worst case), and a few shapes: a wide picture, one whose rows are
  // longer than the coder's window, one coded in strips of unequal heights (111 rows in eight),
  // a single pixel.
  struct Case {
    int width, height;
  };
  const Case cases[] = {{1024, 768}, {30000, 3}, {200, 111}, {7, 5}, {1, 1}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3);
    for (uint8_t& b : rgb) b = static_cast<uint8_t>(rng());
    const test::RgbImage back = test::ReadRgb(EncodeRgbPng(rgb, c.width, c.height));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.fileFormat, PNG_FORMAT_RGB);  // 8 bits a channel, no palette, no alpha
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_TRUE(back.rgb == rgb);
  }
  EXPECT_THROW(EncodeRgbPng(std::vector<uint8_t>(9), 2, 2), OutputError);
  EXPECT_THROW(EncodePalettedPng(std::vector<uint8_t>(3), 2, 2), OutputError);
}

TEST(PngWriter, WritesThroughATemporaryFileAndReplacesTheOld) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("wd1024_png_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "screen.png").string();
  std::ofstream(path) << "old contents";
  machine::Adapter adapter;
  adapter.SetPixel(1023, 767, 14);
  WriteScreenPng(path, adapter);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"screen.png"});
  const DecodedPng d = DecodePngFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.indices.back(), 14);
  EXPECT_THROW(WriteScreenPng((dir / "missing" / "x.png").string(), adapter), OutputError);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace wd::tools
