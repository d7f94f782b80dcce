// Where the arrow cursor lands for a host point, and whether it is drawn there: the rule
// ShowCursor applies, for the driver and for whoever must tell why no arrow shows.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "driver/pipeline.h"
#include "driver/variables.h"

namespace wd {

inline constexpr int kArrowRows = 15;
// The arrow is 8 pixels wide and is drawn only where all 8 lie on the screen.
inline constexpr int kArrowLastColumn = 7;
// The lowest tip row with room for all 15 rows; below it the arrow loses rows so that it never
// covers the last screen row.
inline constexpr int kArrowFullRowsLastY = kMaxY - kArrowRows;

enum class ArrowFit : uint8_t {
  kFits,
  kLeftOrAbove,     // the tip lies left of or above the clip window
  kPastScaleTable,  // the tip's scale-table word lies past the table's end
  kColumnsOff,      // not all 8 columns lie on the screen
  kRowsOff,         // the tip is not on a screen row above the last
};

struct ArrowPlace {
  ArrowFit fit = ArrowFit::kFits;
  int32_t sx = 0, sy = 0;  // the tip on the screen, once the scale table gave it
  int rows = 0;            // rows drawn, when it fits
};

// The arrow is tested against the window's left and top edges only, then against the screen;
// it is never partly drawn across the left or right. A position whose scale-table word lies
// past the table's end is not drawn: the table is never read beyond its block.
inline ArrowPlace PlaceArrow(int16_t x, int16_t y) {
  ArrowPlace p;
  const int16_t u = static_cast<int16_t>(x - DrawVars().ClipLeft);
  const int16_t v = static_cast<int16_t>(y - DrawVars().ClipTop);
  if (u < 0 || v < 0) {
    p.fit = ArrowFit::kLeftOrAbove;
    return p;
  }
  uint16_t su, sv;
  if (!ScaleRelative(static_cast<uint16_t>(u), su) ||
      !ScaleRelative(static_cast<uint16_t>(v), sv)) {
    p.fit = ArrowFit::kPastScaleTable;
    return p;
  }
  p.sx = int32_t{su} + DrawVars().OriginX;
  p.sy = int32_t{sv} + DrawVars().OriginY;
  if (p.sx < 0 || p.sx + kArrowLastColumn > kMaxX) {
    p.fit = ArrowFit::kColumnsOff;
  } else if (p.sy < 0 || p.sy >= kMaxY) {
    p.fit = ArrowFit::kRowsOff;
  } else {
    p.rows = p.sy > kArrowFullRowsLastY ? kMaxY - static_cast<int>(p.sy) : kArrowRows;
  }
  return p;
}

}  // namespace wd
