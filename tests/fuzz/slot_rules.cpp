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
constexpr uint16_t kCursor = kMayDraw | kMayUseCursorArea;
constexpr uint16_t kDrawCString = kMayDraw | kMayWriteCStringBuffer;

using D = DrawRule;
using C = CaptureUse;

// Field groups: a drawing entry moves the current position and the bank, one that only draws
// moves the bank alone.
constexpr uint32_t kDrawing = kFieldCurPos | kFieldBank;
constexpr uint32_t kBankOnly = kFieldBank;
constexpr uint32_t kBuffers = kFieldTableFactor | kFieldBlocks;

constexpr std::array<SlotRule, host::kSlotCount> kRules = {{
    /* OpenGraphics      */ {kMayDraw | kMayWriteScaleTable | kMayCallDos | kMayCallBios,
                             2 * kScreenPass, D::kOpen, C::kNone,
                             kBuffers | kFieldScale | kFieldRaster | kFieldGraphics | kFieldBank},
    /* CloseGraphics     */
    {kMayCallDos | kMayCallBios, kNoAdapter, D::kNone, C::kNone, kBuffers | kFieldGraphics},
    /* AllocBuffers      */
    {kMayWriteScaleTable | kMayCallDos, kNoAdapter, D::kNone, C::kNone, kBuffers | kFieldRaster},
    /* FreeBuffers       */ {kMayCallDos, kNoAdapter, D::kNone, C::kNone, kBuffers},
    /* GetCaptureBuffer  */ {0, kNoAdapter, D::kNone, C::kNone, 0},
    /* ShowBanner        */ {kDraw, 64 * 1024, D::kBanner, C::kNone, kBankOnly},
    /* GetScreenSize     */ {0, kNoAdapter, D::kNone, C::kNone, 0},
    /* GetColor          */ {0, kNoAdapter, D::kNone, C::kNone, 0},
    /* SetColor          */ {0, kNoAdapter, D::kNone, C::kNone, kFieldColor},
    /* GetScale          */ {0, kNoAdapter, D::kNone, C::kNone, 0},
    /* SetScale          */
    {kMayWriteScaleTable, kNoAdapter, D::kNone, C::kNone, kFieldScale | kFieldTableFactor},
    /* SetClipWindow     */ {0, kNoAdapter, D::kNone, C::kNone, kFieldClip},
    /* SetOrigin         */ {0, kNoAdapter, D::kNone, C::kNone, kFieldOrigin},
    /* ShowCursor        */
    {kCursor, 4 * kLinePass, D::kCursor, C::kNone,
     kFieldCursorPos | kFieldCursorShown | kFieldArrow | kFieldBank},
    /* SetCursorStyle    */
    {kCursor, 4 * kLinePass, D::kCursor, C::kNone,
     kFieldCursorShown | kFieldCursorStyle | kFieldBank},
    /* SaveState         */ {0, kNoAdapter, D::kNone, C::kNone, kFieldSaved},
    /* RestoreState      */
    {0, kNoAdapter, D::kNone, C::kNone,
     kFieldColor | kFieldScale | kFieldCurPos | kFieldClip | kFieldOrigin},
    // A filled arc draws one clipped span per host row of its span table (4,096 rows).
    /* DrawArc           */ {kDraw, 4096 * kLinePass, D::kClipped, C::kSpanTable, kDrawing},
    /* NopEntry18        */ {0, kNoAdapter, D::kNone, C::kNone, 0},
    /* BusLine           */ {kDraw, 3 * kLinePass, D::kClipped, C::kNone, kDrawing},
    /* BusLineRel        */ {kDraw, 3 * kLinePass, D::kClipped, C::kNone, kDrawing},
    // A filled oval that is not round is a horizontal or vertical wide line (below), filled as
    // a box: no span table.
    /* DrawOval          */ {kDraw, kWideLineWork, D::kClipped, C::kNone, kDrawing},
    /* DrawOvalRel       */ {kDraw, kWideLineWork, D::kClipped, C::kNone, kDrawing},
    /* DashedLine        */ {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing},
    /* DashedLineRel     */ {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing},
    // A grid of spacing 1 over the whole screen plots every pixel.
    /* DrawGrid          */ {kDraw, 2 * kScreenPass * 8, D::kClipped, C::kNone, kDrawing},
    /* DrawGridOffset    */ {kDraw, 2 * kScreenPass * 8, D::kClipped, C::kNone, kDrawing},
    // Up to 32,767 points.
    /* PlotPoints        */ {kDraw, 4 * 32768, D::kClipped, C::kNone, kDrawing},
    /* Line              */ {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing},
    /* LineRel           */ {kDraw, kLinePass, D::kClipped, C::kNone, kDrawing},
    /* MoveTo            */ {0, kNoAdapter, D::kNone, C::kNone, kFieldCurPos},
    /* MoveRel           */ {0, kNoAdapter, D::kNone, C::kNone, kFieldCurPos},
    // A bitmap covering the screen, one display byte more per row when shifted.
    /* DrawBitmapRel     */ {kDraw, 4 * kScreenPass, D::kClipped, C::kOrient, kDrawing},
    /* TextCStr          */ {kDrawCString, 256 * 1024, D::kText, C::kNone, kDrawing},
    /* TextCStrRel       */ {kDrawCString, 256 * 1024, D::kText, C::kNone, kDrawing},
    // 255 stroke glyphs of a few dozen clipped strokes each; at size 1 the bitmap font.
    /* StrokeTextCStr    */
    {kDrawCString, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet},
    /* StrokeTextCStrRel */
    {kDrawCString, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet},
    /* Text              */ {kDraw, 256 * 1024, D::kText, C::kNone, kDrawing},
    /* TextRel           */ {kDraw, 256 * 1024, D::kText, C::kNone, kDrawing},
    /* StrokeText        */
    {kDraw, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet},
    /* StrokeTextRel     */
    {kDraw, 255 * 40 * kLinePass, D::kText, C::kNone, kDrawing | kFieldSymbolSet},
    /* WideLine          */ {kDraw, kWideLineWork, D::kClipped, C::kWideFill, kDrawing},
    /* WideLineRel       */ {kDraw, kWideLineWork, D::kClipped, C::kWideFill, kDrawing},
    /* EraseBox          */ {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly},
    /* FillBox           */ {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly},
    /* InvertBox         */ {kDraw, 2 * kScreenPass, D::kClipped, C::kNone, kBankOnly},
    /* SetXorMonoMode    */ {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster | kFieldColor},
    /* SetOrMode         */ {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster},
    /* SetXorMode        */ {0, kNoAdapter, D::kNone, C::kNone, kFieldRaster},
    // The store holds 32,536 bytes; each is one read and one write.
    /* SaveRegion        */
    {kMayUseRegionStore, 2 * 32768 + 1024, D::kNone, C::kNone, kFieldRegion | kFieldBank},
    /* RestoreRegion     */
    {kDraw, 2 * 32768 + 1024, D::kRegion, C::kNone, kFieldRegion | kFieldBank},
    // 128 rows of 128 bytes, each read in four planes after a Read Map Select.
    /* CaptureRows       */ {0, 3 * 4 * 128 * 128 + 1024, D::kNone, C::kRows, kBankOnly},
}};

}  // namespace

const SlotRule& RuleFor(int slot) { return kRules[static_cast<size_t>(slot)]; }

}  // namespace wd::fuzz
