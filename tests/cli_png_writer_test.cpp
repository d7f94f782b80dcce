// The PNG writer: palette, bit depth and every pixel's index, decoded back with libpng; and
// the file written through a temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/png_decode.h"
#include "tools/file_output.h"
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
