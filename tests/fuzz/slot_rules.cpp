#include "tests/fuzz/slot_rules.h"

#include <array>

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

constexpr std::array<SlotRule, host::kSlotCount> kRules = {{
    /* OpenGraphics      */ {kMayDraw | kMayWriteScaleTable | kMayCallDos | kMayCallBios,
                             2 * kScreenPass},
    /* CloseGraphics     */ {kMayCallDos | kMayCallBios, kNoAdapter},
    /* AllocBuffers      */ {kMayWriteScaleTable | kMayCallDos, kNoAdapter},
    /* FreeBuffers       */ {kMayCallDos, kNoAdapter},
    /* GetCaptureBuffer  */ {0, kNoAdapter},
    /* ShowBanner        */ {kDraw, 64 * 1024},
    /* GetScreenSize     */ {0, kNoAdapter},
    /* GetColor          */ {0, kNoAdapter},
    /* SetColor          */ {0, kNoAdapter},
    /* GetScale          */ {0, kNoAdapter},
    /* SetScale          */ {kMayWriteScaleTable, kNoAdapter},
    /* SetClipWindow     */ {0, kNoAdapter},
    /* SetOrigin         */ {0, kNoAdapter},
    /* ShowCursor        */ {kCursor, 4 * kLinePass},
    /* SetCursorStyle    */ {kCursor, 4 * kLinePass},
    /* SaveState         */ {0, kNoAdapter},
    /* RestoreState      */ {0, kNoAdapter},
    // A filled arc draws one clipped span per host row of its span table (4,096 rows).
    /* DrawArc           */ {kDrawScratch, 4096 * kLinePass},
    /* NopEntry18        */ {0, kNoAdapter},
    /* BusLine           */ {kDraw, 3 * kLinePass},
    /* BusLineRel        */ {kDraw, 3 * kLinePass},
    // A filled oval that is not round is a wide line (below).
    /* DrawOval          */ {kDrawScratch, kWideLineWork},
    /* DrawOvalRel       */ {kDrawScratch, kWideLineWork},
    /* DashedLine        */ {kDraw, kLinePass},
    /* DashedLineRel     */ {kDraw, kLinePass},
    // A grid of spacing 1 over the whole screen plots every pixel.
    /* DrawGrid          */ {kDraw, 2 * kScreenPass * 8},
    /* DrawGridOffset    */ {kDraw, 2 * kScreenPass * 8},
    // Up to 32,767 points.
    /* PlotPoints        */ {kDraw, 4 * 32768},
    /* Line              */ {kDraw, kLinePass},
    /* LineRel           */ {kDraw, kLinePass},
    /* MoveTo            */ {0, kNoAdapter},
    /* MoveRel           */ {0, kNoAdapter},
    // A bitmap covering the screen, one display byte more per row when shifted.
    /* DrawBitmapRel     */ {kDrawScratch, 4 * kScreenPass},
    /* TextCStr          */ {kDrawCString, 256 * 1024},
    /* TextCStrRel       */ {kDrawCString, 256 * 1024},
    // 255 stroke glyphs of a few dozen clipped strokes each.
    /* StrokeTextCStr    */ {kDrawCString, 255 * 40 * kLinePass},
    /* StrokeTextCStrRel */ {kDrawCString, 255 * 40 * kLinePass},
    /* Text              */ {kDraw, 256 * 1024},
    /* TextRel           */ {kDraw, 256 * 1024},
    /* StrokeText        */ {kDraw, 255 * 40 * kLinePass},
    /* StrokeTextRel     */ {kDraw, 255 * 40 * kLinePass},
    /* WideLine          */ {kDrawScratch, kWideLineWork},
    /* WideLineRel       */ {kDrawScratch, kWideLineWork},
    /* EraseBox          */ {kDraw, 2 * kScreenPass},
    /* FillBox           */ {kDraw, 2 * kScreenPass},
    /* InvertBox         */ {kDraw, 2 * kScreenPass},
    /* SetXorMonoMode    */ {0, kNoAdapter},
    /* SetOrMode         */ {0, kNoAdapter},
    /* SetXorMode        */ {0, kNoAdapter},
    // The store holds 32,536 bytes; each is one read and one write.
    /* SaveRegion        */ {kMayUseRegionStore, 2 * 32768 + 1024},
    /* RestoreRegion     */ {kDraw, 2 * 32768 + 1024},
    // 128 rows of 128 bytes, each read in four planes after a Read Map Select.
    /* CaptureRows       */ {kMayWriteCapture, 3 * 4 * 128 * 128 + 1024},
}};

}  // namespace

const SlotRule& RuleFor(int slot) { return kRules[static_cast<size_t>(slot)]; }

}  // namespace wd::fuzz
