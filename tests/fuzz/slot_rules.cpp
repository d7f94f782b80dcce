#include "tests/fuzz/slot_rules.h"

#include <array>
#include <iterator>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"

namespace wd::fuzz {
namespace {

// One latched pass over the whole screen: a read and a write of each of its 98,304 bytes.
constexpr uint32_t kScreenPass = 2 * 98304;
// A clipped line: at most 1,024 pixels, each a read and a write, and a preset and bank change
// or two on the way.
constexpr uint32_t kLinePass = 8 * 1024;
// A wide line fills with one clipped line per unit of its pen width (a word: up to 65,535 of
// them for a width outside the host's range), besides its outline, its span fill of at most
// 4,096 rows and two filled circles of up to 131,000 spans; an oval is a wide line or a circle.
constexpr uint32_t kWideLineWork = 2 * 65536 * (2 * 1024 + 64);
// A point of PlotPoints: its pair of words read from the list (four window reads when the host
// put the list in the window), the pixel's read and write, and a change of half on the way.
constexpr uint32_t kPointWork = 16;
// Entries that do not touch the adapter at all; the margin is for a preset or two.
constexpr uint32_t kNoAdapter = 64;

constexpr uint16_t kDraw = kMayDraw;
constexpr uint16_t kCursor = kMayDraw | kMayUseCursorArea;
constexpr uint16_t kDrawCString = kMayDraw | kMayWriteCStringBuffer;

using D = DrawRule;
using C = CaptureUse;

// Field groups: a drawing entry moves the current position and the bank, one that only draws
// moves the bank alone.
constexpr uint32_t kDrawing = kFieldCurPos | kFieldBank;
constexpr uint32_t kBankOnly = kFieldBank;
constexpr uint32_t kBuffers = kFieldTableFactor | kFieldBlocks;

// Keyed by slot, in slot order (checked below), so that no rule can drift to another slot.
struct KeyedRule {
  Slot slot;
  SlotRule rule;
};

constexpr KeyedRule kRules[] = {
    {Slot::OpenGraphics,
     {kMayDraw | kMayWriteScaleTable | kMayCallDos | kMayCallBios, 2 * kScreenPass, D::kOpen,
      C::kNone, kBuffers | kFieldScale | kFieldRaster | kFieldGraphics | kFieldBank}},
    {Slot::CloseGraphics,
     {kMayCallDos | kMayCallBios, kNoAdapter, D::kNone, C::kNone, kBuffers | kFieldGraphics}},
    {Slot::AllocBuffers,
     {kMayWriteScaleTable | kMayCallDos, kNoAdapter, D::kNone, C::kNone, kBuffers | kFieldRaster}},
    {Slot::FreeBuffers, {kMayCallDos, kNoAdapter, D::kNone, C::kNone, kBuffers}},
    {Slot::GetCaptureBuffer, {0, kNoAdapter, D::kNone, C::kNone, 0}},
    {Slot::ShowBanner, {kDraw, 64 * 1024, D::kBanner, C::kNone, kBankOnly}},
    {Slot::GetScreenSize, {0, kNoAdapter, D::kNone, C::kNone, 0}},
    {Slot::GetColor, {0, kNoAdapter, D::kNone, C::kNone, 0}},
    {Slot::SetColor, {0, kNoAdapter, D::kNone, C::kNone, kFieldColor}},
    {Slot::GetScale, {0, kNoAdapter, D::kNone, C::kNone, 0}},
    {Slot::SetScale,
     {kMayWriteScaleTable, kNoAdapter, D::kNone, C::kNone, kFieldScale | kFieldTableFactor}},
    {Slot::SetClipWindow, {0, kNoAdapter, D::kNone, C::kNone, kFieldClip}},
    {Slot::SetOrigin, {0, kNoAdapter, D::kNone, C::kNone, kFieldOrigin}},
    {Slot::ShowCursor,
     {kCursor, 4 * kLinePass, D::kCursor, C::kNone,
      kFieldCursorPos | kFieldCursorShown | kFieldArrow | kFieldBank}},
    {Slot::SetCursorStyle,
     {kCursor, 4 * kLinePass, D::kCursor, C::kNone,
      kFieldCursorShown | kFieldCursorStyle | kFieldBank}},
    {Slot::SaveState, {0, kNoAdapter, D::kNone, C::kNone, kFieldSaved}},
    {Slot::RestoreState,
     {0, kNoAdapter, D::kNone, C::kNone,
      kFieldColor | kFieldScale | kFieldCurPos | kFieldClip | kFieldOrigin}},
    // A filled arc draws one clipped span per host row of its span table (4,096 rows).
    {Slot::DrawArc, {kDraw, 4096 * kLinePass, D::kClipped, C::kSpanTable, kDrawing}},
    {Slot::NopEntry18, {0, kNoAdapter, D::kNone, C::kNone, 0}},
    {Slot::BusLine, {kDraw, 3 * kLinePass, D::kClipped, C::kNone, kDrawing}},
    {Slot::BusLineRel, {kDraw, 3 * kLinePass, D::kClipped, C::kNone, kDrawing}},
    // A filled oval that is not round is a horizontal or vertical wide line (below), filled as
    // a box: no span table.
    {Slot::DrawOval, {kDraw, kWideLineWork, D::kClipped, C::kNone, kDrawing}},
    {Slot::DrawOvalRel, {kDraw, kWideLineWork, D::kClipped, C::kNone, kDrawing}},
    {Slot::DashedLine, {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing}},
    {Slot::DashedLineRel, {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing}},
    // A grid of spacing 1 over the whole screen plots every pixel.
    {Slot::DrawGrid, {kDraw, 2 * kScreenPass * 8, D::kClipped, C::kNone, kDrawing}},
    {Slot::DrawGridOffset, {kDraw, 2 * kScreenPass * 8, D::kClipped, C::kNone, kDrawing}},
    // Up to 32,767 points.
    {Slot::PlotPoints, {kDraw, kPointWork * 32768, D::kClipped, C::kNone, kDrawing}},
    {Slot::Line, {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing}},
    {Slot::LineRel, {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing}},
    {Slot::MoveTo, {0, kNoAdapter, D::kNone, C::kNone, kFieldCurPos}},
    {Slot::MoveRel, {0, kNoAdapter, D::kNone, C::kNone, kFieldCurPos}},
    // A bitmap covering the screen, one display byte more per row when shifted.
    {Slot::DrawBitmapRel, {kDraw, 4 * kScreenPass, D::kClipped, C::kOrient, kDrawing}},
    {Slot::TextCStr, {kDrawCString, 256 * 1024, D::kText, C::kNone, kDrawing}},
    {Slot::TextCStrRel, {kDrawCString, 256 * 1024, D::kText, C::kNone, kDrawing}},
    // 255 stroke glyphs of a few dozen clipped strokes each; at size 1 the bitmap font.
    {Slot::StrokeTextCStr,
     {kDrawCString, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet}},
    {Slot::StrokeTextCStrRel,
     {kDrawCString, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet}},
    {Slot::Text, {kDraw, 256 * 1024, D::kText, C::kNone, kDrawing}},
    {Slot::TextRel, {kDraw, 256 * 1024, D::kText, C::kNone, kDrawing}},
    {Slot::StrokeText,
     {kDraw, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet}},
    {Slot::StrokeTextRel,
     {kDraw, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet}},
    {Slot::WideLine, {kDraw, kWideLineWork, D::kClipped, C::kWideFill, kDrawing}},
    {Slot::WideLineRel, {kDraw, kWideLineWork, D::kClipped, C::kWideFill, kDrawing}},
    {Slot::EraseBox, {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly}},
    {Slot::FillBox, {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly}},
    {Slot::InvertBox, {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly}},
    {Slot::SetXorMonoMode, {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster | kFieldColor}},
    {Slot::SetOrMode, {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster}},
    {Slot::SetXorMode, {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster}},
    // The store holds 32,536 bytes; each is one read and one write, and on a board with one bank
    // a byte of a row above 512 takes two bank writes besides.
    {Slot::SaveRegion,
     {kMayUseRegionStore, 4 * 32768 + 1024, D::kNone, C::kNone, kFieldRegion | kFieldBank}},
    {Slot::RestoreRegion,
     {kDraw, 4 * 32768 + 1024, D::kRegion, C::kNone, kFieldRegion | kFieldBank}},
    // 128 rows of 128 bytes, each read in four planes after a Read Map Select.
    {Slot::CaptureRows, {0, 3 * 4 * 128 * 128 + 1024, D::kNone, C::kRows, kBankOnly}},
};

constexpr bool RulesInSlotOrder() {
  if (std::size(kRules) != host::kSlotCount) return false;
  for (int k = 0; k < host::kSlotCount; ++k)
    if (static_cast<int>(kRules[k].slot) != k) return false;
  return true;
}
static_assert(RulesInSlotOrder(), "one rule for each slot, in slot order");

}  // namespace

const SlotRule& RuleFor(int slot) { return kRules[static_cast<size_t>(slot)].rule; }

}  // namespace wd::fuzz
