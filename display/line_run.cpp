// The physical solid lines, as runs of latched writes along the line walk.
#include "display/line_run.h"

#include <utility>

#include "display/addressing.h"
#include "driver/line_step.h"
#include "driver/variables.h"

namespace wd {
namespace {

// `count` latched writes of the walk `w` from its pixel, in the half already selected: one run.
template <bool kAlongX>
void RunFrom(const detail::WalkState& w, int32_t count) {
  platform::WindowLatchedLine(PixelOffset(static_cast<int>(w.x), static_cast<int>(w.y)),
                              kPixelMask[w.x & 7], static_cast<uint16_t>(count), kAlongX,
                              w.step < 0, static_cast<int16_t>(w.error),
                              static_cast<int16_t>(w.straight), static_cast<int16_t>(w.diagonal));
}

// LatchedLineWalk along its major axis.
template <bool kAlongX>
void DrawWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t major, int32_t minor) {
  detail::WalkState w = detail::StartWalk<kAlongX>(x0, y0, x1, y1, major, minor, 0);
  const int32_t lastY = kAlongX ? w.y + w.step * minor : w.y + major;
  ForgetBankHalf();
  SelectHalfForRow(w.y);
  if (!AcrossSeam(static_cast<int>(w.y), static_cast<int>(lastY)))
    return RunFrom<kAlongX>(w, major + 1);
  // The rows, and so the steps, before the crossing; then the walk as it stands at the first
  // pixel past it.
  const int32_t rows = RowsToSeam(static_cast<int>(w.y));
  const int32_t k = kAlongX ? static_cast<int32_t>(detail::FirstStepWithMinor(
                                  static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
                                  static_cast<uint32_t>(rows)))
                            : rows;
  const int32_t stepped = kAlongX ? rows
                                  : static_cast<int32_t>(detail::MinorStepsIn<uint32_t>(
                                        static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
                                        static_cast<uint32_t>(k)));
  RunFrom<kAlongX>(w, k);
  detail::AdvanceWalk<kAlongX>(w, k, stepped);
  SelectHalfForRow(w.y);
  RunFrom<kAlongX>(w, major + 1 - k);
}

}  // namespace

void LatchedDiagonal(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const bool rightward = (x1 - x0) == (y1 - y0);
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // A y walk whose error term stays 1: each step is one row down and one pixel across.
  detail::WalkState w{x0, y0, rightward ? 1 : -1, 0, 0, 1};
  (void)AddressPixel(x0, y0);
  const int32_t rows = y1 - y0 + 1;
  // A last pixel on row 511 counts as crossing: the walk's step down from it selects.
  if (!AcrossSeam(static_cast<int>(y0), static_cast<int>(y1) + 1)) return RunFrom<false>(w, rows);
  const int32_t before = RowsToSeam(static_cast<int>(y0));
  RunFrom<false>(w, before);
  SelectHalfForRow(static_cast<int>(y0 + before));
  if (rows == before) return;
  w.x += before * w.step;
  w.y = y0 + before;
  RunFrom<false>(w, rows - before);
}

void LatchedLineWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t adx, int32_t ady) {
  if (adx > ady) return DrawWalk<true>(x0, y0, x1, y1, adx, ady);
  DrawWalk<false>(x0, y0, x1, y1, ady, adx);
}

}  // namespace wd
