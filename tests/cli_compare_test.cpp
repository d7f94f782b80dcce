// Pictures to compare, through the wd1024 program: `compare` with its exit statuses, its line and
// its difference picture, `render --expect`, `render --zoom` and `.png FILE offscreen`.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/png_decode.h"
#include "tools/output/png_writer.h"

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

// A PNG of `width` x `height` (the header's claim) with `idat` as its one data chunk.
std::string CraftedPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType,
                       const std::string& idat) {
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  const std::string ihdr =
      be32(width) + be32(height) +
      std::string{static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
         chunk("IEND", "");
}

// `rows` rows of `rowBytes` zero bytes each (filter byte included), deflated.
std::string DeflatedZeroRows(size_t rowBytes, size_t rows) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  const std::string row(rowBytes, '\0');
  std::string out;
  std::vector<Bytef> buf(1 << 16);
  for (size_t y = 0; y < rows; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == rows ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class PictureMemory : public PictureCommand {
 protected:
  // The smallest address-space limit, in KB (in steps of 4 MB), under which `compare` of two
  // screen pictures works: what the program needs before any picture.
  int CompareLimit() {
    for (int mb = 16; mb <= 400; mb += 4) {
      const RunResult r = Shell("ulimit -v " + std::to_string(mb * 1024) +
                                " && \"$WD\" compare screen.png screen.png");
      if (r.status == 0) return mb * 1024;
    }
    ADD_FAILURE() << "compare needs more than 400 MB of address space";
    return 0;
  }
  // The command, run with at most `kb` KB of address space. AddressSanitizer reserves far more
  // address space than any limit allows: under it the command runs with no allocation above
  // 256 MB instead, one that would be is a failure.
  static std::string Capped(int kb, const std::string& command) {
    if (kAddressSanitizer) return "ASAN_OPTIONS=max_allocation_size_mb=256 " + command;
    return "ulimit -v " + std::to_string(kb) + " && " + command;
  }
};

// A header's size is checked before anything is decoded or held: the widest picture wd1024 makes
// is the screen at zoom 8, the tallest the off-screen rows of 256 KB planes at zoom 8. Pictures
// of two sizes differ without either being decoded. The files claimed gigabytes before.
TEST_F(PictureMemory, APngClaimingMoreThanAnyPictureIsRefusedFromItsHeader) {
  Render("", "screen.png");
  // 129 bytes that claim 65535 x 65535 RGB: the start of a stream of zero rows.
  std::string start = DeflatedZeroRows(1 + 65535 * 3, 3);
  start.resize(72);
  Write("huge.png", CraftedPng(65535, 65535, 8, 2, start));
  ASSERT_EQ(fs::file_size(Path("huge.png")), 129u);
  // A whole and valid 20000 x 20000 picture, black, 1 bit a pixel.
  Write("big.png", CraftedPng(20000, 20000, 1, 0, DeflatedZeroRows(1 + 2500, 20000)));
  // The largest picture's size, one row taller, one pixel wider; no pixels to speak of.
  Write("max.png", CraftedPng(8192, 10240, 8, 0, "x"));
  Write("tall.png", CraftedPng(8192, 10241, 8, 0, "x"));
  Write("wide.png", CraftedPng(8193, 1, 8, 0, "x"));
  {
    // The screen picture cut in the middle of its pixels: same size, decoding fails.
    const std::string whole = ReadFile(Path("screen.png"));
    Write("cut.png", whole.substr(0, whole.size() / 2));
  }
  Write("s.calls", kSetUp);

  const std::string over = " pixels, more than the largest picture wd1024 makes (8192 x 10240)\n";
  struct Case {
    std::string args;
    int status;
    std::string out;
    std::string err;  // all of it, or its start when it ends in "..."
  } cases[] = {
      {"compare huge.png screen.png", 2, "",
       "wd1024 compare: huge.png: cannot read the PNG: its header claims 65535 x 65535" + over},
      {"compare screen.png big.png", 2, "",
       "wd1024 compare: big.png: cannot read the PNG: its header claims 20000 x 20000" + over},
      {"compare max.png tall.png", 2, "",
       "wd1024 compare: tall.png: cannot read the PNG: its header claims 8192 x 10241" + over},
      {"compare wide.png max.png", 2, "",
       "wd1024 compare: wide.png: cannot read the PNG: its header claims 8193 x 1" + over},
      {"render -q s.calls --expect huge.png", 2, "",
       "wd1024 render: --expect huge.png: cannot read the PNG: its header claims 65535 x 65535" +
           over},
      {"compare max.png screen.png", 1, "differ in size: 8192 x 10240 and 1024 x 768 pixels\n", ""},
      {"compare cut.png screen.png", 2, "", "wd1024 compare: cut.png: cannot read the PNG: ..."},
  };
  const int limit = kAddressSanitizer ? 0 : CompareLimit() + 32 * 1024;
  for (const Case& c : cases) {
    const RunResult r = Shell(Capped(limit, "\"$WD\" " + c.args));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.err.ends_with("..."))
      EXPECT_TRUE(r.err.starts_with(c.err.substr(0, c.err.size() - 3))) << c.args << "\n" << r.err;
    else
      EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// A picture is decoded a row at a time into its colours: reading two holds the two and little
// more. Decoding the whole file first and converting it after held another 3 bytes a pixel.
TEST_F(PictureMemory, ReadingAPictureHoldsItsColoursAndARow) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "an address-space limit cannot apply under AddressSanitizer";
  Render("", "screen.png");
  Render("SetColor 12\nFillBox 100 100 700 500\n", "a.png", "--zoom 4");
  Render("SetColor 12\nFillBox 100 100 700 500\n", "b.png", "--zoom 4");
  // Two 4096 x 3072 pictures of 4-byte colours, 96 MiB, and 16 MiB to spare; the whole file
  // decoded first needed 36 MiB more.
  const int limit = CompareLimit() + 96 * 1024 + 16 * 1024;
  const RunResult r = Shell(Capped(limit, "\"$WD\" compare a.png b.png"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "equal: 4096 x 3072 pixels\n");
}

}  // namespace
}  // namespace wd::test
