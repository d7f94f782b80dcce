#include "tests/fuzz/slot_rules.h"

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
// Entries that do not touch the adapter at all; the margin is for a preset or two.
constexpr uint32_t kNoAdapter = 64;

constexpr uint16_t kDraw = kMayDraw;
constexpr uint16_t kDrawScratch = kMayDraw | kMayWriteCapture;
constexpr uint16_t kCursor = kMayDraw | kMayUseCursorArea;
constexpr uint16_t kDrawCString = kMayDraw | kMayWriteCStringBuffer;

// Keyed by slot, in slot order (checked below), so that no rule can drift to another slot.
struct KeyedRule {
  Slot slot;
  SlotRule rule;
};

constexpr KeyedRule kRules[] = {
    {Slot::OpenGraphics,
     {kMayDraw | kMayWriteScaleTable | kMayCallDos | kMayCallBios, 2 * kScreenPass}},
    {Slot::CloseGraphics, {kMayCallDos | kMayCallBios, kNoAdapter}},
    {Slot::AllocBuffers, {kMayWriteScaleTable | kMayCallDos, kNoAdapter}},
    {Slot::FreeBuffers, {kMayCallDos, kNoAdapter}},
    {Slot::GetCaptureBuffer, {0, kNoAdapter}},
    {Slot::ShowBanner, {kDraw, 64 * 1024}},
    {Slot::GetScreenSize, {0, kNoAdapter}},
    {Slot::GetColor, {0, kNoAdapter}},
    {Slot::SetColor, {0, kNoAdapter}},
    {Slot::GetScale, {0, kNoAdapter}},
    {Slot::SetScale, {kMayWriteScaleTable, kNoAdapter}},
    {Slot::SetClipWindow, {0, kNoAdapter}},
    {Slot::SetOrigin, {0, kNoAdapter}},
    {Slot::ShowCursor, {kCursor, 4 * kLinePass}},
    {Slot::SetCursorStyle, {kCursor, 4 * kLinePass}},
    {Slot::SaveState, {0, kNoAdapter}},
    {Slot::RestoreState, {0, kNoAdapter}},
    // A filled arc draws one clipped span per host row of its span table (4,096 rows).
    {Slot::DrawArc, {kDrawScratch, 4096 * kLinePass}},
    {Slot::NopEntry18, {0, kNoAdapter}},
    {Slot::BusLine, {kDraw, 3 * kLinePass}},
    {Slot::BusLineRel, {kDraw, 3 * kLinePass}},
    // A filled oval that is not round is a wide line (below).
    {Slot::DrawOval, {kDrawScratch, kWideLineWork}},
    {Slot::DrawOvalRel, {kDrawScratch, kWideLineWork}},
    {Slot::DashedLine, {kDraw, kLinePass}},
    {Slot::DashedLineRel, {kDraw, kLinePass}},
    // A grid of spacing 1 over the whole screen plots every pixel.
    {Slot::DrawGrid, {kDraw, 2 * kScreenPass * 8}},
    {Slot::DrawGridOffset, {kDraw, 2 * kScreenPass * 8}},
    // Up to 32,767 points.
    {Slot::PlotPoints, {kDraw, 4 * 32768}},
    {Slot::Line, {kDraw, kLinePass}},
    {Slot::LineRel, {kDraw, kLinePass}},
    {Slot::MoveTo, {0, kNoAdapter}},
    {Slot::MoveRel, {0, kNoAdapter}},
    // A bitmap covering the screen, one display byte more per row when shifted.
    {Slot::DrawBitmapRel, {kDrawScratch, 4 * kScreenPass}},
    {Slot::TextCStr, {kDrawCString, 256 * 1024}},
    {Slot::TextCStrRel, {kDrawCString, 256 * 1024}},
    // 255 stroke glyphs of a few dozen clipped strokes each.
    {Slot::StrokeTextCStr, {kDrawCString, 255 * 40 * kLinePass}},
    {Slot::StrokeTextCStrRel, {kDrawCString, 255 * 40 * kLinePass}},
    {Slot::Text, {kDraw, 256 * 1024}},
    {Slot::TextRel, {kDraw, 256 * 1024}},
    {Slot::StrokeText, {kDraw, 255 * 40 * kLinePass}},
    {Slot::StrokeTextRel, {kDraw, 255 * 40 * kLinePass}},
    {Slot::WideLine, {kDrawScratch, kWideLineWork}},
    {Slot::WideLineRel, {kDrawScratch, kWideLineWork}},
    {Slot::EraseBox, {kDraw, 2 * kScreenPass}},
    {Slot::FillBox, {kDraw, 2 * kScreenPass}},
    {Slot::InvertBox, {kDraw, 2 * kScreenPass}},
    {Slot::SetXorMonoMode, {0, kNoAdapter}},
    {Slot::SetOrMode, {0, kNoAdapter}},
    {Slot::SetXorMode, {0, kNoAdapter}},
    // The store holds 32,536 bytes; each is one read and one write.
    {Slot::SaveRegion, {kMayUseRegionStore, 2 * 32768 + 1024}},
    {Slot::RestoreRegion, {kDraw, 2 * 32768 + 1024}},
    // 128 rows of 128 bytes, each read in four planes after a Read Map Select.
    {Slot::CaptureRows, {kMayWriteCapture, 3 * 4 * 128 * 128 + 1024}},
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
