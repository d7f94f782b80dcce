// Stroke-font text: the pen moves of the symbols and of the glyphs with a fixed design, vertical
// text, overbars, the selector string, the fall-back to the bitmap font, the C-string forms and
// the limits of the grid and of 16-bit sizes.
//
// Exact pen moves are checked against a reference that the test draws itself through the same
// LineRel entry, called by the host with the expected deltas (MoveRel for pen-up moves). Both
// are drawn in XOR mode, so every pixel shows how often it was drawn: a stroke split in two, a
// stroke left out, a pen-up move drawn, a different direction or order of strokes, or a start
// point off by one all change the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

// One step of a pen path, in glyph units before the size is applied. With pen true it becomes a
// LineRel call, with pen false a MoveRel call.
struct Move {
  bool pen;
  int dx, dy;
};

// "D(8,0) M(-3,0) ..." as moves.
std::vector<Move> Moves(const std::string& text) {
  // Scans for the next D or M and skips whatever lies between. A step whose two numbers cannot be
  // read fails the test but is still added, with zero for the missing parts, so the later steps
  // keep their order.
  std::vector<Move> moves;
  size_t at = 0;
  while ((at = text.find_first_of("DM", at)) != std::string::npos) {
    Move m{text[at] == 'D', 0, 0};
    const int got = std::sscanf(text.c_str() + at + 1, "(%d,%d)", &m.dx, &m.dy);
    EXPECT_EQ(got, 2) << text.substr(at);
    moves.push_back(m);
    // Steps past the letter just handled; without this the search would find the same one again
    // and never end.
    ++at;
  }
  return moves;
}

// One symbol as drawn from the normal and from the alternate set. The code doubles as the index in
// kSymbols, and the tests look up rows such as kSymbols[0x07] directly, so rows must stay in code
// order without gaps.
struct SymbolCase {
  int code;
  const char* normal;
  const char* alternate;
};

// The symbol glyphs of both sets.
const SymbolCase kSymbols[] = {
    {0x00, "D(8,0) D(-8,-3) D(0,3)", "D(12,0) D(-12,-6) D(0,6)"},
    {0x01, "D(8,0) D(0,-3) D(-8,3)", "D(12,0) D(0,-6) D(-12,6)"},
    {0x02, "D(8,-3) D(-8,-3) M(0,3) D(8,0)", "D(12,-4) D(-12,-4) M(0,4) D(12,0)"},
    {0x03, "M(8,0) D(-8,-3) D(8,-3) M(0,3) D(-8,0)", "M(12,0) D(-12,-4) D(12,-4) M(0,4) D(-12,0)"},
    {0x04, "M(8,0) D(-8,-3) D(8,-3) M(2,0) D(8,3) D(-8,3) M(8,-3) D(-18,0)",
     "M(12,0) D(-12,-4) D(12,-4) M(2,0) D(12,4) D(-12,4) M(12,-4) D(-26,0)"},
    {0x05, "D(8,-3) D(-8,-3)", "D(12,-4) D(-12,-4)"},
    {0x06, "M(8,0) D(-8,-3) D(8,-3)", "M(12,0) D(-12,-4) D(12,-4)"},
    {0x07, "D(6,-6) M(-6,0) D(6,6)", "D(8,-8) M(-8,0) D(8,8)"},
    {0x08, "D(0,-5) D(1,-1) D(2,0) D(1,1) D(0,5)", "D(0,-6) D(2,-2) D(2,0) D(2,2) D(0,6)"},
    {0x09, "M(0,-6) D(6,0) D(-3,6) D(-3,-6)", "M(0,-8) D(8,0) D(-4,8) D(-4,-8)"},
    {0x0A, "D(0,-6) D(6,3) D(-6,3)", "D(0,-8) D(8,4) D(-8,4)"},
    {0x0B, "M(0,-3) D(6,-3) D(0,6) D(-6,-3)", "M(0,-4) D(8,-4) D(0,8) D(-8,-4)"},
    {0x0C, "D(6,0) M(-3,0) D(-3,-3) D(3,-3) D(3,3) D(-3,3) M(-3,-3) D(6,0)",
     "D(8,0) M(-4,0) D(-4,-4) D(4,-4) D(4,4) D(-4,4) M(-4,-4) D(8,0)"},
    {0x0D, "M(0,-6) D(6,0) M(-3,6) D(-3,-3) D(3,-3) D(3,3) D(-3,3) M(-3,-3) D(6,0)",
     "M(0,-8) D(8,0) M(-4,8) D(-4,-4) D(4,-4) D(4,4) D(-4,4) M(-4,-4) D(8,0)"},
    {0x0E, "M(3,0) D(-3,-3) D(3,-3) D(3,3) D(-3,3)", "M(4,0) D(-4,-4) D(4,-4) D(4,4) D(-4,4)"},
    {0x0F, "M(0,-6) D(6,0) M(-3,6) D(-3,-3) D(3,-3) D(3,3) D(-3,3)",
     "M(0,-8) D(8,0) M(-4,8) D(-4,-4) D(4,-4) D(4,4) D(-4,4)"},
    {0x10, "D(6,0) M(-3,0) D(-3,-3) D(3,-3) D(3,3) D(-3,3)",
     "D(8,0) M(-4,0) D(-4,-4) D(4,-4) D(4,4) D(-4,4)"},
    {0x11, "M(0,-6) D(6,0) D(0,6)", "M(0,-8) D(8,0) D(0,8)"},
    {0x12, "D(8,0) D(0,-6) M(-6,6) D(0,-6) D(8,0)", "D(12,0) D(0,-8) M(-8,8) D(0,-8) D(12,0)"},
    {0x13, "D(6,0) D(0,-6) D(6,0) D(0,6) D(6,0)", "D(8,0) D(0,-8) D(8,0) D(0,8) D(8,0)"},
    {0x14, "D(10,0) D(-4,-2) D(0,4) D(4,-2)", "D(12,0) D(-6,-2) D(0,4) D(6,-2)"},
    {0x15, "M(10,0) D(-10,0) D(4,-2) D(0,4) D(-4,-2)", "M(12,0) D(-12,0) D(6,-2) D(0,4) D(-6,-2)"},
    {0x16, "M(8,0)", "M(0,-1) D(4,0) M(0,-1) D(-4,-2) D(4,-2)"},
    {0x17, "M(8,0)", "M(0,-1) D(4,0) M(-4,-1) D(4,-2) D(-4,-2)"},
    {0x18, "M(8,0)", "M(0,-2) D(6,0) M(0,-2) D(-6,0) M(5,-2) D(-4,6)"},
    {0x19, "M(8,0)", "M(7,-1) D(0,1) D(-7,0) D(3,-3) D(-3,-3) D(7,0) D(0,1)"},
    {0x1A, "M(8,0)", "M(2,0) D(0,-6) M(-2,0) D(7,0) D(-2,0) D(0,6)"},
};

// These three designs close with a pen-up move to (8, 0), where the next character starts. For A
// the path reaches (4, 0), lifts to (4, -3), draws the crossbar back to (0, -3), and M(8,3) then
// lands on (8, 0). Changing a stroke means adjusting that last move as well.
const char* const kGlyphA = "D(0,-6) D(1,-1) D(2,0) D(1,1) D(0,6) M(0,-3) D(-4,0) M(8,3)";
const char* const kGlyphL = "M(0,-7) D(0,7) D(4,0) M(4,0)";
const char* const kGlyphOne = "M(1,0) D(2,0) M(-1,0) D(0,-7) D(-1,1) M(7,6)";

// Builds a string from raw codes. A literal would end at code 00h, while a std::string filled this
// way keeps it, along with codes of 80h and above.
std::string Counted(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

class StrokeTextTest : public DriverTest {
 protected:
  // The clip window spans the whole screen and the origin is at 0, 0, so pen positions in the
  // tests are plain screen coordinates. XOR mode is what makes a doubled or missing stroke
  // visible; a test that needs another mode sets it itself.
  void SetUp() override {
    ASSERT_EQ(Open(4).status, 0);  // a scale table for the factors 2 to 4
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
    Call(Slot::SetXorMode);
    Call(Slot::SetColor, 15);
  }

  void Stroke(const std::string& text, int x, int y, int size) {
    Call(Slot::StrokeText, host().PlaceCounted(text), x, y, size);
  }
  // Passes the selector: a length byte of 0 with FFh behind it. PlaceCounted is not used because
  // the FFh lies beyond the length. The call is not meant to draw or to move the position, so 0, 0
  // has no effect.
  void Select() {
    Call(Slot::StrokeText, host().PlaceBytes(std::vector<uint8_t>{0, 0xFF}), 0, 0, 2);
  }

  // The reference: the host draws the moves, each delta times m, from (x, y).
  void Reference(const std::vector<Move>& moves, int x, int y, int m) {
    Call(Slot::MoveTo, x, y);
    for (const Move& mv : moves) Call(mv.pen ? Slot::LineRel : Slot::MoveRel, mv.dx * m, mv.dy * m);
  }
  // Takes the move text of the tables directly, so a glyph constant can be passed as it stands.
  void Reference(const char* moves, int x, int y, int m) { Reference(Moves(moves), x, y, m); }

  // What `draw` leaves on a cleared screen.
  template <class F>
  std::vector<uint8_t> Drawn(F draw) {
    // Clears first, so that two pictures can be compared although they were drawn one after the
    // other. A selection made before the call survives the clearing, which the selector test
    // relies on.
    ClearScreen();
    draw();
    return Screen();
  }
};

TEST_F(StrokeTextTest, SymbolsOfBothSetsDrawTheirPenMoves) {
  // Guards the use of the code as an index: a row out of place would otherwise compare a symbol
  // with the moves of another.
  for (int i = 0; i < 27; ++i) ASSERT_EQ(kSymbols[i].code, i);
  for (const SymbolCase& s : kSymbols) {
    for (const bool alternate : {false, true}) {
      const std::vector<uint8_t> got = Drawn([&] {
        if (alternate) Select();
        Stroke(Counted({s.code}), 300, 400, 3);
      });
      // The position ends at the start of the text, not at the end of the glyph. It must be read
      // before the reference is drawn, since that moves the position itself: for 02h at size 3 it
      // would leave it at 324, 391.
      EXPECT_EQ(DrawVars().CurX, 300);
      EXPECT_EQ(DrawVars().CurY, 400);
      const std::vector<uint8_t> want =
          Drawn([&] { Reference(alternate ? s.alternate : s.normal, 300, 400, 3); });
      EXPECT_EQ(ScreenDifference(got, want), "")
          << std::hex << s.code << (alternate ? " alternate" : "");
    }
  }
}

TEST_F(StrokeTextTest, SymbolStringsContinueFromWhereEachGlyphLeftThePen) {
  // 02h ends at (8, -3), 0Ah at (0, 0), 13h at (18, 0).
  const std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({0x02, 0x0A}), 100, 200, 2); });
  // At size 2 the end of 02h, (8, -3), becomes an offset of (16, -6), so the next symbol starts at
  // 116, 194. The pen's height carries over too, not just its x.
  const std::vector<uint8_t> want = Drawn([&] {
    Reference(kSymbols[0x02].normal, 100, 200, 2);
    Reference(kSymbols[0x0A].normal, 116, 194, 2);
  });
  EXPECT_EQ(ScreenDifference(got, want), "");
  const std::vector<uint8_t> three = Drawn([&] {
    Stroke(Counted({0x13, 0x07, 0x01}), 100, 200, 2);
  });
  // 13h advances 18 units, so 07h starts at 100 + 36 = 136; 07h ends at (6, 0), which puts 01h at
  // 148.
  const std::vector<uint8_t> want3 = Drawn([&] {
    Reference(kSymbols[0x13].normal, 100, 200, 2);
    Reference(kSymbols[0x07].normal, 136, 200, 2);
    Reference(kSymbols[0x01].normal, 148, 200, 2);
  });
  EXPECT_EQ(ScreenDifference(three, want3), "");
}

TEST_F(StrokeTextTest, BlankCodesMoveOneCell) {
  // A blank cell is 8 units wide, so at size 2 the L behind it starts at 100 + 16 = 116. Using a
  // visible letter makes the advance testable, as the blank itself leaves no pixels.
  const std::vector<uint8_t> want = Drawn([&] { Reference(kGlyphL, 116, 300, 2); });
  for (int code : {0x16, 0x1A, 0x1B, 0x1F, 0x20}) {
    EXPECT_EQ(ScreenDifference(Drawn([&] {
                                 Stroke(Counted({code, 'L'}), 100, 300, 2);
                               }),
                               want),
              "")
        << std::hex << code;
  }
  // 16h to 1Ah have strokes in the alternate set, so only codes that stay blank there are tried
  // after the selector.
  for (int code : {0x1B, 0x1F}) {
    const std::vector<uint8_t> got = Drawn([&] {
      Select();
      Stroke(Counted({code, 'L'}), 100, 300, 2);
    });
    EXPECT_EQ(ScreenDifference(got, want), "") << std::hex << code << " alternate";
  }
}

TEST_F(StrokeTextTest, GlyphsWithAFixedDesign) {
  struct Case {
    int code;
    const char* moves;
  };
  // Two sizes show that the deltas are multiplied by the size and not merely right for one of
  // them.
  for (const Case& c : {Case{'A', kGlyphA}, Case{'L', kGlyphL}, Case{'1', kGlyphOne}})
    for (int size : {2, 5}) {
      const std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({c.code}), 500, 300, size); });
      const std::vector<uint8_t> want = Drawn([&] { Reference(c.moves, 500, 300, size); });
      EXPECT_EQ(ScreenDifference(got, want), "") << static_cast<char>(c.code) << " size " << size;
    }
  // At size 2 capitals are 14 units tall and follow each other 16 units apart.
  const std::vector<uint8_t> got = Drawn([&] { Stroke("AL1", 40, 60, 2); });
  const std::vector<uint8_t> want = Drawn([&] {
    Reference(kGlyphA, 40, 60, 2);
    Reference(kGlyphL, 56, 60, 2);
    Reference(kGlyphOne, 72, 60, 2);
  });
  EXPECT_EQ(ScreenDifference(got, want), "");
}

TEST_F(StrokeTextTest, SizeOneAtScaleOneUsesTheBitmapFontExceptForALoneSymbol) {
  // The cases surround the rule: a longer string, a lone letter, the lone code 21h just above the
  // limit, and two symbols, which are no longer a lone one.
  for (const std::string& text : std::vector<std::string>{"AB", "A", "!", Counted({0x07, 0x07})}) {
    const std::vector<uint8_t> got = Drawn([&] { Stroke(text, 100, 100, 1); });
    EXPECT_EQ(DrawVars().CurX, 100);
    const std::vector<uint8_t> want =
        Drawn([&] { Call(Slot::Text, host().PlaceCounted(text), 100, 100); });
    EXPECT_EQ(ScreenDifference(got, want), "") << text;
  }
  // A lone code of 20h or below is drawn with strokes, the 6 x 6 cross for 07h.
  const std::vector<uint8_t> cross = Drawn([&] { Stroke(Counted({0x07}), 100, 100, 1); });
  EXPECT_EQ(ScreenDifference(cross, Drawn([&] { Reference(kSymbols[0x07].normal, 100, 100, 1); })),
            "");
  EXPECT_EQ(Drawn([&] { Stroke(" ", 100, 100, 1); }), Drawn([] {}));
  // StrokeTextRel follows the same rule, moving the position first.
  const std::vector<uint8_t> rel = Drawn([&] {
    Call(Slot::MoveTo, 10, 20);
    // The deltas are chosen so that 10 + 90 and 20 + 80 give 100, 100, the place where the bitmap
    // text is drawn for comparison.
    Call(Slot::StrokeTextRel, host().PlaceCounted("Hi"), 90, 80, 1);
  });
  EXPECT_EQ(DrawVars().CurX, 100);
  EXPECT_EQ(DrawVars().CurY, 100);
  EXPECT_EQ(
      ScreenDifference(rel, Drawn([&] { Call(Slot::Text, host().PlaceCounted("Hi"), 100, 100); })),
      "");
}

TEST_F(StrokeTextTest, ScaleTwoDrawsPlainStringsWithStrokesThroughTheTable) {
  Call(Slot::SetScale, 2);
  ASSERT_EQ(Call(Slot::GetScale).ax, 2);
  const std::vector<uint8_t> got = Drawn([&] { Stroke("AL", 200, 200, 1); });
  // The reference runs under the same scale, so both pictures are scaled alike and the coordinates
  // here remain unscaled: L starts 8 units after A, at 208.
  const std::vector<uint8_t> want = Drawn([&] {
    Reference(kGlyphA, 200, 200, 1);
    Reference(kGlyphL, 208, 200, 1);
  });
  EXPECT_EQ(ScreenDifference(got, want), "");
  // If neither side drew anything the comparison above would pass, so the picture must also differ
  // from an empty screen.
  EXPECT_NE(got, Drawn([] {}));
}

TEST_F(StrokeTextTest, NegativeSizeStacksCharactersDownward) {
  for (int size : {-1, -3}) {
    // The sign only selects the direction; the magnitude is the size. Each character starts 10
    // units below the one before, so at size -3 the three start at y 100, 130 and 160. Their x
    // stays at 300 and the glyphs themselves remain upright.
    const int m = -size;
    const std::vector<uint8_t> got = Drawn([&] { Stroke("ALA", 300, 100, size); });
    EXPECT_EQ(DrawVars().CurX, 300);
    EXPECT_EQ(DrawVars().CurY, 100);
    const std::vector<uint8_t> want = Drawn([&] {
      Reference(kGlyphA, 300, 100, m);
      Reference(kGlyphL, 300, 100 + 10 * m, m);
      Reference(kGlyphA, 300, 100 + 20 * m, m);
    });
    EXPECT_EQ(ScreenDifference(got, want), "") << size;
  }
}

TEST_F(StrokeTextTest, OverbarIsDrawnFirstEightUnitsUp) {
  // C1h and CCh are A and L with the top bit set. At size 3 the bar lies 24 above the baseline, at
  // y 276, and is 24 wide, one full cell. The two bars meet at x 124 and are drawn as separate
  // lines, so the reference keeps them separate as well.
  const std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({0xC1, 0xCC}), 100, 300, 3); });
  const std::vector<uint8_t> want = Drawn([&] {
    Call(Slot::Line, 100, 276, 124, 276);
    Reference(kGlyphA, 100, 300, 3);
    Call(Slot::Line, 124, 276, 148, 276);
    Reference(kGlyphL, 124, 300, 3);
  });
  EXPECT_EQ(ScreenDifference(got, want), "");
  // A barred symbol code: the bar, then the symbol of code AND 7Fh.
  const std::vector<uint8_t> sym = Drawn([&] { Stroke(Counted({0x87}), 100, 300, 2); });
  const std::vector<uint8_t> wantSym = Drawn([&] {
    // The bar is 8 units wide here too, from 100 to 116, although the symbol under it spans only 6
    // units, to 112.
    Call(Slot::Line, 100, 284, 116, 284);
    Reference(kSymbols[0x07].normal, 100, 300, 2);
  });
  EXPECT_EQ(ScreenDifference(sym, wantSym), "");
}

TEST_F(StrokeTextTest, SelectorTakesTheNextFirstSymbolFromTheAlternateSet) {
  // Draws the expected symbol from either set at size 2 on the line y 300, as in the calls below.
  const auto symbol = [&](int code, bool alternate, int x) {
    Reference(alternate ? kSymbols[code].alternate : kSymbols[code].normal, x, 300, 2);
  };
  // The selector leaves the position alone.
  Call(Slot::MoveTo, 7, 8);
  // This selection is left pending on purpose: the first Stroke below uses it up, so no other text
  // call may come between.
  Select();
  EXPECT_EQ(DrawVars().CurX, 7);
  EXPECT_EQ(DrawVars().CurY, 8);
  // Not-equal from the alternate set, and only for the next call.
  std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({0x18}), 100, 300, 2); });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] { symbol(0x18, true, 100); })), "");
  // Code 18h of the normal set is a pen-up move only, so an empty picture proves that the
  // selection is gone.
  EXPECT_EQ(Drawn([&] { Stroke(Counted({0x18}), 100, 300, 2); }), Drawn([] {}));
  // Only the first character of the call.
  got = Drawn([&] {
    Select();
    Stroke(Counted({0x07, 0x07}), 100, 300, 2);
  });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] {
                               symbol(0x07, true, 100);
                               // The second symbol starts at 116 because the alternate 07h is 8
                               // units wide; after the normal one, 6 units wide, it would be at
                               // 112.
                               symbol(0x07, false, 116);
                             })),
            "");
  // A letter first uses up the selection; a later symbol is normal again.
  got = Drawn([&] {
    Select();
    Stroke("A", 100, 300, 2);
    Stroke(Counted({0x07}), 200, 300, 2);
  });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] {
                               Reference(kGlyphA, 100, 300, 2);
                               symbol(0x07, false, 200);
                             })),
            "");
  // Text that falls back to the bitmap font cancels the selection too.
  got = Drawn([&] {
    Select();
    Stroke("AB", 100, 300, 1);
    // Removes the bitmap text, so that the picture holds just the symbol that shows which set was
    // used.
    ClearScreen();
    Stroke(Counted({0x07}), 200, 300, 2);
  });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] { symbol(0x07, false, 200); })), "");
}

TEST_F(StrokeTextTest, StrokeTextRelTreatsTheSelectorAsAnEmptyString) {
  // A selection is already pending here, so the normal symbol at the end shows two things:
  // StrokeTextRel cancels it, and the selector bytes passed to it do not make a new one. The
  // position still moves by 5, 6.
  Select();
  Call(Slot::MoveTo, 50, 60);
  Call(Slot::StrokeTextRel, host().PlaceBytes(std::vector<uint8_t>{0, 0xFF}), 5, 6, 2);
  EXPECT_EQ(DrawVars().CurX, 55);
  EXPECT_EQ(DrawVars().CurY, 66);
  const std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({0x07}), 200, 300, 2); });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] { Reference(kSymbols[0x07].normal, 200, 300, 2); })),
            "");
}

TEST_F(StrokeTextTest, CommaAndSemicolonAdvanceNineUnits) {
  for (const char* punct : {",", ";"}) {
    const std::vector<uint8_t> got = Drawn([&] { Stroke(std::string(punct) + "L", 100, 300, 2); });
    // The shape of the punctuation is not checked: the driver draws it on both sides. What is
    // tested is the start of the L, 9 units at size 2 after 100, which gives 118.
    const std::vector<uint8_t> want = Drawn([&] {
      Stroke(punct, 100, 300, 2);
      Reference(kGlyphL, 118, 300, 2);
    });
    EXPECT_EQ(ScreenDifference(got, want), "") << punct;
  }
}

TEST_F(StrokeTextTest, SizeZeroAndEmptyStringsDrawNothingButSetThePosition) {
  // Size 0 must not fall back to the bitmap font either, which would leave pixels.
  EXPECT_EQ(Drawn([&] { Stroke("AL", 123, 234, 0); }), Drawn([] {}));
  EXPECT_EQ(DrawVars().CurX, 123);
  EXPECT_EQ(DrawVars().CurY, 234);
  EXPECT_EQ(Drawn([&] { Stroke("", 23, 34, 4); }), Drawn([] {}));
  EXPECT_EQ(DrawVars().CurX, 23);
  // Relies on the position 23, 34 left by the empty string: adding 7, 6 gives 30, 40, although
  // size 0 draws nothing.
  Call(Slot::StrokeTextRel, host().PlaceCounted("A"), 7, 6, 0);
  EXPECT_EQ(DrawVars().CurX, 30);
  EXPECT_EQ(DrawVars().CurY, 40);
}

TEST_F(StrokeTextTest, CStringFormsConvertAtEveryScale) {
  Call(Slot::SetScale, 2);
  ASSERT_EQ(Call(Slot::GetScale).ax, 2);
  const std::vector<uint8_t> want = Drawn([&] { Stroke("AL", 200, 200, 3); });
  // The first argument is the index of the last character taken, not a length: 1 takes two
  // characters, so ALL is drawn as AL. With 9, further down, the string's own end stops it, and
  // with -1 nothing is taken but the position is still set.
  std::vector<uint8_t> got =
      Drawn([&] { Call(Slot::StrokeTextCStr, 1, host().PlaceCString("ALL"), 200, 200, 3); });
  EXPECT_EQ(ScreenDifference(got, want), "");
  got = Drawn([&] {
    // The relative form starts at 100 + 100, 150 + 50, the same 200, 200 as the wanted picture.
    Call(Slot::MoveTo, 100, 150);
    Call(Slot::StrokeTextCStrRel, 9, host().PlaceCString("AL"), 100, 50, 3);
  });
  EXPECT_EQ(ScreenDifference(got, want), "");
  EXPECT_EQ(DrawVars().CurX, 200);
  EXPECT_EQ(DrawVars().CurY, 200);
  EXPECT_EQ(Drawn([&] { Call(Slot::StrokeTextCStr, -1, host().PlaceCString("AL"), 9, 9, 3); }),
            Drawn([] {}));
  EXPECT_EQ(DrawVars().CurX, 9);
}

TEST_F(StrokeTextTest, EmptyCStringIsNeverTheSelector) {
  // A converted string that began with FFh leaves that byte behind the length byte.
  Call(Slot::StrokeTextCStr, 5, host().PlaceCString("\xFF"), 100, 100, 2);
  Call(Slot::StrokeTextCStr, 5, host().PlaceCString(""), 100, 100, 2);
  const std::vector<uint8_t> got = Drawn([&] { Stroke(Counted({0x07}), 200, 300, 2); });
  EXPECT_EQ(ScreenDifference(got, Drawn([&] { Reference(kSymbols[0x07].normal, 200, 300, 2); })),
            "");
}

TEST_F(StrokeTextTest, HugeSizesWrapButNeverDrawOutsideTheWindow) {
  // A copy taken before any drawing, to be compared with the memory afterwards.
  const std::vector<uint32_t> before = adapter().Memory();
  Call(Slot::SetClipWindow, 100, 100, 300, 250);
  Call(Slot::SetOrigin, 100, 100);
  // The sizes lie around the 16-bit limits. 7 units at 4681 are exactly 32767, while 8 units
  // already wrap; at 5000, 7 units are 35000 and wrap to -30536. The size -32768 has no positive
  // counterpart in 16 bits, and at -4000 the downward step of 10 units, 40000, wraps to -25536.
  for (int size : {4681, 5000, 20000, 32767, -32768, -4000, -20000}) {
    Stroke(Counted({0xC1, 0x04, 'W', 0x7F, 0x13, '@'}), 200, 200, size);
    Select();
    Stroke(Counted({0x04, 0x13, 0x19}), 150, 150, size);
    // The position comes from the arguments and not from the pen, so wrapped deltas must not show
    // in it.
    EXPECT_EQ(DrawVars().CurX, 150);
    EXPECT_EQ(DrawVars().CurY, 150);
  }
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (x < 100 || x > 300 || y < 100 || y > 250) {
        ASSERT_EQ(Pixel(x, y), 0) << x << ", " << y;
      }
  const std::vector<uint32_t>& after = adapter().Memory();
  // Address 18000h is 768 rows of 128 bytes, the first byte past the visible screen. Pixels drawn
  // there would escape the loop above, so this memory is compared directly.
  for (size_t a = 0x18000; a < after.size(); ++a) ASSERT_EQ(after[a], before[a]) << a;
}

// Every printable glyph stays on its grid: x from 0 to 4 (the underscore to 8, 7Fh to 6),
// y from -7 to +2, and draws something; no two glyphs look alike.
TEST_F(StrokeTextTest, PrintableGlyphsStayOnTheGridAndDiffer) {
  // Here the shape counts and not how often a pixel is drawn. In XOR mode a point where two
  // strokes cross could go dark again, so OR mode is used.
  Call(Slot::SetOrMode);
  Call(Slot::SetColor, 15);
  const int m = 3, x0 = 100, y0 = 100;
  std::set<std::vector<uint8_t>> pictures;
  for (int c = 0x21; c <= 0x7F; ++c) {
    ClearScreen();
    Stroke(Counted({c}), x0, y0, m);
    // The widest x allowed, in units: at size 3 most glyphs may reach x 112, the underscore 124
    // and 7Fh 118.
    const int right = c == '_' ? 8 : c == 0x7F ? 6 : 4;
    std::vector<uint8_t> picture;
    int lit = 0;
    // The scanned area is larger than the grid on each side, x 94 to 130 and y 70 to 112, so that
    // pixels just outside the allowed range are found.
    for (int y = y0 - 10 * m; y <= y0 + 4 * m; ++y)
      for (int x = x0 - 2 * m; x <= x0 + 10 * m; ++x) {
        const bool on = Pixel(x, y) != 0;
        // Dark pixels are recorded too, before the loop skips them. That gives the pictures one
        // length and layout, so two are equal only if the same places are lit.
        picture.push_back(on);
        if (!on) continue;
        ++lit;
        EXPECT_TRUE(x >= x0 && x <= x0 + right * m && y >= y0 - 7 * m && y <= y0 + 2 * m)
            << std::hex << c << std::dec << " at " << x - x0 << ", " << y - y0;
      }
    EXPECT_GT(lit, 0) << std::hex << c;
    // The set refuses a picture it already holds, which means an earlier code produced the same
    // shape.
    EXPECT_TRUE(pictures.insert(picture).second) << std::hex << c << " looks like another glyph";
  }
}

}  // namespace
}  // namespace wd::test
