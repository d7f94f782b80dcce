/*
 * Decides, from the driver's live variables and a call's argument words, whether a script step
 * will draw nothing or something other than it says, and writes that as a warning. The work before
 * a call goes in two passes: how the entry meets the screen picks the closed-graphics or
 * clip-window check, then the arguments are tested entry by entry. After a call, only the opening,
 * allocating and closing entries matter, since their outcome explains later silence. BeforeCall
 * must run before the driver does and AfterCall straight after the same call, because the second
 * compares the driver's state with what the first noted. Helpers return an empty string for no
 * problem, and otherwise a phrase that finishes the caller's sentence.
 */
#include "tools/warnings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "bitmap/orient.h"
#include "display/buffers.h"
#include "display/screen.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "driver/entry_table.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "host/entry_catalog.h"

namespace wd::tools {
namespace {

constexpr uint8_t kStatusNoGraphicsMode = 10;
constexpr uint8_t kDosMcbDestroyed = 7;
constexpr uint8_t kLastOrientation = 7;
// Added to the arrow's left column to get its last one, so the rightmost place that fits on a
// screen ending at column 1023 is 1016.
constexpr int kArrowLastColumn = 7;  // the arrow is 8 pixels wide

// How an entry meets the screen: not at all, through the clip window and origin, or in screen
// pixels of its own (the banner's fixed place, region save and capture).
enum class Drawing : uint8_t { None, Clipped, Fixed };

// Sorts entries for BeforeCall: both drawing groups need open graphics, but only Clipped entries
// have the clip window examined. An entry in neither list falls to None and gets no closed or clip
// warning, so a new drawing entry has to be listed here.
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

// Arguments arrive as unsigned words; this reads one as two's complement, so 0xFFFF becomes -1 and
// can be compared with signed clip edges.
int16_t Signed(uint16_t w) { return static_cast<int16_t>(w); }

std::string Num(int32_t v) { return std::to_string(v); }

// The call as written in the script, for messages: `SetColor 16`.
std::string Written(const Step& step) { return std::string(step.text); }

// The words of each declared argument (a far pointer is two words; its offset is given).
struct Args {
  // Starts at zero, so an argument whose words are absent from a short list reads as 0.
  std::array<uint16_t, 8> value{};
  explicit Args(const host::EntryInfo& info, std::span<const uint16_t> words) {
    size_t w = 0;
    for (int i = 0; i < info.argCount && w < words.size(); ++i) {
      // A far pointer takes two words and the second is kept, so argument numbers and word
      // positions drift apart. With arguments number, pointer, number and words 5, S, O, 9, the
      // values are 5, O, 9. Refusal's indexes count arguments, not words.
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

// The screen rectangle the clip window maps to, by the coordinate pipeline.
struct ScreenBox {
  // Edges are inclusive screen pixels, held in 32 bits so that an origin plus a wide window can't
  // wrap round.
  int32_t left, top, right, bottom;
};
ScreenBox WindowOnScreen() {
  // A Scale of 0 is taken as 1 here to keep the divisions below defined. For example, a window 0 0
  // 2047 1535 at Scale 2 and origin 0 0 divides to 1023 and 767, exactly the whole screen.
  const int32_t scale = DrawVars().Scale == 0 ? 1 : DrawVars().Scale;
  const int32_t w = (int32_t{DrawVars().ClipRight} - DrawVars().ClipLeft) / scale;
  const int32_t h = (int32_t{DrawVars().ClipBottom} - DrawVars().ClipTop) / scale;
  return {DrawVars().OriginX, DrawVars().OriginY, DrawVars().OriginX + w, DrawVars().OriginY + h};
}

// Why the clip window shows nothing or only part of what is drawn, or "".
std::string ClipProblem(bool clipSet) {
  const DrawState& s = DrawVars();
  // All four words at 0 are a complaint only while no script call has set the window. A script
  // that chose 0 0 0 0 itself passes this test and is judged like any other one-point window.
  if (!clipSet && s.ClipLeft == 0 && s.ClipTop == 0 && s.ClipRight == 0 && s.ClipBottom == 0)
    return "the clip window as it starts, 0 0 0 0, which holds host point (0, 0) alone: call "
           "SetClipWindow (and SetOrigin) first";
  // The words are made only for a window that is wrong: this runs before every drawing call.
  const auto window = [&s] {
    return Num(s.ClipLeft) + " " + Num(s.ClipTop) + " " + Num(s.ClipRight) + " " +
           Num(s.ClipBottom);
  };
  // Must come before the mapping to the screen: reversed edges would give a box whose right is
  // less than its left, and the off-screen tests would then describe the wrong problem.
  if (s.ClipLeft > s.ClipRight || s.ClipTop > s.ClipBottom)
    return "an empty clip window, " + window() + " (" +
           (s.ClipLeft > s.ClipRight ? "left past right" : "top below bottom") +
           "): nothing can show";
  const ScreenBox b = WindowOnScreen();
  const auto where = [&b] {
    return "screen x " + Num(b.left) + "-" + Num(b.right) + ", y " + Num(b.top) + "-" +
           Num(b.bottom);
  };
  // Wholly off is tested before partly off, because a window that is wholly off also meets the
  // partly-off condition and would get the milder message.
  if (b.right < 0 || b.left > kMaxX || b.bottom < 0 || b.top > kMaxY)
    return "a clip window that lands off the screen (" + window() + " at " + where() +
           "): nothing can show";
  if (b.left < 0 || b.right > kMaxX || b.top < 0 || b.bottom > kMaxY)
    return "a clip window that lands partly off the screen (" + window() + " at " + where() +
           "): what lies off it is not drawn";
  return "";
}

bool HaveCaptureBuffer() { return DisplayVars().CaptureBufferSeg != 0; }

// Whether SetScale(factor) would be refused, and why.
std::string ScaleRefusal(uint16_t factor) {
  // Factor 1 and the factor the table already serves are accepted at once, so the size test below
  // is met only by a factor that would need the table filled anew.
  if (factor == 1 || factor == DrawVars().ScaleTableFactor) return "";
  const std::string stays = ": Scale stays " + Num(DrawVars().Scale);
  if (factor == 0) return "a Scale of 0 is refused" + stays;
  if (DrawVars().ScaleTableSeg == 0)
    return "no scale table is held (OpenGraphics or AllocBuffers allocates one for a maxScale "
           "other than 1)" +
           stays;
  // The table takes n entries for this factor, with n cut so that n times s stays below 32768.
  // Where the cut applies at factor 64, n is 32767 / 64 = 511 and the product 32704. A paragraph
  // is 16 bytes, or 8 words, so that product needs 4088 paragraphs.
  const uint32_t s = factor;
  const uint32_t n = s * kScaleTableSpan < 32768 ? kScaleTableSpan : 32767 / s;
  if (n * s > uint32_t{DrawVars().ScaleTableParagraphs} * 8)
    return "the scale table was sized for a smaller factor (give OpenGraphics a maxScale of " +
           Num(factor) + ", or 0 for every factor)" + stays;
  return "";
}

// Why the arrow cursor is not drawn at host (x, y), or "".
std::string ArrowRefusal(int16_t x, int16_t y) {
  const int16_t u = static_cast<int16_t>(x - DrawVars().ClipLeft);
  const int16_t v = static_cast<int16_t>(y - DrawVars().ClipTop);
  // Checked while still signed: the casts to unsigned below would turn a small negative offset
  // into a huge positive one.
  if (u < 0 || v < 0) return "its tip lies left of or above the clip window";
  uint16_t su = 0, sv = 0;
  if (!ScaleRelative(static_cast<uint16_t>(u), su) || !ScaleRelative(static_cast<uint16_t>(v), sv))
    return "its place lies past the scale table";
  // The origin is added after scaling and in 32 bits, so a place beyond the screen is seen as such
  // and not as a wrapped value.
  const int32_t sx = int32_t{su} + DrawVars().OriginX, sy = int32_t{sv} + DrawVars().OriginY;
  if (sx < 0 || sx + kArrowLastColumn > kMaxX)
    return "its 8 columns at screen x " + Num(sx) + " leave the screen";
  // The last row itself is refused as well, hence >= where the column test uses >: with kMaxY at
  // 767 the lowest tip that passes is 766.
  if (sy < 0 || sy >= kMaxY) return "its tip at screen y " + Num(sy) + " is not above the last row";
  return "";
}

// What the driver refuses of this call's arguments, or "".
std::string Refusal(Slot slot, const Args& a) {
  // Each text follows the quoted call, as in `SetColor 16` is ignored. The driver has not run yet,
  // so the Color or Scale named as staying is the one in force before the call.
  switch (slot) {
    case Slot::SetColor:
      // The high byte is dropped before the test: 0x0105 passes as colour 5, while 0x0110 leaves
      // 16 and is refused.
      if ((a[0] & 0xFF) > 15)
        return "is ignored: a colour is 0 to 15 in the low byte; the colour stays " +
               Num(DrawVars().Color);
      return "";
    case Slot::SetScale:
      if (std::string why = ScaleRefusal(a[0]); !why.empty()) return "is refused: " + why;
      return "";
    case Slot::SaveRegion: {
      const int16_t x1 = Signed(a[0]), y1 = Signed(a[1]), x2 = Signed(a[2]), y2 = Signed(a[3]);
      if (DrawVars().GraphicsOpen == 0) return "";  // told as a closed-graphics warning
      if (x1 < 0 || y1 < 0 || x2 > kMaxX || y2 > kMaxY)
        return "saves nothing: the corners are screen pixels, 0 0 to 1023 767";
      if (x2 < x1 || y2 < y1) return "saves nothing: the corners are reversed";
      // Whole bytes are counted, from the byte holding x1 to the one holding x2. For x1 = 13 and
      // x2 = 20, x1 rounds down to 8, (20 - 8) >> 3 is 1, and the width is 2 bytes. At full width,
      // 128 bytes, 254 rows make 32512 bytes and stay within the 32536 of the message, while 255
      // rows make 32640.
      const uint32_t width = ((x2 - (x1 & ~7)) >> 3) + 1;
      const uint32_t rows = y2 - y1 + 1;
      if (width * rows > kRegionStoreBytes)
        return "saves nothing: " + Num(width) + " bytes a row times " + Num(rows) +
               " rows is more than the 32536 the store holds";
      return "";
    }
    case Slot::RestoreRegion:
      if (DrawVars().GraphicsOpen != 0 && DrawVars().RegionSaved == 0)
        return "restores nothing: no region is saved";
      return "";
    case Slot::CaptureRows:
      if (!HaveCaptureBuffer()) return "captures nothing: no capture buffer is held";
      if (a[1] == 0) return "captures nothing: rowCount is 0";
      if (a[0] > kMaxY) return "captures nothing: firstRow is past row 767";
      // Reached only when something will be captured, so this one reports a shortened capture
      // where the tests above report none.
      if (a[1] > kCaptureMaxRows)
        return "captures 128 rows, not " + Num(a[1]) + ": the buffer holds 128";
      return "";
    case Slot::DrawBitmapRel: {
      const uint8_t orientation = static_cast<uint8_t>(a[7]);
      if (orientation > kLastOrientation)
        return "draws nothing: orientation " + Num(orientation) + " is not 0 to 7";
      // CanOrient gives the verdict, and what follows only finds the reason: first no buffer, then
      // wrong dimensions, and by elimination a bitmap too large.
      if (orientation == 0 || CanOrient(a[5], a[6], orientation, a[1], a[2])) return "";
      if (!HaveCaptureBuffer()) return "draws nothing: turning a bitmap needs the capture buffer";
      // Arguments 5 and 6 hold width and height less one, and an odd orientation swaps them. A
      // bitmap of 24 x 10 pixels has 23 and 9 there: orientation 1 expects 24 rows of (9 >> 3) + 1
      // = 2 bytes, orientation 2 expects 10 rows of 3.
      const bool across = (orientation & 1) != 0;
      const uint32_t rows = (across ? a[5] : a[6]) + 1u;
      const uint32_t rowBytes = ((across ? a[6] : a[5]) >> 3) + 1u;
      if (a[1] != rows || a[2] != rowBytes)
        return "draws nothing: turned by orientation " + Num(orientation) + ", a bitmap of " +
               Num(a[5] + 1) + " x " + Num(a[6] + 1) + " pixels is " + Num(rows) + " rows of " +
               Num(rowBytes) + " bytes, and rows and rowBytes must say so";
      return "draws nothing: the bitmap is too large to turn in the capture buffer";
    }
    case Slot::DrawArc: {
      const int16_t r = Signed(a[6]);
      // The outer radius: the pen width is forced odd and, less one, added to r. Radius 10 with
      // width 4 gives 10 + 5 - 1 = 14.
      const int16_t ro = static_cast<int16_t>(r + (Signed(a[7]) | 1) - 1);
      if (r <= 0 || ro <= 0) return "draws nothing: the radius must be 1 or more";
      // An arc wholly outside the window is merely clipped away.
      const int16_t cx = Signed(a[0]), cy = Signed(a[1]);
      // Comes before the ray and buffer tests so that an arc lying outside the window on any side
      // raises no complaint about them.
      if (static_cast<int16_t>(cx - ro) > DrawVars().ClipRight ||
          static_cast<int16_t>(cx + ro) < DrawVars().ClipLeft ||
          static_cast<int16_t>(cy - ro) > DrawVars().ClipBottom ||
          static_cast<int16_t>(cy + ro) < DrawVars().ClipTop)
        return "";
      // Horizontal offsets of the two ray points from the centre. With the centre at x 100, rays
      // through 120 and 80 give 20 and -20 and are refused; a ray at exactly 100 gives 0 and goes
      // with either half.
      const int16_t d1 = static_cast<int16_t>(a[2] - a[0]), d2 = static_cast<int16_t>(a[4] - a[0]);
      if ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))
        return "draws nothing: its two rays lie on both sides of the vertical through the "
               "centre; an arc keeps to one half, so draw each half with a call of its own";
      if (!HaveCaptureBuffer()) return "draws nothing: an arc needs the capture buffer";
      return "";
    }
    case Slot::WideLine:
    case Slot::WideLineRel: {
      const bool rel = slot == Slot::WideLineRel;
      // The relative form carries the offsets themselves and has two arguments fewer, which is why
      // its mode is argument 3 and not 5.
      const int16_t dx = rel ? Signed(a[0]) : static_cast<int16_t>(a[2] - a[0]);
      const int16_t dy = rel ? Signed(a[1]) : static_cast<int16_t>(a[3] - a[1]);
      const uint8_t mode = static_cast<uint8_t>(a[rel ? 3 : 5]);
      // Horizontal, vertical and 45-degree lines don't count as slanted: offsets 10, 10 pass
      // without the buffer, 10, 4 do not.
      const bool slanted = dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy);
      if (mode != 0 && slanted && !HaveCaptureBuffer())
        return "is drawn as its outline: filling a slanted line needs the capture buffer";
      return "";
    }
    case Slot::DrawGrid:
    case Slot::DrawGridOffset:
      if (a[0] == 0) return "draws nothing: the spacing must be 1 or more";
      return "";
    case Slot::Text:
    case Slot::TextRel:
    case Slot::TextCStr:
    case Slot::TextCStrRel: {
      if (DrawVars().Scale != 1)
        return "draws nothing: bitmap-font text draws only at Scale 1, and Scale is " +
               Num(DrawVars().Scale);
      const bool cstr = slot == Slot::TextCStr || slot == Slot::TextCStrRel;
      if (cstr && Signed(a[0]) < 0) return "draws nothing: maxLen is negative";
      return "";
    }
    case Slot::StrokeText:
    case Slot::StrokeTextRel:
    case Slot::StrokeTextCStr:
    case Slot::StrokeTextCStrRel: {
      const bool cstr = slot == Slot::StrokeTextCStr || slot == Slot::StrokeTextCStrRel;
      if (a[cstr ? 4 : 3] == 0) return "draws nothing: the size is 0";
      return "";
    }
    case Slot::DrawOval:
    case Slot::DrawOvalRel:
      if (a[2] == 0 || a[3] == 0) return "draws nothing: a radius is 0";
      return "";
    case Slot::ShowCursor:
      // Silent when the cursor is being hidden, when its style isn't the arrow, or when graphics
      // is closed, which BeforeCall has already told.
      if (a[0] == 0 || DrawVars().CursorStyle != 0 || DrawVars().GraphicsOpen == 0) return "";
      if (std::string why = ArrowRefusal(Signed(a[1]), Signed(a[2])); !why.empty())
        return "draws no arrow: " + why;
      return "";
    default:
      return "";
  }
}

std::string StatusMeaning(uint8_t status, bool tableFailed) {
  // The order matters: a missing mode outranks everything, and a failed table is named before the
  // status is read as a capture-buffer error, because the same DOS error could come from either
  // allocation.
  if (status == kStatusNoGraphicsMode)
    return "the BIOS has no mode 5Dh: the mode it had is put back, and nothing the script draws "
           "shows";
  if (tableFailed) return "DOS had no room for the scale table; nothing else was done";
  if (status == kDosMcbDestroyed) return "DOS's memory chain is damaged: no capture buffer";
  return "DOS had no room for the 16 KB capture buffer (DOS error " + Num(status) + ")";
}

}  // namespace

void Warnings::Tell(WarningKind kind, int line, const std::string& text) {
  // Counted before the early return, so repeats of a kind already told still reach the total that
  // Finish reports.
  ++count_;
  const size_t k = static_cast<size_t>(kind);
  if (told_[k]) return;
  told_[k] = true;
  ++shown_;
  err_ << file_ << ":" << line << ": warning: " << text << '\n';
}

void Warnings::Finish(const std::string& command) {
  // Five clip warnings and one refusal give a count of 6 with 2 shown, so 4 are reported as
  // hidden. Nothing is printed when every warning was shown.
  const size_t hidden = count_ - shown_;
  if (hidden == 0) return;
  err_ << command << ": " << hidden << (hidden == 1 ? " more warning" : " more warnings")
       << " of the kinds above " << (hidden == 1 ? "is" : "are") << " not shown\n";
}

// Shares told_ and the counters with the form that takes a line, so a kind told by either is
// silent in both.
void Warnings::Tell(WarningKind kind, const std::string& command, const std::string& text) {
  ++count_;
  const size_t k = static_cast<size_t>(kind);
  if (told_[k]) return;
  told_[k] = true;
  ++shown_;
  err_ << command << ": warning: " << text << '\n';
}

void Warnings::BeforeCall(const Step& step, const Call& call, std::span<const uint16_t> words) {
  const Slot slot = static_cast<Slot>(call.slot);
  // The slot number serves both as the enum value and as the catalogue index, so the two must keep
  // the same order.
  const host::EntryInfo& info = host::kEntryCatalog[call.slot];
  const Args a(info, words);
  const std::string_view name = info.name;

  // Noted now because AfterCall isn't given the argument words, and by then can't tell a table
  // that was already held from one just allocated.
  if (slot == Slot::OpenGraphics || slot == Slot::AllocBuffers) {
    openMaxScale_ = a[1];
    tableHeld_ = DrawVars().ScaleTableSeg != 0;
  }

  const Drawing drawing = DrawingOf(slot);
  // Hiding the cursor puts nothing on the screen, so it is excused from both the closed and the
  // clip check.
  const bool hidesOnly = slot == Slot::ShowCursor && a[0] == 0;
  if (drawing != Drawing::None && !hidesOnly) {
    if (DrawVars().GraphicsOpen == 0) {
      // A failed mode is asked about first, since it is the more exact reason; closed_ then
      // separates a script that has finished with graphics from one that has yet to open it.
      const std::string when = modeMissing_ ? "though OpenGraphics could not set mode 5Dh"
                               : closed_    ? "after CloseGraphics: the BIOS mode saved at open is "
                                              "back"
                                            : "before OpenGraphics: the adapter is not in its "
                                              "1024 x 768 mode yet";
      Tell(WarningKind::Closed, step.line, std::string(name) + " draws " + when);
    } else if (drawing == Drawing::Clipped) {
      if (std::string why = ClipProblem(clipSet_); !why.empty())
        Tell(WarningKind::Clip, step.line, std::string(name) + " draws with " + why);
    }
  }
  // Independent of the checks above: one call can give a clip warning and a refusal, each under
  // its own kind.
  if (std::string why = Refusal(slot, a); !why.empty())
    Tell(WarningKind::Refused, step.line, "`" + Written(step) + "` " + why);

  // From here on ClipProblem no longer takes an all-zero window for the initial one.
  if (slot == Slot::SetClipWindow || slot == Slot::RestoreState) clipSet_ = true;
}

void Warnings::AfterCall(const Step& step, const Call& call, const StepOutcome& outcome) {
  const Slot slot = static_cast<Slot>(call.slot);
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
  std::optional<uint8_t> status;
  // Picks the status out of the call's results; with several byte results the last non-empty one
  // counts, and with none status stays unset.
  for (const OutValue& v : outcome.outs)
    if (v.kind == host::ArgKind::OutByte && !v.bytes.empty()) status = v.bytes[0];
  // A table counts as failed only if none was held before, one was wanted and there is still none.
  // A maxScale of 0 wants one too, as only 1 does without.
  const bool tableFailed = !tableHeld_ && openMaxScale_ != 1 && DrawVars().ScaleTableSeg == 0;
  // An unset status compares unequal to the constant, so modeMissing_ becomes false in that case.
  if (slot == Slot::OpenGraphics) modeMissing_ = status == kStatusNoGraphicsMode;
  // At most one of these three is told for a call, the reported error first. The last branch is
  // reached with a status of 0 or none at all, where the missing table would otherwise go
  // unmentioned.
  if (status && *status != 0) {
    Tell(WarningKind::Status, step.line,
         name + " reported status " + Num(*status) + ": " + StatusMeaning(*status, tableFailed));
  } else if (status && !HaveCaptureBuffer()) {
    Tell(WarningKind::Status, step.line,
         name +
             " reported status 0, but no capture buffer is held: a later OpenGraphics writes "
             "0 whatever its buffer step found");
  } else if (tableFailed) {
    Tell(WarningKind::Status, step.line,
         name + " could not have its scale table for maxScale " + Num(openMaxScale_) +
             " (the status byte tells only of the capture buffer): Scale must stay 1");
  }
}

}  // namespace wd::tools
