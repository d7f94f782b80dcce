// The PNG writer: palette, bit depth and every pixel's index, decoded back with libpng; and
// the file written through a temporary file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "support/png_decode.h"
#include "tools/file_output.h"
#include "tools/png_deflate.h"
#include "tools/png_writer.h"

namespace wd::tools {
namespace {

using test::DecodedPng;
using test::DecodePng;
using test::DecodePngFile;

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
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.indices, expected);

  const std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const DecodedPng small = DecodePng(EncodePalettedPng(odd, 5, 3));
  ASSERT_TRUE(small.ok);
  EXPECT_EQ(small.width, 5u);
  EXPECT_EQ(small.indices, odd);
}

TEST(PngWriter, EveryPixelOfARandomScreenKeepsItsColour) {
  // Display memory of random bytes, as busy as a screen can be; and one of long runs and rows
  // that repeat, as a drawing mostly is. Each pixel is read back from the adapter itself.
  for (const int kind : {0, 1}) {
    machine::Adapter adapter;
    std::mt19937 rng(7 + kind);
    for (uint32_t a = 0; a < 128 * 768; ++a)
      adapter.SetCell(a, kind == 0 ? static_cast<uint32_t>(rng())
                                   : ((a / 128) % 5 == 0 ? 0x01020408u * (rng() % 2) : 0u));
    const DecodedPng d = DecodePng(EncodeScreenPng(adapter));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.bitDepth, 4);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        ASSERT_EQ(d.indices[y * 1024 + x], adapter.Pixel(x, y)) << kind << ": " << x << "," << y;
  }
}

// The screen coder's streams, inflated by zlib: exactly the bytes given, for every shape of
// input, and the same bytes however many threads coded them.
TEST(ScreenDeflate, ZlibInflatesEachStreamToItsInput) {
  std::mt19937 rng(11);
  struct Case {
    size_t bytes, rowBytes;
    int kind;  // 0 random, 1 runs, 2 rows repeating with a few changes, 3 one byte value
  };
  const Case cases[] = {{0, 513, 0},         {1, 513, 0},         {2, 1, 1},
                        {700, 3, 1},         {513 * 768, 513, 0}, {513 * 768, 513, 1},
                        {513 * 768, 513, 2}, {513 * 768, 513, 3}, {100000, 32768, 2},
                        {99999, 1, 1},       {70000, 4097, 2},    {65537, 700, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in rows of " + std::to_string(c.rowBytes) +
                 ", kind " + std::to_string(c.kind));
    std::vector<uint8_t> data(c.bytes);
    for (size_t i = 0; i < data.size(); ++i) {
      switch (c.kind) {
        case 0:
          data[i] = static_cast<uint8_t>(rng());
          break;
        case 1:
          data[i] = i == 0 || rng() % 40 == 0 ? static_cast<uint8_t>(rng()) : data[i - 1];
          break;
        case 2:
          data[i] = i < c.rowBytes     ? static_cast<uint8_t>(rng() % 4)
                    : rng() % 100 == 0 ? static_cast<uint8_t>(rng())
                                       : data[i - c.rowBytes];
          break;
        default:
          data[i] = 0x5A;
          break;
      }
    }
    const std::vector<uint8_t> stream = DeflateRows(data, c.rowBytes, 1);
    std::vector<uint8_t> back(data.size() + 1);
    uLongf size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    back.resize(size);
    EXPECT_TRUE(back == data);
    EXPECT_EQ(DeflateRows(data, c.rowBytes, 4), stream);
  }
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
