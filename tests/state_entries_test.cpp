// The entries that only read or write the drawing state, called as the host calls them.
#include <gtest/gtest.h>

#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "driver/pipeline.h"
#include "support/bad_input.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

class StateEntries : public DriverTest {
 protected:
  // Reads word i of the scale table. Eight words make one 16-byte paragraph, so i >> 3 goes into
  // the segment and only (i & 7) * 2 into the offset: word 3071 lies 383 paragraphs on, at offset
  // 14.
  uint16_t TableWord(uint32_t i) {
    return pc().memory.Read16(static_cast<uint16_t>(DrawVars().ScaleTableSeg + (i >> 3)),
                              static_cast<uint16_t>((i & 7) * 2));
  }
};

TEST_F(StateEntries, InitialValuesOfAFreshLoad) {
  EXPECT_EQ(DrawVars().Color, 15);
  EXPECT_EQ(DrawVars().Scale, 1);
  // 0xFFFF stands here until a table is built; after that the field holds the factor the table was
  // built for.
  EXPECT_EQ(DrawVars().ScaleTableFactor, 0xFFFF);
  EXPECT_EQ(DrawVars().CrosshairSize, 10);
  EXPECT_EQ(DrawVars().SavedVideoMode, 2);
  EXPECT_EQ(DisplayVars().PlaneMask, 0xFF);
  EXPECT_EQ(DisplayVars().RasterOp, 0x10);
}

TEST_F(StateEntries, GetScreenSizeWritesTheLargestCoordinates) {
  const FarAddr x = host().Alloc(2), y = host().Alloc(2);
  Call(Slot::GetScreenSize, x, y);
  EXPECT_EQ(host().ReadWord(x), 1023);
  EXPECT_EQ(host().ReadWord(y), 767);
}

TEST_F(StateEntries, MoveRelWrapsIn16Bits) {
  Call(Slot::MoveTo, 32767, -5);
  // 32767 + 1 is 32768, which as a signed 16-bit word reads -32768; y goes from -5 to -7 without
  // wrapping.
  Call(Slot::MoveRel, 1, -2);
  EXPECT_EQ(DrawVars().CurX, -32768);
  EXPECT_EQ(DrawVars().CurY, -7);
}

TEST_F(StateEntries, ClipWindowAndOriginAreStoredUnchecked) {
  // Right lies left of left and bottom above top, and the origin below is far off the screen; all
  // must be stored as given.
  Call(Slot::SetClipWindow, 500, 400, -3, -2);
  Call(Slot::SetOrigin, -7, 9000);
  EXPECT_EQ(DrawVars().ClipLeft, 500);
  EXPECT_EQ(DrawVars().ClipTop, 400);
  EXPECT_EQ(DrawVars().ClipRight, -3);
  EXPECT_EQ(DrawVars().ClipBottom, -2);
  EXPECT_EQ(DrawVars().OriginX, -7);
  EXPECT_EQ(DrawVars().OriginY, 9000);
}

TEST_F(StateEntries, SetScaleBuildsTheTable) {
  ASSERT_EQ(Open(4).status, 0);
  Call(Slot::SetScale, 3);
  EXPECT_EQ(Call(Slot::GetScale).ax, 3);
  EXPECT_EQ(TableWord(0), 0);
  EXPECT_EQ(TableWord(2), 0);
  EXPECT_EQ(TableWord(3), 1);
  EXPECT_EQ(TableWord(5), 1);
  // Each word holds its index divided by the scale, rounded down: 3071 / 3 is 1023, the last
  // screen column. The filled part ends there, at 1024 * 3 words.
  EXPECT_EQ(TableWord(3071), 1023);
  EXPECT_EQ(TableWord(3072), 3072);  // untouched: still the identity the allocation wrote
  EXPECT_EQ(TableWord(4103), 4103);
}

TEST_F(StateEntries, ScaleOneKeepsTheTableForItsFactor) {
  ASSERT_EQ(Open(4).status, 0);
  Call(Slot::SetScale, 4);
  pc().memory.Write16(DrawVars().ScaleTableSeg, 0, 0xBEEF);  // mark the table
  Call(Slot::SetScale, 1);
  EXPECT_EQ(DrawVars().Scale, 1);
  EXPECT_EQ(DrawVars().ScaleTableFactor, 4);
  // The factor asked for equals ScaleTableFactor, so the table is reused. A rebuild would put 0
  // into word 0 and wipe out the mark.
  Call(Slot::SetScale, 4);
  EXPECT_EQ(DrawVars().Scale, 4);
  EXPECT_EQ(TableWord(0), 0xBEEF);  // not rebuilt
}

TEST_F(StateEntries, LargeFactorsFillAtMost32767Words) {
  ASSERT_EQ(Open(32).status, 0);
  Call(Slot::SetScale, 32);
  // Only whole groups of equal words are filled: 32767 / 32 gives 1023 groups, so 1023 * 32 =
  // 32736 is the first word left alone.
  EXPECT_EQ(TableWord(32735), 1022);
  EXPECT_EQ(TableWord(32736), 32736);
  Call(Slot::SetScale, 40);
  // 32767 / 40 gives 819 groups, 819 * 40 = 32760 words, the last of them holding 818. Words 32736
  // to 32759 held their own index until now, so 818 also shows that factor 40 was taken.
  EXPECT_EQ(TableWord(32759), 818);
  EXPECT_EQ(TableWord(32760), 32760);
}

struct RefusedScale {
  uint16_t maxScale;  // 1: no table
  uint16_t factor;
};
class SetScaleRefused : public StateEntries, public ::testing::WithParamInterface<RefusedScale> {};

// No table, a table too small for the factor, and factor 0: Scale stays, nothing is written.
TEST_P(SetScaleRefused, ScaleStaysAndNothingIsWritten) {
  const RefusedScale c = GetParam();
  ASSERT_EQ(Open(c.maxScale).status, 0);
  // The snapshot is taken after Open, so what opening writes to memory does not count as a change.
  const MemoryGuard guard(pc(), host());
  Call(Slot::SetScale, c.factor);
  // The guard skips the driver's variables, so the two that a scale change would touch are checked
  // by hand.
  EXPECT_EQ(DrawVars().Scale, 1);
  EXPECT_EQ(DrawVars().ScaleTableFactor, 0xFFFF);
  guard.ExpectUnchangedOutside({});
}
INSTANTIATE_TEST_SUITE_P(Cases, SetScaleRefused,
                         ::testing::Values(RefusedScale{1, 2}, RefusedScale{2, 3},
                                           RefusedScale{4, 0}, RefusedScale{16, 17}));

TEST_F(StateEntries, PipelineMapsTheWindowCornersAtScaleTwo) {
  ASSERT_EQ(Open(2).status, 0);
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 100, 50, 2147, 1585);
  Call(Slot::SetOrigin, 0, 0);
  int32_t sx, sy;
  // Coordinates count from the window's left and top edges before the division: (101, 51) is 1
  // past each edge and 1 / 2 gives 0, while 2147 - 100 = 2047 gives 1023 and 1585 - 50 = 1535
  // gives 767.
  ASSERT_TRUE(ToScreen(101, 51, sx, sy));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
  ASSERT_TRUE(ToScreen(2147, 1585, sx, sy));
  EXPECT_EQ(sx, 1023);
  EXPECT_EQ(sy, 767);
  // The right and bottom edges belong to the window; one step beyond either is outside.
  EXPECT_TRUE(InsideClip(2147, 1585));
  EXPECT_FALSE(InsideClip(2148, 1585));
  EXPECT_FALSE(InsideClip(2147, 1586));
}

TEST_F(StateEntries, SaveAndRestoreColourScaleAndPosition) {
  ASSERT_EQ(Open(4).status, 0);
  Call(Slot::SetColor, 5);
  Call(Slot::SetScale, 4);
  Call(Slot::MoveTo, 11, 12);
  Call(Slot::SetClipWindow, 1, 2, 3, 4);
  Call(Slot::SetOrigin, 5, 6);
  Call(Slot::SaveState);
  // Each value set from here on differs from the saved one, so the checks cannot pass unless
  // RestoreState really puts it back.
  Call(Slot::SetColor, 2);
  Call(Slot::SetScale, 1);
  Call(Slot::MoveTo, 0, 0);
  Call(Slot::SetClipWindow, 0, 0, 0, 0);
  Call(Slot::SetOrigin, 0, 0);
  Call(Slot::RestoreState);
  EXPECT_EQ(Call(Slot::GetColor).ax & 0xFF, 5);
  EXPECT_EQ(DisplayVars().PlaneMask, 0x05);
  EXPECT_EQ(DrawVars().Scale, 4);
  EXPECT_EQ(DrawVars().ScaleTableFactor, 4);
  EXPECT_EQ(DrawVars().CurX, 11);
  EXPECT_EQ(DrawVars().CurY, 12);
  EXPECT_EQ(DrawVars().ClipLeft, 1);
  EXPECT_EQ(DrawVars().ClipBottom, 4);
  EXPECT_EQ(DrawVars().OriginX, 5);
  EXPECT_EQ(DrawVars().OriginY, 6);
}

TEST_F(StateEntries, RestoreWithoutSaveGivesTheInitialCopy) {
  Call(Slot::SetColor, 3);
  Call(Slot::MoveTo, 9, 9);
  Call(Slot::SetOrigin, 9, 9);
  Call(Slot::RestoreState);
  EXPECT_EQ(DrawVars().Color, 15);
  // The mask follows the restored colour, 15 giving 0x0F; the 0xFF of a fresh load does not come
  // back.
  EXPECT_EQ(DisplayVars().PlaneMask, 0x0F);
  EXPECT_EQ(DrawVars().Scale, 1);
  EXPECT_EQ(DrawVars().CurX, 0);
  EXPECT_EQ(DrawVars().OriginY, 0);
}

TEST_F(StateEntries, RestoreMapsTheSavedColourThroughTheMapInForce) {
  Call(Slot::SetColor, 4);
  Call(Slot::SaveState);
  // The mode changes between save and restore, so the saved 4 comes back as 15 and not as the
  // stored number.
  Call(Slot::SetXorMonoMode);
  Call(Slot::RestoreState);
  EXPECT_EQ(DrawVars().Color, 15);
}

}  // namespace
}  // namespace wd::test
