// Pictures to compare, through the wd1024 program: `compare` with its exit statuses, its line and
// its difference picture, `render --expect`, `render --zoom` and `.png FILE offscreen`.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/png_decode.h"
#include "tools/png_writer.h"

namespace wd::test {
namespace {

constexpr const char* kSetUp =
    "OpenGraphics @capseg 1 @status\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";

class PictureCommand : public CommandTest {
 protected:
  // Renders `calls` after the set-up into `png`, with `flags`.
  void Render(const std::string& calls, const std::string& png, const std::string& flags = "") {
    const std::string script = Write(png + ".calls", kSetUp + calls);
    const RunResult r = Execute("render " + Quoted(script) + " -o " + png + " " + flags);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The palette colour of index `i` as three bytes.
  static std::vector<uint8_t> Rgb(int i) {
    const tools::Rgb c = tools::kEgaPalette[i];
    return {c.r, c.g, c.b};
  }
  static std::vector<uint8_t> PixelOf(const RgbImage& img, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * img.width + x) * 3;
    return {img.rgb[at], img.rgb[at + 1], img.rgb[at + 2]};
  }
};

TEST_F(PictureCommand, CompareTellsEqualDifferentAndTrouble) {
  Render("", "blank.png");
  Render("SetColor 12\nPlotPoints 1 words(100 20)\nPlotPoints 1 words(140 22)\n", "two.png");
  Render("SetColor 12\nPlotPoints 1 words(100 20)\nPlotPoints 1 words(140 22)\n", "two2x.png",
         "--zoom 2");
  // The blank screen again, as an RGB PNG: equal by colour to the paletted one.
  {
    std::vector<uint8_t> black(1024 * 768 * 3, 0);
    std::ofstream(Path("rgb.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tools::EncodeRgbPng(black, 1024, 768).data()),
               static_cast<std::streamsize>(tools::EncodeRgbPng(black, 1024, 768).size()));
  }
  Write("junk.png", "not a picture");
  struct Case {
    std::string args;
    int status;
    std::string out;
    std::string err;  // a part of standard error
  };
  const Case cases[] = {
      {"blank.png blank.png", 0, "equal: 1024 x 768 pixels\n", ""},
      {"blank.png rgb.png", 0, "equal: 1024 x 768 pixels\n", ""},
      {"blank.png two.png", 1,
       "differ: 2 pixels in x 100-140, y 20-22 (41 x 3); the first at 100,20: 000000 against "
       "FF5555\n",
       ""},
      {"two.png two2x.png", 1, "differ in size: 1024 x 768 and 2048 x 1536 pixels\n", ""},
      {"blank.png junk.png", 2, "", "junk.png: cannot read the PNG"},
      {"blank.png missing.png", 2, "", "missing.png: cannot read the PNG"},
      {"blank.png", 2, "", "b is required"},
  };
  for (const Case& c : cases) {
    const RunResult r = Execute("compare " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
  }
}

TEST_F(PictureCommand, DifferencePictureMarksEveryDifferingPixelInRed) {
  Render("SetColor 14\nFillBox 10 10 29 19\n", "a.png");
  Render("SetColor 14\nFillBox 10 10 29 19\nSetColor 9\nFillBox 25 15 34 24\n", "b.png");
  const RunResult r = Execute("compare a.png b.png -o diff.png");
  EXPECT_EQ(r.status, 1) << r.err;
  const RgbImage a = ReadRgb(Path("a.png")), b = ReadRgb(Path("b.png"));
  const RgbImage d = ReadRgb(Path("diff.png"));
  ASSERT_TRUE(a.ok && b.ok && d.ok);
  ASSERT_EQ(d.width, 1024);
  ASSERT_EQ(d.height, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const std::vector<uint8_t> pa = PixelOf(a, x, y), pb = PixelOf(b, x, y);
      std::vector<uint8_t> want = {0xFF, 0, 0};
      if (pa == pb) {
        const auto grey = static_cast<uint8_t>((pa[0] * 3 + pa[1] * 6 + pa[2]) / 30);
        want = {grey, grey, grey};
      }
      ASSERT_EQ(PixelOf(d, x, y), want) << x << "," << y;
    }
  // The yellow box shows through dimmed, not black: equal pixels keep a trace of the picture.
  EXPECT_NE(PixelOf(d, 12, 12), std::vector<uint8_t>({0, 0, 0}));
  // Pictures of two sizes have no difference picture; they differ all the same, which is
  // exit status 1 with -o as without it (it was 2 with -o).
  Render("", "big.png", "--zoom 2");
  const RunResult sizes = Execute("compare a.png big.png -o sizes.png");
  EXPECT_EQ(sizes.status, 1);
  EXPECT_EQ(sizes.out, "differ in size: 1024 x 768 and 2048 x 1536 pixels\n");
  EXPECT_EQ(sizes.err,
            "wd1024 compare: sizes.png is not written: pictures of two sizes have no difference "
            "picture\n");
  EXPECT_FALSE(fs::exists(Path("sizes.png")));
  // A difference picture that cannot be written is exit status 1, an output's failure.
  const RunResult unwritable = Execute("compare a.png b.png -o no/such/dir/d.png");
  EXPECT_EQ(unwritable.status, 1) << unwritable.err;
  EXPECT_NE(unwritable.err.find("wd1024 compare: "), std::string::npos) << unwritable.err;
}

// With the difference picture on standard output, the result line goes to standard error, and
// standard output holds the PNG alone (the line came first on standard output and spoilt it).
TEST_F(PictureCommand, DifferencePictureOnStandardOutputKeepsTheLineOff) {
  Render("SetColor 14\nFillBox 10 10 29 19\n", "a.png");
  Render("SetColor 14\nFillBox 10 10 29 19\nSetColor 9\nFillBox 25 15 34 24\n", "b.png");
  ASSERT_EQ(Execute("compare a.png b.png -o d.png").status, 1);
  const RunResult r = Execute("compare a.png b.png -o -");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, ReadFile(Path("d.png")));
  EXPECT_TRUE(r.err.starts_with("differ: ")) << r.err;
  const RunResult same = Execute("compare a.png a.png -o - >same.png");
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.err, "equal: 1024 x 768 pixels\n");
  EXPECT_TRUE(ReadRgb(Path("same.png")).ok);
}

// A render whose picture goes to standard output, by -o - or by a .png line naming it, prints
// what the calls print to standard error: standard output holds the PNG alone (a .png line
// naming - or /dev/stdout got the results before the PNG).
TEST_F(PictureCommand, APictureOnStandardOutputKeepsTheResultsOff) {
  const std::string calls = "SetColor 12\nFillBox 10 10 29 19\nGetColor\n";
  Render(calls, "ref.png");
  const std::string ref = ReadFile(Path("ref.png"));
  for (const std::string& tail : {std::string(".png -\n"), std::string(".png /dev/stdout\n")}) {
    Write("s.calls", std::string(kSetUp) + calls + tail);
    const RunResult r = Execute("render s.calls");
    EXPECT_EQ(r.status, 0) << tail << r.err;
    EXPECT_EQ(r.out, ref) << tail;
    EXPECT_NE(r.err.find("GetColor -> 12\n"), std::string::npos) << tail << r.err;
  }
  Write("s.calls", std::string(kSetUp) + calls);
  const RunResult r = Execute("render s.calls -o -");
  EXPECT_EQ(r.out, ref);
  EXPECT_NE(r.err.find("GetColor -> 12\n"), std::string::npos) << r.err;
}

TEST_F(PictureCommand, ZoomMakesEachPixelABlockInEveryPng) {
  const std::string calls =
      "SetColor 12\nLine 3 5 40 9\nSetColor 10\nPlotPoints 1 words(1023 767)\n.png mid.png\n"
      "SetColor 1\nPlotPoints 1 words(0 0)\n";
  Render(calls, "one.png");
  for (const int zoom : {2, 3}) {
    SCOPED_TRACE(zoom);
    Render(calls, "z.png", "--zoom " + std::to_string(zoom) + " --frames frames");
    const DecodedPng one = DecodePngFile(Path("one.png"));
    const DecodedPng z = DecodePngFile(Path("z.png"));
    ASSERT_TRUE(one.ok && z.ok);
    ASSERT_EQ(z.width, 1024u * zoom);
    ASSERT_EQ(z.height, 768u * zoom);
    EXPECT_EQ(z.bitDepth, 4);
    for (uint32_t y = 0; y < z.height; ++y)
      for (uint32_t x = 0; x < z.width; ++x)
        ASSERT_EQ(z.indices[y * z.width + x], one.indices[(y / zoom) * 1024 + x / zoom])
            << x << "," << y;
    // The .png directive and the frames are zoomed as well.
    EXPECT_EQ(DecodePngFile(Path("mid.png")).width, 1024u * zoom);
    EXPECT_EQ(DecodePngFile(Path("frames/frame-0001.png")).height, 768u * zoom);
  }
  for (const char* bad : {"0", "9", "x"}) {
    const RunResult r = Execute("render " + Quoted(Path("one.png.calls")) + " --zoom " + bad);
    EXPECT_EQ(r.status, 2) << bad;
  }
}

TEST_F(PictureCommand, ExpectComparesTheFinalScreenAtTheZoom) {
  Render("SetColor 12\nLine 3 5 40 9\n", "ref.png");
  Render("SetColor 12\nLine 3 5 40 9\n", "ref2x.png", "--zoom 2");
  const std::string same = Path("ref.png.calls");
  const std::string other =
      Write("other.calls",
            std::string(kSetUp) + "SetColor 12\nLine 3 5 40 9\nPlotPoints 2 words(50 60 9 1)\n");
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {Quoted(same) + " --expect ref.png -o got.png", 0, ""},
      {Quoted(same) + " --zoom 2 --expect ref2x.png -o got.png", 0, ""},
      {Quoted(same) + " --expect ref2x.png -o got.png", 1,
       "wd1024 render: the screen and ref2x.png differ in size: 1024 x 768 and 2048 x 1536 "
       "pixels\n"},
      {Quoted(other) + " --expect ref.png -o got.png", 1,
       "wd1024 render: the screen and ref.png differ: 2 pixels in x 50-59, y 60-61 (10 x 2); the "
       "first at 50,60: FF5555 against 000000\n"},
      {Quoted(same) + " --expect nothing.png -o got.png", 2,
       "wd1024 render: --expect nothing.png: cannot read the PNG"},
  };
  for (const Case& c : cases) {
    fs::remove(Path("got.png"));
    const RunResult r = Execute("render " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with(c.err)) << c.args << "\n" << r.err;
    // A run that differs still writes its picture, to look at; a run that cannot start does not.
    EXPECT_EQ(fs::exists(Path("got.png")), c.status != 2) << c.args;
  }
}

TEST_F(PictureCommand, OffscreenPngShowsTheRegionStore) {
  // A box of colour 12 two bytes wide and two rows high, saved: the store packs its bytes from
  // plane byte 180E8h on, which is off-screen row 1 (rows from 768), byte 104 (x 832).
  Render(
      "SetColor 12\nFillBox 0 0 15 1\nSaveRegion 0 0 15 1\n.png off.png offscreen\n"
      "RestoreRegion\n",
      "screen.png");
  const DecodedPng off = DecodePngFile(Path("off.png"));
  ASSERT_TRUE(off.ok);
  ASSERT_EQ(off.width, 1024u);
  ASSERT_EQ(off.height, 256u);  // 128 KB a plane: rows 768 to 1023
  for (uint32_t y = 0; y < off.height; ++y)
    for (uint32_t x = 0; x < 1024; ++x) {
      const bool stored = y == 1 && x >= 832 && x < 864;
      ASSERT_EQ(off.indices[y * 1024 + x], stored ? 12 : 0) << x << "," << y;
    }
  const RunResult bad = Execute("render " + Quoted(Write("b.calls", ".png o.png offscreen now\n")));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(":1: usage: .png FILE [offscreen]"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace wd::test
