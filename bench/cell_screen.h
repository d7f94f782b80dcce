// The best-case plain loops: the pixels each case draws, written straight into memory laid out
// as the stand-in adapter keeps it (one 32-bit cell per display byte, plane p in byte p, row y
// at cells y x 128 .. y x 128 + 127), with no ports, no window, no banks and no entry calls.
// They follow the driver's pixel rules, so that each case's loop writes the same pixels as the
// driver; the bench checks that once per case (the `loop_diff` counter) before timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace wd::bench {

// Storage on a 64-byte boundary (a cache line, two AVX2 words), so that a side's copies and
// fills start at the same alignment in every run, whatever the heap gives.
template <class T>
struct Aligned64 {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  Aligned64() = default;
  template <class U>
  Aligned64(const Aligned64<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const Aligned64<U>&) const {
    return true;
  }
};
template <class T>
using AlignedVector = std::vector<T, Aligned64<T>>;

// The cell bits of a colour's map mask: plane p enabled sets byte p.
constexpr uint32_t PlaneCells(uint8_t mapMask) {
  uint32_t cells = 0;
  for (int p = 0; p < 4; ++p)
    if (mapMask & (1u << p)) cells |= 0xFFu << (8 * p);
  return cells;
}
// The map mask of a host colour under the identity colour map (colours 7 and 8 exchanged).
constexpr uint8_t MapMaskOf(int color) { return color == 7 ? 0x08 : color == 8 ? 0x07 : color; }
constexpr uint32_t ColorCells(int color) { return PlaneCells(MapMaskOf(color)); }

// One run of pixels x0..x1 on row y.
struct RowSpan {
  int16_t y, x0, x1;
};

class CellScreen {
 public:
  static constexpr int kRowCells = 128;
  static constexpr uint32_t kScreenCells = 768 * kRowCells;
  static constexpr uint32_t kCells = 128 * 1024;

  CellScreen() : cells_(kCells, 0) {}

  AlignedVector<uint32_t>& cells() { return cells_; }
  const AlignedVector<uint32_t>& cells() const { return cells_; }
  uint32_t* Row(int y) { return cells_.data() + y * kRowCells; }

  // --- Drawing in OR mode, in the planes of `planes` (a cell mask); every point on the screen.
  void Pixel(int x, int y, uint32_t planes) {
    Row(y)[x >> 3] |= Spread(static_cast<uint8_t>(0x80u >> (x & 7))) & planes;
  }
  // x0 <= x1.
  void Span(int y, int x0, int x1, uint32_t planes);
  void Column(int x, int y0, int y1, uint32_t planes);  // y0 <= y1
  void Box(int x0, int y0, int x1, int y1, uint32_t planes);
  // The box in the colour `cells` (ColorCells), replacing what was there, as the driver's fill
  // does: whole cells are stored, not read.
  void FillBox(int x0, int y0, int x1, int y1, uint32_t cells);
  // The driver's solid line: a span or a column when axis-parallel, one pixel per row of an
  // exact diagonal, else Bresenham along the longer axis from its left or top end, the tie
  // taking the straight step.
  void Line(int x0, int y0, int x1, int y1, uint32_t planes);
  // The same after cutting the line to the screen: axis-parallel lines by range, the others by
  // moving end points onto the edges (bottom, top, right, left) with truncating divisions.
  void ClippedLine(int x0, int y0, int x1, int y1, uint32_t planes);
  // The midpoint circle's octant reflected eight ways, and the filled circle (each row between
  // the outline's outermost pixels).
  void Circle(int cx, int cy, int r, uint32_t planes);
  void Disc(int cx, int cy, int r, uint32_t planes);
  // Bitmap-font text: cells with their bottom row on y, 8 pixels apart from x.
  void Glyphs(const std::string& text, int x, int y, uint32_t planes);
  // Dots every `spacing` pixels from (0, 0) over the whole screen.
  void Grid(int spacing, uint32_t planes);
  void Spans(const std::vector<RowSpan>& spans, uint32_t planes) {
    for (const RowSpan& s : spans) Span(s.y, s.x0, s.x1, planes);
  }
  // One row of a one-bit image, n bytes ORed in with its first pixel at (x, y).
  void BitRow(const uint8_t* bytes, int n, int x, int y, uint32_t planes);

  // --- Other raster operations.
  void InvertSpan(int y, int x0, int x1);  // XOR in all planes
  void InvertColumn(int x, int y0, int y1);
  void Erase(int x0, int y0, int x1, int y1);  // colour 0 in all planes
  // `count` whole cells from `from` to `to` (cell addresses), the ranges apart.
  void CopyCells(uint32_t from, uint32_t to, uint32_t count);

  static uint32_t Spread(uint8_t b) { return b * 0x01010101u; }

 private:
  AlignedVector<uint32_t> cells_;
};

}  // namespace wd::bench
