// The line rasterizers: straight lines between two screen pixels that are already clipped,
// scaled and moved by the origin. Both end points are drawn. Each call begins with PresetDraw.
#pragma once

#include <cstdint>

namespace wd {

// Solid line. Both points on the screen. A horizontal pair must come with x0 <= x1 and a
// vertical pair with y0 <= y1; any other pair may come in either order.
void RasterLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Dashed line, in either order; the pattern starts at the left end of a line at most 45 degrees
// from horizontal and at the top end of any other. Both points on the screen.
void RasterDashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// The same two lines for end points that may lie off the screen (a clip window the host placed
// partly off it): the pixels drawn are those the rasterizer would draw on an unbounded screen,
// less the ones off the screen. Horizontal and vertical lines are cut at the screen edge and
// drawn by RasterLine; other lines are walked pixel by pixel. The order rule of RasterLine
// applies to RasterLineCut.
void RasterLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void RasterDashedLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace wd
