// DrawBitmapRel's eight orientations against a reference transform, the CaptureBuffer as
// scratch, and the turns the driver refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bitmap/orient.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "support/bitmap_reference.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

class BitmapOrientTest : public DriverTest {
 protected:
  void SetUp() override { ASSERT_EQ(OpenFullScreen().status, 0); }

  // Draws a stored picture turned by `code` with its corner at (x, y), passing the drawn
  // height and row bytes that match the orientation, as the host does.
  void Draw(const Picture& stored, int code, int x, int y) {
    host().ResetScratch();
    const FarAddr bits = host().PlaceBytes(Pack(stored));
    const int w = PictureWidth(stored), h = PictureHeight(stored);
    const bool across = code % 2 == 1;
    const int rows = across ? w : h;
    const int rowBytes = RowBytes(across ? h : w);
    Call(Slot::MoveTo, x, y);
    Call(Slot::DrawBitmapRel, bits, rows, rowBytes, 0, 0, w - 1, h - 1, code);
  }

  uint32_t BufferLinear() const { return uint32_t{DisplayVars().CaptureBufferSeg} * 16; }
  // Conventional memory outside the CaptureBuffer, the host's own block (its stack and the
  // bitmaps it places) and the driver's variables.
  std::vector<uint8_t> RamOutsideBuffer() {
    const uint8_t* ram = pc().memory.Ram();
    const uint32_t hostStart = uint32_t{host().HostSeg()} * 16;
    const host::LinearRange vars = host().VariablesRange();
    std::vector<uint8_t> v;
    for (uint32_t a = 0; a < 0xA0000; ++a) {
      if (a >= BufferLinear() && a < BufferLinear() + 0x4000) continue;
      if (a >= hostStart && a < hostStart + 0x10000) continue;
      if (a >= vars.begin && a < vars.end) continue;
      v.push_back(ram[a]);
    }
    return v;
  }
};

const Picture kAsymmetric = {
    "XXXXXXXXXX.", "X..........", "X...XX.....", "X.........X", "XX.........",
};

TEST_F(BitmapOrientTest, EveryOrientationMatchesTheReference) {
  const Picture pictures[] = {
      kAsymmetric,  RandomPicture(20, 13, 1), RandomPicture(8, 8, 2), RandomPicture(9, 17, 3),
      Picture{"X"}, RandomPicture(33, 40, 4)};
  const int corners[][2] = {{96, 100}, {101, 100}, {509, 490}};
  for (const Picture& p : pictures) {
    for (const auto& at : corners) {
      for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(testing::Message() << PictureWidth(p) << "x" << PictureHeight(p) << " at "
                                        << at[0] << "," << at[1] << " code " << code);
        ClearScreen();
        // Junk in the scratch area: the turn must clear every bit it does not set.
        for (uint32_t i = 0; i < 0x4000; ++i) pc().memory.Ram()[BufferLinear() + i] = 0xFF;
        Draw(p, code, at[0], at[1]);
        EXPECT_EQ(Lit(), Placed(Orient(p, code), at[0], at[1]));
      }
    }
  }
}

// The stored top-left pixel alone, in a 5 x 3 bitmap, lands in these corners of the turned one.
TEST_F(BitmapOrientTest, TopLeftPixelGoesToTheNamedCorner) {
  const Picture p = {"X....", ".....", "....."};
  struct Corner {
    int code, x, y;
  };
  // Turned sizes: 5 x 3 for codes 0, 2, 4, 6; 3 x 5 for 1, 3, 5, 7.
  const Corner corners[] = {{0, 0, 0}, {1, 0, 4}, {2, 4, 2}, {3, 2, 0},
                            {4, 4, 0}, {5, 0, 0}, {6, 0, 2}, {7, 2, 4}};
  for (const Corner& c : corners) {
    ClearScreen();
    Draw(p, c.code, 200, 300);
    EXPECT_EQ(Lit(), (PixelSet{{200 + c.x, 300 + c.y}})) << "code " << c.code;
  }
}

TEST_F(BitmapOrientTest, OrientationZeroLeavesTheBufferAloneAndTurnsStayInIt) {
  uint8_t* ram = pc().memory.Ram();
  for (uint32_t i = 0; i < 0x4000; ++i) ram[BufferLinear() + i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> buffer(ram + BufferLinear(), ram + BufferLinear() + 0x4000);
  const std::vector<uint8_t> outside = RamOutsideBuffer();
  Draw(RandomPicture(40, 30, 5), 0, 50, 50);
  EXPECT_EQ(std::vector<uint8_t>(ram + BufferLinear(), ram + BufferLinear() + 0x4000), buffer);

  // The largest turns the buffer holds: (lastColumn + 9) x (lastRow + 9) up to 65,527.
  const Picture big = RandomPicture(247, 247, 6);
  const Picture wide = RandomPicture(1000, 56, 7);  // 1008 x 64 = 64,512
  const Picture tall = RandomPicture(760, 70, 8);   // turned: 70 x 760
  for (int code = 1; code < 8; ++code) {
    for (const Picture* p : {&big, code % 2 == 1 ? &tall : &wide}) {
      SCOPED_TRACE(testing::Message() << PictureWidth(*p) << " code " << code);
      ClearScreen();
      Draw(*p, code, 8, 0);
      EXPECT_EQ(Lit(), Placed(Orient(*p, code), 8, 0));
      EXPECT_EQ(RamOutsideBuffer(), outside);
    }
  }
}

TEST_F(BitmapOrientTest, TurnsBeyondTheLimitsDrawNothing) {
  struct Refused {
    const char* name;
    int rows, rowBytes, lastColumn, lastRow, orientation;
  };
  const Refused cases[] = {
      {"orientation 8", 3, 1, 4, 2, 8},
      {"orientation 255", 3, 1, 4, 2, 0xFF},
      {"scratch too large", 256, 32, 255, 255, 1},
      {"scratch one word too large", 248, 31, 247, 248, 2},
      {"turned rows of 128 bytes", 1, 128, 1016, 0, 6},
      {"turned rows of 128 bytes across", 1, 1, 0, 1016, 1},
      {"height that does not match", 4, 1, 4, 2, 2},
      {"row bytes that do not match", 5, 2, 4, 2, 1},
  };
  const FarAddr bits = host().Alloc(8192);
  for (uint32_t i = 0; i < 8192; ++i) pc().memory.Write8(bits.seg, bits.off + i, 0xFF);
  uint8_t* ram = pc().memory.Ram();
  for (uint32_t i = 0; i < 0x4000; ++i) ram[BufferLinear() + i] = 0x5A;
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    Call(Slot::MoveTo, 10, 20);
    Call(Slot::DrawBitmapRel, bits, c.rows, c.rowBytes, 5, 6, c.lastColumn, c.lastRow,
         c.orientation);
    EXPECT_EQ(Lit(), PixelSet{});
    EXPECT_EQ(DrawVars().CurX, 15);
    EXPECT_EQ(DrawVars().CurY, 26);
    for (uint32_t i = 0; i < 0x4000; ++i) ASSERT_EQ(ram[BufferLinear() + i], 0x5A) << i;
  }
  // Only the low byte of the orientation word is the code.
  ClearScreen();
  Call(Slot::MoveTo, 10, 20);
  Call(Slot::DrawBitmapRel, bits, 1, 1, 0, 0, 7, 0, 0x0800);
  EXPECT_EQ(Lit(), Placed(Picture{"XXXXXXXX"}, 10, 20));
}

// The turn by bytes against the plain turn bit by bit: the CaptureBuffer's 16 KB and the screen
// the same after each, for every orientation of bitmaps of each width and height mod 8 (the
// half turn's shift, the quarter turns' partial blocks), with junk in the stored spare bits and
// in the buffer; and a bitmap the host put in the CaptureBuffer itself, which the turn by
// bytes leaves to the plain one.
TEST_F(BitmapOrientTest, TurnByBytesLeavesWhatTheTurnByBitsLeaves) {
  uint8_t* ram = pc().memory.Ram();
  std::mt19937 rng(9);
  const auto turnBoth = [&](FarAddr bits, int w, int h, int code) {
    const bool across = code % 2 == 1;
    std::vector<uint8_t> buffer[2];
    PixelSet screen[2];
    for (const bool byBytes : {false, true}) {
      gTurnByBytes = byBytes;
      ClearScreen();
      for (uint32_t i = 0; i < 0x4000; ++i)
        ram[BufferLinear() + i] = static_cast<uint8_t>(i * 13 + 5);
      Call(Slot::MoveTo, 301, 200);
      Call(Slot::DrawBitmapRel, bits, across ? w : h, RowBytes(across ? h : w), 0, 0, w - 1, h - 1,
           code);
      buffer[byBytes].assign(ram + BufferLinear(), ram + BufferLinear() + 0x4000);
      screen[byBytes] = Lit();
    }
    gTurnByBytes = true;
    EXPECT_EQ(buffer[1], buffer[0]);
    EXPECT_EQ(screen[1], screen[0]);
    EXPECT_FALSE(screen[0].empty());
  };
  for (const int w : {1, 2, 7, 8, 9, 13, 16, 23, 64, 70}) {
    for (const int h : {1, 3, 8, 9, 15, 17, 40}) {
      host().ResetScratch();
      std::vector<uint8_t> stored(static_cast<size_t>(RowBytes(w)) * h);
      for (uint8_t& b : stored) b = static_cast<uint8_t>(rng() | 0x81);
      const FarAddr bits = host().PlaceBytes(stored);
      for (int code = 1; code < 8; ++code) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " code " << code);
        turnBoth(bits, w, h, code);
      }
    }
  }
  // Stored at the CaptureBuffer's offset 100, inside what the turn clears and writes.
  const FarAddr inBuffer{DisplayVars().CaptureBufferSeg, 100};
  for (int code = 1; code < 8; ++code) {
    SCOPED_TRACE(testing::Message() << "in the buffer, code " << code);
    turnBoth(inBuffer, 20, 11, code);
  }
}

TEST_F(BitmapOrientTest, TurnsNeedAHeldBuffer) {
  Call(Slot::FreeBuffers);
  ASSERT_EQ(DisplayVars().CaptureBufferSeg, 0);
  Draw(kAsymmetric, 3, 100, 100);
  EXPECT_EQ(Lit(), PixelSet{});
  Draw(kAsymmetric, 0, 100, 100);  // no turn, no buffer needed
  EXPECT_EQ(Lit(), Placed(kAsymmetric, 100, 100));
}

}  // namespace
}  // namespace wd::test
