/*
 * Composes the window picture in two parts: display memory above, status lines below. The size
 * functions scale the picture, ClampScroll bounds the scroll position by those sizes, and
 * ComposeFrame maps each window row back to a memory row and decodes its four planes into colours.
 * That mapping must undo exactly what PictureHeight adds up, gap included. ComposeFrame does not
 * check the scroll position, so ClampScroll has to run first with the same window size.
 */
#include "tools/view_frame.h"

#include <algorithm>

#include "tools/png_writer.h"
#include "tools/view_font.h"

namespace wd::tools {
namespace {

constexpr int kWidth = machine::Adapter::kWidth;
constexpr int kVisibleRows = machine::Adapter::kHeight;
constexpr int kStatusPadding = 4;

int OffscreenRows(const machine::Adapter& a) {
  const int rows = static_cast<int>(a.PlaneBytes() / machine::Adapter::kRowBytes);
  return std::max(0, rows - kVisibleRows);
}

// Multiplies before dividing, so 1:2 turns 768 rows into 384. An odd count rounds down, which
// keeps the second row of each half-size pair inside the picture.
int Scaled(int n, const Zoom& z) { return n * z.num / z.den; }

// Colour indices of one row of display memory (any row, visible or not).
void RowIndices(const machine::Adapter& a, int row, uint8_t* out) {
  const uint32_t base = static_cast<uint32_t>(row) * machine::Adapter::kRowBytes;
  for (int byte = 0; byte < kWidth / 8; ++byte) {
    // A cell holds one byte per plane, plane 0 lowest, with bit 7 as the leftmost pixel. Colour 5
    // in the leftmost pixel sets bits 7 and 23.
    const uint32_t cell = a.Cell(base + static_cast<uint32_t>(byte));
    for (int bit = 0; bit < 8; ++bit) {
      const int shift = 7 - bit;
      uint8_t c = 0;
      for (int p = 0; p < 4; ++p) c |= static_cast<uint8_t>(((cell >> (8 * p + shift)) & 1) << p);
      out[byte * 8 + bit] = c;
    }
  }
}

uint32_t Average(const Rgb& a, const Rgb& b, const Rgb& c, const Rgb& d) {
  // Adding 2 rounds to the nearest value: 255, 255, 0 and 0 give 512 / 4 = 128.
  return PackRgb({static_cast<uint8_t>((a.r + b.r + c.r + d.r + 2) / 4),
                  static_cast<uint8_t>((a.g + b.g + c.g + d.g + 2) / 4),
                  static_cast<uint8_t>((a.b + b.b + c.b + d.b + 2) / 4)});
}

}  // namespace

int PictureWidth(const ViewLayout& layout) { return Scaled(kWidth, kZoomLevels[layout.zoomLevel]); }

int PictureHeight(const machine::Adapter& adapter, const ViewLayout& layout) {
  const Zoom& z = kZoomLevels[layout.zoomLevel];
  int h = Scaled(kVisibleRows, z);
  if (layout.offscreen && OffscreenRows(adapter) > 0)
    h += kOffscreenGap + Scaled(OffscreenRows(adapter), z);
  return h;
}

int StatusScale(int windowWidth) { return windowWidth >= 900 ? 2 : 1; }

int StatusHeight(int scale) { return kStatusLines * kCellHeight * scale + 2 * kStatusPadding; }

void ClampScroll(const machine::Adapter& adapter, ViewLayout& layout, int width, int height) {
  const int viewHeight = std::max(0, height - StatusHeight(StatusScale(width)));
  // The inner max keeps the upper bound at 0 when the picture is narrower than the window;
  // std::clamp needs low <= high.
  layout.scrollX = std::clamp(layout.scrollX, 0, std::max(0, PictureWidth(layout) - width));
  layout.scrollY =
      std::clamp(layout.scrollY, 0, std::max(0, PictureHeight(adapter, layout) - viewHeight));
}

Image ComposeFrame(const machine::Adapter& adapter, const std::vector<std::string>& status,
                   bool alert, const ViewLayout& layout, int width, int height) {
  Image image(width, height, 0);
  const Zoom& z = kZoomLevels[layout.zoomLevel];
  const int scale = StatusScale(width);
  const int statusTop = std::max(0, height - StatusHeight(scale));
  const int pictureWidth = PictureWidth(layout);
  const int pictureHeight = PictureHeight(adapter, layout);
  const int visibleHeight = Scaled(kVisibleRows, z);

  std::array<uint32_t, 16> palette;
  for (int i = 0; i < 16; ++i) palette[i] = PackRgb(kEgaPalette[i]);
  std::vector<uint8_t> rowA(kWidth), rowB(kWidth);
  // -1 matches no row. At 4:1 four window rows share one memory row, which is then decoded once.
  int cachedA = -1, cachedB = -1;

  for (int y = 0; y < statusTop; ++y) {
    const int py = y + layout.scrollY;
    if (py >= pictureHeight) break;
    // Which memory row(s) this window row shows.
    int memoryRow;
    if (py < visibleHeight) {
      memoryRow = py * z.den / z.num;
    } else if (py < visibleHeight + kOffscreenGap) {
      image.FillRect(0, y, std::min(width, pictureWidth - layout.scrollX), 1, kGapColor);
      continue;
    } else {
      // At 2:1 the visible part is 1536 pixels high and the gap takes 1536 to 1539, so py 1540 is
      // row 768.
      memoryRow = kVisibleRows + (py - visibleHeight - kOffscreenGap) * z.den / z.num;
    }
    if (memoryRow != cachedA) {
      RowIndices(adapter, memoryRow, rowA.data());
      cachedA = memoryRow;
    }
    uint32_t* out = image.pixels.data() + static_cast<size_t>(y) * width;
    const int columns = std::min(width, pictureWidth - layout.scrollX);
    if (z.den == 1) {
      for (int x = 0; x < columns; ++x) out[x] = palette[rowA[(x + layout.scrollX) / z.num]];
    } else {
      // Half size: each window pixel is the mean colour of a 2 x 2 block.
      if (memoryRow + 1 != cachedB) {
        RowIndices(adapter, memoryRow + 1, rowB.data());
        cachedB = memoryRow + 1;
      }
      for (int x = 0; x < columns; ++x) {
        // The picture is half of kWidth wide here, so sx + 1 stays within the decoded row.
        const int sx = 2 * (x + layout.scrollX);
        out[x] = Average(kEgaPalette[rowA[sx]], kEgaPalette[rowA[sx + 1]], kEgaPalette[rowB[sx]],
                         kEgaPalette[rowB[sx + 1]]);
      }
    }
  }

  image.FillRect(0, statusTop, width, height - statusTop, kStatusBackground);
  int textY = statusTop + kStatusPadding;
  for (size_t i = 0; i < status.size() && i < kStatusLines; ++i) {
    // The alert colour goes to the last element of `status`, which is where StatusLines puts the
    // failure text.
    const bool last = i + 1 == status.size();
    DrawStatusText(image, kStatusPadding, textY + scale, status[i],
                   alert && last ? kStatusAlert : kStatusText, scale);
    textY += kCellHeight * scale;
  }
  return image;
}

}  // namespace wd::tools
