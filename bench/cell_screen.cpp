/*
 * Draws pixels, spans, boxes, lines, circles, text and inversions straight into the cells of a
 * CellScreen, whose cell vector is the only state that lasts between calls. Horizontal runs go
 * through SpanCells, which works out the edge masks and leaves the raster operation to a functor.
 * Larger shapes reduce to smaller ones: a disc to spans, text to bit rows, a clipped line to an
 * ordinary one. Only ClippedLine tests coordinates against the screen; elsewhere the caller must
 * keep them in range.
 */
#include "bench/cell_screen.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "text/bitmap_font.h"

namespace wd::bench {
namespace {

constexpr int kMaxX = 1023, kMaxY = 767;

// The stand-in adapter's runs use AVX2 where the processor has it (machine/adapter_runs.cpp), so
// the loops are built for it too and chosen the same way at load time; SSE2 elsewhere.
#define WD_LOOP [[gnu::target_clones("avx2", "default")]]

// A row's pixels x0..x1 as a masked first cell, whole cells and a masked last cell; op(cell,
// mask byte) gives the new cell.
template <class Op>
void SpanCells(uint32_t* row, int x0, int x1, Op op) {
  // Bit 7 is a cell's leftmost pixel. Pixels 3..12 give cells 0 and 1 with masks 1Fh and F8h.
  // Needs x0 <= x1.
  const int c0 = x0 >> 3, c1 = x1 >> 3;
  const uint8_t left = static_cast<uint8_t>(0xFFu >> (x0 & 7));
  const uint8_t right = static_cast<uint8_t>(0xFFu << (7 - (x1 & 7)));
  // Both ends in one cell need the intersection of the masks: pixels 2..5 give 3Fh & FCh = 3Ch.
  if (c0 == c1) {
    row[c0] = op(row[c0], static_cast<uint8_t>(left & right));
    return;
  }
  row[c0] = op(row[c0], left);
  for (int c = c0 + 1; c < c1; ++c) row[c] = op(row[c], uint8_t{0xFF});
  row[c1] = op(row[c1], right);
}

// The pixel mask is repeated in all four plane bytes, then cut to the wanted planes, so the other
// planes keep their bits.
struct OrOp {
  uint32_t planes;
  uint32_t operator()(uint32_t cell, uint8_t m) const {
    return cell | (CellScreen::Spread(m) & planes);
  }
};

uint8_t Outcode(int x, int y) {
  uint8_t code = 0;
  if (y > kMaxY) {
    code = 1;  // below
  } else if (y < 0) {
    code = 2;  // above
  }
  if (x > kMaxX) {
    code |= 4;  // right
  } else if (x < 0) {
    code |= 8;  // left
  }
  return code;
}

// Moves end points onto the screen edges; false when the line misses the screen.
bool ClipByOutcodes(int& x0, int& y0, int& x1, int& y1) {
  // Each pass moves an outside end point onto one edge. A shared bit means both ends lie beyond
  // the same edge. Without one, the divisor below cannot be zero, as the other end is not past the
  // edge being cut.
  uint8_t code1 = Outcode(x1, y1);
  for (int moves = 0;; ++moves) {
    uint8_t code0 = Outcode(x0, y0);
    if (code0 & code1) return false;
    if ((code0 | code1) == 0) return true;
    if (moves == 4) return false;
    // Only point 0 is ever moved, so an inside point 0 changes places with point 1. The line may
    // therefore come back reversed, which Line undoes by ordering the ends itself.
    if (code0 == 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      code0 = code1;
      code1 = 0;
    }
    if (code0 & 1) {
      // x0 must be worked out before y0 is overwritten. For (0,700)-(100,800), swapped, x0 = 100 +
      // (-100 * -33) / -100 = 67, at y = 767.
      x0 += (x1 - x0) * (kMaxY - y0) / (y1 - y0);
      y0 = kMaxY;
    } else if (code0 & 2) {
      x0 += (x1 - x0) * (0 - y0) / (y1 - y0);
      y0 = 0;
    } else if (code0 & 4) {
      y0 += (y1 - y0) * (kMaxX - x0) / (x1 - x0);
      x0 = kMaxX;
    } else {
      y0 += (y1 - y0) * (0 - x0) / (x1 - x0);
      x0 = 0;
    }
  }
}

}  // namespace

WD_LOOP void CellScreen::Span(int y, int x0, int x1, uint32_t planes) {
  SpanCells(Row(y), x0, x1, OrOp{planes});
}

WD_LOOP void CellScreen::Column(int x, int y0, int y1, uint32_t planes) {
  const uint32_t bits = Spread(static_cast<uint8_t>(0x80u >> (x & 7))) & planes;
  uint32_t* p = Row(y0) + (x >> 3);
  for (int y = y0; y <= y1; ++y, p += kRowCells) *p |= bits;
}

WD_LOOP void CellScreen::Box(int x0, int y0, int x1, int y1, uint32_t planes) {
  for (int y = y0; y <= y1; ++y) SpanCells(Row(y), x0, x1, OrOp{planes});
}

WD_LOOP void CellScreen::FillBox(int x0, int y0, int x1, int y1, uint32_t cells) {
  for (int y = y0; y <= y1; ++y) {
    uint32_t* const row = Row(y);
    const int c0 = x0 >> 3, c1 = x1 >> 3;
    const uint8_t left = static_cast<uint8_t>(0xFFu >> (x0 & 7));
    const uint8_t right = static_cast<uint8_t>(0xFFu << (7 - (x1 & 7)));
    const auto put = [cells](uint32_t cell, uint8_t m) {
      return (cell & ~Spread(m)) | (Spread(m) & cells);
    };
    if (c0 == c1) {
      row[c0] = put(row[c0], static_cast<uint8_t>(left & right));
      continue;
    }
    // An edge cell that is wholly covered is stored like the middle ones; a partial one must be
    // read to keep its pixels outside the box.
    row[c0] = left == 0xFF ? cells : put(row[c0], left);
    for (int c = c0 + 1; c < c1; ++c) row[c] = cells;  // whole cells: stores, no reads
    row[c1] = right == 0xFF ? cells : put(row[c1], right);
  }
}

WD_LOOP void CellScreen::Line(int x0, int y0, int x1, int y1, uint32_t planes) {
  if (y0 == y1) return Span(y0, std::min(x0, x1), std::max(x0, x1), planes);
  if (x0 == x1) return Column(x0, std::min(y0, y1), std::max(y0, y1), planes);
  const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
  const bool xMajor = adx >= ady;
  // Starting from the same end whichever way the line is given makes both directions choose the
  // same pixels at ties. minorStep relies on the ends being in this order.
  if (xMajor ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int minorStep = xMajor ? (y1 >= y0 ? 1 : -1) : (x1 >= x0 ? 1 : -1);
  if (major == minor) {
    for (int i = 0; i <= major; ++i) Pixel(x0 + i, y0 + i * minorStep, planes);
    return;
  }
  // The strict comparison below sends a tie straight on: (0,0)-(4,2) starts with error 0 and gives
  // y = 0, 0, 1, 1, 2.
  int error = 2 * minor - major;
  int x = x0, y = y0;
  for (int i = 0; i <= major; ++i) {
    Pixel(x, y, planes);
    const bool step = error > 0;
    error += step ? 2 * minor - 2 * major : 2 * minor;
    if (xMajor) {
      ++x;
      y += step ? minorStep : 0;
    } else {
      ++y;
      x += step ? minorStep : 0;
    }
  }
}

WD_LOOP void CellScreen::ClippedLine(int x0, int y0, int x1, int y1, uint32_t planes) {
  if (x0 == x1) {
    if (x0 < 0 || x0 > kMaxX) return;
    if (y0 > y1) std::swap(y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, kMaxY);
    // A column wholly off the screen leaves an empty range, for example 800..767, and draws
    // nothing.
    if (y0 <= y1) Column(x0, y0, y1, planes);
    return;
  }
  if (y0 == y1) {
    if (y0 < 0 || y0 > kMaxY) return;
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, kMaxX);
    if (x0 <= x1) Span(y0, x0, x1, planes);
    return;
  }
  if (ClipByOutcodes(x0, y0, x1, y1)) Line(x0, y0, x1, y1, planes);
}

WD_LOOP void CellScreen::Circle(int cx, int cy, int r, uint32_t planes) {
  int y = r;
  for (int x = 0; x <= y; ++x) {
    Pixel(cx + x, cy + y, planes);
    Pixel(cx + y, cy + x, planes);
    Pixel(cx + y, cy - x, planes);
    Pixel(cx - y, cy - x, planes);
    Pixel(cx - y, cy + x, planes);
    Pixel(cx + x, cy - y, planes);
    Pixel(cx - x, cy - y, planes);
    Pixel(cx - x, cy + y, planes);
    // Tests whether the midpoint (x + 1, y - 1/2) lies outside the circle, scaled by 4 to stay in
    // integers. Radius 3 gives (0,3), (1,3), (2,2).
    if (4 * (x + 1) * (x + 1) + (2 * y - 1) * (2 * y - 1) > 4 * r * r) --y;
  }
}

WD_LOOP void CellScreen::Disc(int cx, int cy, int r, uint32_t planes) {
  // Indexed by distance from the centre row, 0..r, so r must not exceed 63.
  int halfWidth[64];
  std::fill(halfWidth, halfWidth + r + 1, -1);
  int y = r;
  for (int x = 0; x <= y; ++x) {
    // Each octant point serves two rows. y can repeat while x grows, so the maximum keeps the
    // outermost pixel: radius 3 ends with half widths 3, 3, 2, 1.
    halfWidth[y] = std::max(halfWidth[y], x);
    halfWidth[x] = std::max(halfWidth[x], y);
    if (4 * (x + 1) * (x + 1) + (2 * y - 1) * (2 * y - 1) > 4 * r * r) --y;
  }
  for (int k = 0; k <= r; ++k) {
    Span(cy - k, cx - halfWidth[k], cx + halfWidth[k], planes);
    if (k != 0) Span(cy + k, cx - halfWidth[k], cx + halfWidth[k], planes);
  }
}

WD_LOOP void CellScreen::Glyphs(const std::string& text, int x, int y, uint32_t planes) {
  for (const char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    const uint8_t g = c & 0x7F;
    // Codes below the first glyph draw nothing, not even the bar, but still advance 8 pixels.
    if (g >= kFirstBitmapGlyph) {
      const uint8_t* glyph = kBitmapFont + (g - kFirstBitmapGlyph) * kBitmapGlyphBytes;
      // Glyph bytes run from the bottom row upwards. Bit 7 of the character adds a bar at y - 9,
      // leaving row y - 8 empty.
      for (int k = 0; k < 8; ++k) BitRow(glyph + k, 1, x, y - k, planes);
      if (c & 0x80) {
        const uint8_t bar = 0xFF;
        BitRow(&bar, 1, x, y - 9, planes);
      }
    }
    x += 8;
  }
}

WD_LOOP void CellScreen::Grid(int spacing, uint32_t planes) {
  // spacing must be positive, or the loops never end.
  for (int y = 0; y <= kMaxY; y += spacing)
    for (int x = 0; x <= kMaxX; x += spacing) Pixel(x, y, planes);
}

WD_LOOP void CellScreen::BitRow(const uint8_t* bytes, int n, int x, int y, uint32_t planes) {
  uint32_t* p = Row(y) + (x >> 3);
  const int s = x & 7;
  if (s == 0) {
    for (int i = 0; i < n; ++i) p[i] |= Spread(bytes[i]) & planes;
    return;
  }
  unsigned carry = 0;
  for (int i = 0; i < n; ++i) {
    // The low s bits of the previous byte go in front of this byte's high bits. With s = 3, a
    // single FFh becomes 1Fh here and E0h in the cell after.
    p[i] |= Spread(static_cast<uint8_t>((carry << (8 - s)) | (bytes[i] >> s))) & planes;
    carry = bytes[i];
  }
  // An unaligned row touches n + 1 cells, so that extra cell must exist even when the carried bits
  // are 0.
  p[n] |= Spread(static_cast<uint8_t>(carry << (8 - s))) & planes;
}

WD_LOOP void CellScreen::InvertSpan(int y, int x0, int x1) {
  // XOR undoes itself: the same span inverted twice restores the cells without a saved copy.
  SpanCells(Row(y), x0, x1, [](uint32_t cell, uint8_t m) { return cell ^ Spread(m); });
}

WD_LOOP void CellScreen::InvertColumn(int x, int y0, int y1) {
  const uint32_t bits = Spread(static_cast<uint8_t>(0x80u >> (x & 7)));
  uint32_t* p = Row(y0) + (x >> 3);
  for (int y = y0; y <= y1; ++y, p += kRowCells) *p ^= bits;
}

WD_LOOP void CellScreen::Erase(int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    SpanCells(Row(y), x0, x1, [](uint32_t cell, uint8_t m) { return cell & ~Spread(m); });
}

WD_LOOP void CellScreen::CopyCells(uint32_t from, uint32_t to, uint32_t count) {
  const uint32_t* s = cells_.data() + from;
  uint32_t* d = cells_.data() + to;
  // Copies upwards, so a destination overlapping just above the source would read cells already
  // overwritten.
  for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
}

}  // namespace wd::bench
