/*
 * Tells a script's writer when a call will draw nothing, or something other than it says, though
 * the script itself is well formed. Before a call runs, its argument words and the driver's
 * present state are held against the driver's own limits; after it, the status byte and the
 * buffers actually held are looked at. Each check yields a Finding, and whatever is found goes
 * through Tell, which prints the first of its kind for an entry and only counts the repeats. A few
 * members carry what earlier calls did, such as whether graphics were closed or a clip window was
 * set, so the calls must come in script order, before and after in pairs. Finish then tells how
 * many repeats were held back.
 */
#include "tools/help/warnings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bitmap/orient.h"
#include "cursor/arrow_place.h"
#include "cursor/region_fit.h"
#include "display/buffers.h"
#include "display/screen.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "driver/entry_table.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "host/entry_catalog.h"
#include "lines/wide_line_kind.h"
#include "shapes/arc_half.h"

namespace wd::tools {
namespace {

constexpr uint8_t kDosMcbDestroyed = 7;  // DOS's error for a damaged memory chain

// How an entry meets the screen: not at all, through the clip window and origin, or in screen
// pixels of its own (the banner's fixed place, region save and capture).
enum class Drawing : uint8_t { None, Clipped, Fixed };

// Decides which general checks BeforeCall makes: None skips both, Fixed is checked for closed
// graphics only, Clipped for the clip window as well. An entry not listed falls to None, so a new
// drawing entry gets no such warning until it is added here.
Drawing DrawingOf(Slot s) {
  switch (s) {
    case Slot::DrawArc:
    case Slot::BusLine:
    case Slot::BusLineRel:
    case Slot::DrawOval:
    case Slot::DrawOvalRel:
    case Slot::DashedLine:
    case Slot::DashedLineRel:
    case Slot::DrawGrid:
    case Slot::DrawGridOffset:
    case Slot::PlotPoints:
    case Slot::Line:
    case Slot::LineRel:
    case Slot::DrawBitmapRel:
    case Slot::TextCStr:
    case Slot::TextCStrRel:
    case Slot::StrokeTextCStr:
    case Slot::StrokeTextCStrRel:
    case Slot::Text:
    case Slot::TextRel:
    case Slot::StrokeText:
    case Slot::StrokeTextRel:
    case Slot::WideLine:
    case Slot::WideLineRel:
    case Slot::EraseBox:
    case Slot::FillBox:
    case Slot::InvertBox:
    case Slot::ShowCursor:
      return Drawing::Clipped;
    case Slot::ShowBanner:
    case Slot::SaveRegion:
    case Slot::RestoreRegion:
    case Slot::CaptureRows:
      return Drawing::Fixed;
    default:
      return Drawing::None;
  }
}

// Script words arrive unsigned, so -1 is held as 65535; this gives the negative value back.
// Coordinates, radii and widths need it, while counts and scale factors are compared unsigned.
int16_t Signed(uint16_t w) { return static_cast<int16_t>(w); }

std::string Num(int32_t v) { return std::to_string(v); }

// The call as written in the script, for messages: `SetColor 16`.
std::string Written(const Step& step) { return std::string(step.text); }

// The words of each declared argument (a far pointer is two words; its offset is given).
struct Args {
  // Indexed by declared argument, not by word. For DrawBitmapRel, whose first argument is a far
  // pointer, words 0 and 1 both go to argument 0 and word 2 becomes a[1]. An argument whose words
  // are missing reads as 0.
  std::array<uint16_t, 8> value{};
  explicit Args(const host::EntryInfo& info, std::span<const uint16_t> words) {
    size_t w = 0;
    for (int i = 0; i < info.argCount && w < words.size(); ++i) {
      if (host::IsFarPointer(info.args[i])) {
        value[i] = w + 1 < words.size() ? words[w + 1] : 0;
        w += 2;
      } else {
        value[i] = words[w++];
      }
    }
  }
  uint16_t operator[](int i) const { return value[i]; }
};

// Why a call draws nothing or not what it says: `reason` names it (a static string, for
// telling a repeat of one entry's reason from another reason), `text` says it.
struct Finding {
  std::string_view reason;
  std::string text;
  // An empty reason means nothing was found, so `return {}` is the all-clear throughout the checks
  // below.
  bool Found() const { return !reason.empty(); }
};

// The screen rectangle the clip window maps to, by the coordinate pipeline.
struct ScreenBox {
  // All four edges are inclusive, so a box with left equal to right is one column wide.
  int32_t left, top, right, bottom;
};
// The window's top left corner lands on the origin, and its extent is divided by the scale. With
// clip x 0 to 1023, OriginX 100 and Scale 2 the width is 1023 / 2 = 511, so the box runs from x
// 100 to 611. A Scale of 0 counts as 1, which keeps the division defined, and the 32-bit sums keep
// a far-off box from wrapping back onto the screen.
ScreenBox WindowOnScreen() {
  const int32_t scale = DrawVars().Scale == 0 ? 1 : DrawVars().Scale;
  const int32_t w = (int32_t{DrawVars().ClipRight} - DrawVars().ClipLeft) / scale;
  const int32_t h = (int32_t{DrawVars().ClipBottom} - DrawVars().ClipTop) / scale;
  return {DrawVars().OriginX, DrawVars().OriginY, DrawVars().OriginX + w, DrawVars().OriginY + h};
}

// Why the clip window shows nothing or only part of what is drawn, or nothing.
Finding ClipProblem(bool clipSet) {
  const DrawState& s = DrawVars();
  // Only a window the script never set is told this way. A script that asks for 0 0 0 0 itself
  // gets a one-point window and no such warning.
  if (!clipSet && s.ClipLeft == 0 && s.ClipTop == 0 && s.ClipRight == 0 && s.ClipBottom == 0)
    return {"clip-initial",
            "the clip window as it starts, 0 0 0 0, which holds host point (0, 0) alone: call "
            "SetClipWindow (and SetOrigin) first"};
  // The words are made only for a window that is wrong: this runs before every drawing call.
  const auto window = [&s] {
    return Num(s.ClipLeft) + " " + Num(s.ClipTop) + " " + Num(s.ClipRight) + " " +
           Num(s.ClipBottom);
  };
  // Must come before the mapping to the screen, which would turn a reversed window into a box with
  // negative extent. Equal edges are not empty, since both belong to the window.
  if (s.ClipLeft > s.ClipRight || s.ClipTop > s.ClipBottom)
    return {"clip-empty", "an empty clip window, " + window() + " (" +
                              (s.ClipLeft > s.ClipRight ? "left past right" : "top below bottom") +
                              "): nothing can show"};
  const ScreenBox b = WindowOnScreen();
  const auto where = [&b] {
    return "screen x " + Num(b.left) + "-" + Num(b.right) + ", y " + Num(b.top) + "-" +
           Num(b.bottom);
  };
  // Tested before the partial case, because a box wholly off the screen would pass that test too
  // and be told as only partly lost.
  if (b.right < 0 || b.left > kMaxX || b.bottom < 0 || b.top > kMaxY)
    return {"clip-off", "a clip window that lands off the screen (" + window() + " at " + where() +
                            "): nothing can show"};
  // For example, a window 0 0 1023 767 at Scale 1 with OriginX 600 covers screen x 600 to 1623, so
  // its columns past 1023 are lost.
  if (b.left < 0 || b.right > kMaxX || b.top < 0 || b.bottom > kMaxY)
    return {"clip-partly", "a clip window that lands partly off the screen (" + window() + " at " +
                               where() + "): what lies off it is not drawn"};
  return {};
}

bool HaveCaptureBuffer() { return DisplayVars().CaptureBufferSeg != 0; }

// Whether SetScale(factor) would be refused, and why.
Finding ScaleRefusal(uint16_t factor) {
  // These two factors leave before the table is looked at, so a return to Scale 1 is never
  // reported, whether or not a table is held.
  if (factor == 1 || factor == DrawVars().ScaleTableFactor) return {};
  // Read before the call runs, so this is the scale that remains in force after the refusal.
  const std::string stays = ": Scale stays " + Num(DrawVars().Scale);
  if (factor == 0) return {"scale-zero", "is refused: a Scale of 0 is refused" + stays};
  // Comes before the size test, so that a missing table is told as missing and not as too small.
  if (DrawVars().ScaleTableSeg == 0)
    return {"scale-no-table",
            "is refused: no scale table is held (OpenGraphics or AllocBuffers allocates one for "
            "a maxScale other than 1)" +
                stays};
  if (!ScaleTableHolds(factor, DrawVars().ScaleTableParagraphs))
    return {"scale-small-table",
            "is refused: the scale table was sized for a smaller factor (give OpenGraphics a "
            "maxScale of " +
                Num(factor) + ", or 0 for every factor)" + stays};
  return {};
}

// Why the arrow cursor is not drawn at host (x, y), or nothing.
Finding ArrowRefusal(int16_t x, int16_t y) {
  // PlaceArrow decides whether the arrow fits and gives the screen place the messages quote; here
  // its verdict is only put into words.
  const ArrowPlace p = PlaceArrow(x, y);
  switch (p.fit) {
    case ArrowFit::kFits:
      return {};
    case ArrowFit::kLeftOrAbove:
      return {"arrow-outside", "draws no arrow: its tip lies left of or above the clip window"};
    case ArrowFit::kPastScaleTable:
      return {"arrow-scale", "draws no arrow: its place lies past the scale table"};
    case ArrowFit::kColumnsOff:
      return {"arrow-columns", "draws no arrow: its " + Num(kArrowLastColumn + 1) +
                                   " columns at screen x " + Num(p.sx) + " leave the screen"};
    case ArrowFit::kRowsOff:
      return {"arrow-rows",
              "draws no arrow: its tip at screen y " + Num(p.sy) + " is not above the last row"};
  }
  return {};
}

// A byte of bitmap-font text that draws nothing although it looks meant to: 80h to 9Fh, bit 7
// over a code that has no glyph (the escape \x80 written before a name, as if it marked it).
Finding UnmarkedControl(const Call& call, const host::EntryInfo& info) {
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& arg = call.args[i];
    // Bytes given as bytes(..) or words(..) are passed over; only text typed in quotes is looked
    // at.
    if (arg.form != ArgForm::Text) continue;
    // A counted string's length byte comes first; a C string's zero last.
    std::span<const uint8_t> text = arg.memory;
    // The length byte has to be skipped, or a string of 130 characters, whose length byte is 82h,
    // would be reported for its length. The zero that ends a C string is below 80h and needs no
    // such step.
    if (info.args[i] == host::ArgKind::CountedString && !text.empty()) text = text.subspan(1);
    for (const uint8_t b : text) {
      // Barred text written with \~ stays clear of this range: the lowest printable code, 20h,
      // becomes A0h with bit 7 set, and R, 52h, becomes D2h. Only the first byte found is
      // reported.
      if (b < 0x80 || b > 0x9F) continue;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", b);
      return {"text-80-9F",
              std::string("draws nothing for byte ") + hex +
                  ": a byte from 80h to 9Fh has no glyph (bit 7 bars the character it is "
                  "set on, and codes below 20h have none); to bar characters, write them "
                  "between \\~ and \\~, as \"\\~RESET\\~\""};
    }
  }
  return {};
}

// A turned bitmap is read as stored, lastColumn + 1 by lastRow + 1 pixels, only when the driver
// can turn it: the check of the script cannot know that, so a list shorter than the stored
// bitmap is told here, before the driver reads past it.
Finding ShortStoredBitmap(const Call& call, const Args& a) {
  const Arg& bitmap = call.args[0];
  // Only a list in the script has a length to compare with; for any other form of the pointer
  // nothing is reported.
  if (bitmap.form != ArgForm::Bytes && bitmap.form != ArgForm::Words) return {};
  // Orientation 0 asks for the size as stored, before any turn. Arguments 5 and 6 are the last
  // column and last row, counted from 0, so the message adds 1 to each: a last column of 15 is
  // told as 16 pixels.
  const TurnedSize stored = TurnedSizeOf(a[5], a[6], 0);
  const uint32_t reads = uint32_t{stored.rows} * stored.rowBytes;
  if (bitmap.memory.size() >= reads) return {};
  const auto bytes = [](size_t n) {
    return Num(static_cast<int32_t>(n)) + (n == 1 ? " byte" : " bytes");
  };
  return {"bitmap-short", "reads past its bitmap: turned, the stored bitmap of " + Num(a[5] + 1) +
                              " x " + Num(a[6] + 1) + " pixels is " + Num(stored.rows) +
                              " rows of " + bytes(stored.rowBytes) + " (" + bytes(reads) +
                              "), and the list holds " + bytes(bitmap.memory.size())};
}

// What the driver refuses of this call's arguments, or nothing.
Finding Refusal(Slot slot, const Args& a, const Call& call, const host::EntryInfo& info) {
  // Reads the driver's state as it stands before the call. Within a case the tests run in order
  // and the first that applies is the one told, so a later test may count on the earlier ones
  // having passed.
  switch (slot) {
    case Slot::SetColor:
      // Only the low byte counts: 16 is 10h and is ignored, while 259 is 103h, whose low byte 3 is
      // a valid colour.
      if ((a[0] & 0xFF) > 15)
        return {"colour-range",
                "is ignored: a colour is 0 to 15 in the low byte; the colour stays " +
                    Num(DrawVars().Color)};
      return {};
    case Slot::SetScale:
      return ScaleRefusal(a[0]);
    case Slot::SaveRegion: {
      if (DrawVars().GraphicsOpen == 0) return {};  // told as a closed-graphics warning
      RegionExtent extent;
      // FitRegion also fills `extent`, which is read only for the store's size message.
      switch (FitRegion(Signed(a[0]), Signed(a[1]), Signed(a[2]), Signed(a[3]), extent)) {
        case RegionFit::kFits:
          return {};
        case RegionFit::kOffScreen:
          return {"region-off", "saves nothing: the corners are screen pixels, 0 0 to " +
                                    Num(kMaxX) + " " + Num(kMaxY)};
        case RegionFit::kReversed:
          return {"region-reversed", "saves nothing: the corners are reversed"};
        case RegionFit::kTooLarge:
          return {"region-large", "saves nothing: " + Num(extent.width) + " bytes a row times " +
                                      Num(extent.rows) + " rows is more than the " +
                                      Num(kRegionStoreBytes) + " the store holds"};
      }
      return {};
    }
    case Slot::RestoreRegion:
      if (DrawVars().GraphicsOpen != 0 && DrawVars().RegionSaved == 0)
        return {"region-none", "restores nothing: no region is saved"};
      return {};
    case Slot::CaptureRows:
      if (!HaveCaptureBuffer())
        return {"capture-no-buffer", "captures nothing: no capture buffer is held"};
      if (a[1] == 0) return {"capture-no-rows", "captures nothing: rowCount is 0"};
      // The row is compared unsigned, so a firstRow of -1 arrives as 65535 and is told as past the
      // last row.
      if (a[0] > kMaxY)
        return {"capture-past", "captures nothing: firstRow is past row " + Num(kMaxY)};
      // Unlike the cases above, this call still does part of its work, so it is tested last and
      // worded as a cut.
      if (a[1] > kCaptureMaxRows)
        return {"capture-cut", "captures " + Num(kCaptureMaxRows) + " rows, not " + Num(a[1]) +
                                   ": the buffer holds " + Num(kCaptureMaxRows)};
      return {};
    case Slot::DrawBitmapRel: {
      const uint8_t orientation = static_cast<uint8_t>(a[7]);
      if (orientation > kLastOrientation)
        return {"bitmap-orientation", "draws nothing: orientation " + Num(orientation) +
                                          " is not 0 to " + Num(kLastOrientation)};
      if (orientation == 0) return {};
      // Once the driver can turn the bitmap, the only trouble left to look for is a list too short
      // for it. Otherwise the lines below find out which condition failed: first the buffer, then
      // the shape, and what remains is the size.
      if (CanOrient(a[5], a[6], orientation, a[1], a[2])) return ShortStoredBitmap(call, a);
      if (!HaveCaptureBuffer())
        return {"bitmap-no-buffer", "draws nothing: turning a bitmap needs the capture buffer"};
      const TurnedSize turned = TurnedSizeOf(a[5], a[6], orientation);
      if (a[1] != turned.rows || a[2] != turned.rowBytes)
        return {"bitmap-shape", "draws nothing: turned by orientation " + Num(orientation) +
                                    ", a bitmap of " + Num(a[5] + 1) + " x " + Num(a[6] + 1) +
                                    " pixels is " + Num(turned.rows) + " rows of " +
                                    Num(turned.rowBytes) +
                                    " bytes, and rows and rowBytes must say so"};
      return {"bitmap-large",
              "draws nothing: the bitmap is too large to turn in the capture buffer"};
    }
    case Slot::DrawArc: {
      const int16_t r = Signed(a[6]), w = Signed(a[7]);
      // The sum is kept in a signed word: radius 32000 and width 1000 give 32999, which wraps to
      // -32537. A result of 0 or less therefore means either overflow, when the width is positive,
      // or a width so negative that no ring is left, as radius 10 and width -20 give -11.
      const int16_t ro = ArcOuterRadius(r, w);
      if (r <= 0) return {"arc-radius", "draws nothing: the radius must be 1 or more"};
      // The ring's outer radius, the radius and the width less one, is a word too.
      if (ro <= 0 && w > 0)
        return {"arc-width", "draws nothing: the radius plus the width, " + Num(r) + " + " +
                                 Num(w) + ", is past 32767"};
      if (ro <= 0)
        return {"arc-width", "draws nothing: the negative width " + Num(w) +
                                 " leaves no ring of the radius " + Num(r)};
      // An arc wholly outside the window is merely clipped away.
      const int16_t cx = Signed(a[0]), cy = Signed(a[1]);
      if (ArcMissesWindow(cx, cy, ro)) return {};
      // The rays are passed as offsets from the centre. The cast to 16 bits brings back the sign
      // the unsigned words lost: with the centre at x -5, held as 65531, and a ray through x 10,
      // the difference -65521 becomes 15.
      const ArcHalf half =
          ChooseArcHalf(static_cast<int16_t>(a[2] - a[0]), static_cast<int16_t>(a[3] - a[1]),
                        static_cast<int16_t>(a[4] - a[0]), static_cast<int16_t>(a[5] - a[1]));
      if (half == ArcHalf::kNone)
        return {"arc-sides",
                "draws nothing: its two rays lie on both sides of the vertical through the "
                "centre; an arc keeps to one half, so draw each half with a call of its own"};
      if (!HaveCaptureBuffer())
        return {"arc-no-buffer", "draws nothing: an arc needs the capture buffer"};
      return {};
    }
    case Slot::WideLine:
    case Slot::WideLineRel: {
      const bool rel = slot == Slot::WideLineRel;
      // The relative form gives the offsets themselves, the other form two points to subtract.
      // Those two extra words also move the mode from argument 3 to argument 5.
      const int16_t dx = rel ? Signed(a[0]) : static_cast<int16_t>(a[2] - a[0]);
      const int16_t dy = rel ? Signed(a[1]) : static_cast<int16_t>(a[3] - a[1]);
      const uint8_t mode = static_cast<uint8_t>(a[rel ? 3 : 5]);
      const bool slanted = WideLineKindOf(dx, dy) == WideLineKind::kSlanted;
      // A line that is not slanted, or one asked for as an outline, does without the capture
      // buffer, so neither is reported.
      if (mode != kWideLineOutline && slanted && !HaveCaptureBuffer())
        return {"wide-outline",
                "is drawn as its outline: filling a slanted line needs the capture buffer"};
      return {};
    }
    case Slot::DrawGrid:
    case Slot::DrawGridOffset:
      if (a[0] == 0) return {"grid-spacing", "draws nothing: the spacing must be 1 or more"};
      return {};
    case Slot::Text:
    case Slot::TextRel:
    case Slot::TextCStr:
    case Slot::TextCStrRel: {
      // The scale comes first because at any Scale but 1 the text is lost whatever its length or
      // bytes are.
      if (DrawVars().Scale != 1)
        return {"text-scale",
                "draws nothing: bitmap-font text draws only at Scale 1, and Scale is " +
                    Num(DrawVars().Scale)};
      const bool cstr = slot == Slot::TextCStr || slot == Slot::TextCStrRel;
      // Only a negative maxLen draws nothing; 0 still allows one character, as the limit is maxLen
      // + 1.
      if (cstr && Signed(a[0]) < 0) return {"text-maxlen", "draws nothing: maxLen is negative"};
      return UnmarkedControl(call, info);
    }
    case Slot::StrokeText:
    case Slot::StrokeTextRel:
    case Slot::StrokeTextCStr:
    case Slot::StrokeTextCStrRel: {
      const bool cstr = slot == Slot::StrokeTextCStr || slot == Slot::StrokeTextCStrRel;
      // The C string form has one argument more before its size.
      if (a[cstr ? 4 : 3] == 0) return {"stroke-size", "draws nothing: the size is 0"};
      return {};
    }
    case Slot::DrawOval:
    case Slot::DrawOvalRel:
      if (a[2] == 0 || a[3] == 0) return {"oval-radius", "draws nothing: a radius is 0"};
      return {};
    case Slot::ShowCursor:
      // Leaves out what is not an arrow being shown: a call that hides the cursor, a cursor of
      // another style, and closed graphics, which BeforeCall tells by itself.
      if (a[0] == 0 || DrawVars().CursorStyle != 0 || DrawVars().GraphicsOpen == 0) return {};
      return ArrowRefusal(Signed(a[1]), Signed(a[2]));
    default:
      return {};
  }
}

// The order settles which cause is named. A missing mode comes first, and a failed scale table
// goes before the DOS codes, because the same code can come from the table's allocation or from
// the capture buffer's; only `tableFailed` tells the two apart.
Finding StatusMeaning(uint8_t status, bool tableFailed) {
  if (status == kStatusNoGraphicsMode)
    return {"status-no-mode",
            "the BIOS has no mode 5Dh: the mode it had is put back, and nothing the script draws "
            "shows"};
  if (tableFailed)
    return {"status-table", "DOS had no room for the scale table; nothing else was done"};
  if (status == kDosMcbDestroyed)
    return {"status-chain", "DOS's memory chain is damaged: no capture buffer"};
  return {"status-buffer",
          "DOS had no room for the 16 KB capture buffer (DOS error " + Num(status) + ")"};
}

}  // namespace

std::string Warnings::Message(const Warning& w) const {
  if (w.line == 0) return command_ + ": warning: " + w.text;
  return file_ + ":" + std::to_string(w.line) + ": warning: " + w.text;
}

// Every warning is counted and kept in newest_, printed or not. A repeat is known by entry and
// reason, not by its text: after `SetColor 16`, a later `SetColor 20` has the same reason and
// stays unprinted unless all_ is set.
void Warnings::Tell(int slot, std::string_view reason, int line, const std::string& text) {
  ++count_;
  Warning& w = newest_.emplace();
  w.line = line;
  w.text = text;
  // The emplace stands first so that the pair is recorded even when all_ is set.
  w.told = told_.emplace(slot, reason).second || all_;
  if (!w.told) return;
  ++shown_;
  err_ << Message(w) << '\n';
}

void Warnings::TellRun(std::string_view reason, const std::string& command,
                       const std::string& text) {
  // A run's warning has no line: the command stands where the file and line would.
  command_ = command;
  // Slot -1 belongs to no entry, so a run's reason cannot be taken for the repeat of a call's.
  // command_ has to be set by now, as Message reads it while Tell prints.
  Tell(-1, reason, 0, text);
}

void Warnings::Finish(const std::string& command) {
  // Prints nothing when no warning was held back, so a run without repeats ends without this line.
  const size_t hidden = Repeats();
  if (hidden == 0) return;
  err_ << command << ": " << hidden << (hidden == 1 ? " repeat" : " repeats")
       << " of the warnings above " << (hidden == 1 ? "is" : "are")
       << " not shown (--all-warnings shows every one)\n";
}

// Has to run before the driver executes the call, since it judges by the state the call will meet.
// One call may get two warnings, one for the closed screen or the clip window and one for its own
// arguments.
void Warnings::BeforeCall(const Step& step, const Call& call, std::span<const uint16_t> words) {
  const Slot slot = static_cast<Slot>(call.slot);
  const host::EntryInfo& info = host::kEntryCatalog[call.slot];
  const Args a(info, words);
  const std::string_view name = info.name;

  if (slot == Slot::OpenGraphics || slot == Slot::AllocBuffers) {
    // Noted here for AfterCall, which can tell a failed table only by knowing what was asked for
    // and whether a table was already there.
    openMaxScale_ = a[1];
    tableHeld_ = DrawVars().ScaleTableSeg != 0;
  }

  const Drawing drawing = DrawingOf(slot);
  const bool hidesOnly = slot == Slot::ShowCursor && a[0] == 0;
  if (drawing != Drawing::None && !hidesOnly) {
    // Closed graphics hide everything, so the clip window is not looked at in that case. A mode
    // that could not be set is named ahead of the other two causes.
    if (DrawVars().GraphicsOpen == 0) {
      const std::string_view reason = modeMissing_ ? "closed-no-mode"
                                      : closed_    ? "closed-after"
                                                   : "closed-before";
      const std::string when = modeMissing_ ? "though OpenGraphics could not set mode 5Dh"
                               : closed_    ? "after CloseGraphics: the BIOS mode saved at open is "
                                              "back"
                                            : "before OpenGraphics: the adapter is not in its "
                                              "1024 x 768 mode yet";
      Tell(call.slot, reason, step.line, std::string(name) + " draws " + when);
    } else if (drawing == Drawing::Clipped) {
      if (const Finding f = ClipProblem(clipSet_); f.Found())
        Tell(call.slot, f.reason, step.line, std::string(name) + " draws with " + f.text);
    }
  }
  if (const Finding f = Refusal(slot, a, call, info); f.Found())
    Tell(call.slot, f.reason, step.line, "`" + Written(step) + "` " + f.text);

  // From here on a window of 0 0 0 0 counts as the script's own choice; a restored state counts
  // like a window set directly.
  if (slot == Slot::SetClipWindow || slot == Slot::RestoreState) clipSet_ = true;
}

void Warnings::AfterCall(const Step& step, const Call& call, const StepOutcome& outcome) {
  const Slot slot = static_cast<Slot>(call.slot);
  // Clears modeMissing_, so that drawing after this is put down to the close and not to an earlier
  // failed open.
  if (slot == Slot::CloseGraphics) {
    closed_ = true;
    modeMissing_ = false;
    return;
  }
  if (slot != Slot::OpenGraphics && slot != Slot::AllocBuffers) return;
  const std::string name(host::kEntryCatalog[call.slot].name);
  if (slot == Slot::OpenGraphics) {
    opened_ = true;
    closed_ = false;
  }
  // Stays empty when the outcome holds no byte out-argument. The checks of the status are then
  // skipped, and only a missing scale table can still be told.
  std::optional<uint8_t> status;
  for (const OutValue& v : outcome.outs)
    if (v.kind == host::ArgKind::OutByte && !v.bytes.empty()) status = v.bytes[0];
  // All three must hold: no table before the call, a maxScale that calls for one, and none held
  // now. A maxScale of 1 wants no table, so its absence is no failure.
  const bool tableFailed = !tableHeld_ && openMaxScale_ != 1 && DrawVars().ScaleTableSeg == 0;
  // An empty status compares unequal to any value, so without a status byte the mode counts as
  // set.
  if (slot == Slot::OpenGraphics) modeMissing_ = status == kStatusNoGraphicsMode;
  if (status && *status != 0) {
    const Finding f = StatusMeaning(*status, tableFailed);
    Tell(call.slot, f.reason, step.line, name + " reported status " + Num(*status) + ": " + f.text);
  } else if (status && !HaveCaptureBuffer()) {
    Tell(call.slot, "status-zero-no-buffer", step.line,
         name +
             " reported status 0, but no capture buffer is held: a later OpenGraphics writes "
             "0 whatever its buffer step found");
  } else if (tableFailed) {
    Tell(call.slot, "status-table-zero", step.line,
         name + " could not have its scale table for maxScale " + Num(openMaxScale_) +
             " (the status byte tells only of the capture buffer): Scale must stay 1");
  }
}

}  // namespace wd::tools
