/*
 * Works out what the viewer shows without touching a window library: the size of the picture, the
 * image of display memory, the display pixel under a window point, and the status text. ViewLayout
 * carries the zoom, the off-screen switch and the scroll position through these functions, and
 * ClampScroll is the one that changes it. Its zoomLevel is used as an index into kZoomLevels
 * unchecked, so it must be valid on entry. MemoryImage and PixelAt both choose half-size colours
 * through HalfSizeIndex, so the colour reported is the colour drawn.
 */
#include "tools/view/view_frame.h"

#include <algorithm>

#include "tools/output/png_writer.h"

namespace wd::tools {
namespace {

constexpr int kWidth = machine::Adapter::kWidth;
constexpr int kVisibleRows = machine::Adapter::kHeight;

// Multiplies before dividing, so 1/2 does not collapse to 0. Division rounds down: at zoom 3,
// window pixel 7 belongs to display pixel 2, and at 1/2, window pixel 10 starts at display pixel
// 20.
int Scaled(int n, const Zoom& z) { return n * z.num / z.den; }
int Unscaled(int n, const Zoom& z) { return n * z.den / z.num; }

std::string ZoomName(const Zoom& z) {
  return z.den == 1 ? std::to_string(z.num) : std::to_string(z.num) + "/" + std::to_string(z.den);
}

}  // namespace

int OffscreenRows(const machine::Adapter& a) {
  const int rows = static_cast<int>(a.PlaneBytes() / machine::Adapter::kRowBytes);
  // Memory smaller than the screen gives 0 rather than a negative count, which the callers take as
  // no off-screen part.
  return std::max(0, rows - kVisibleRows);
}

int PictureWidth(const ViewLayout& layout) { return Scaled(kWidth, kZoomLevels[layout.zoomLevel]); }

int PictureHeight(const machine::Adapter& adapter, const ViewLayout& layout) {
  const Zoom& z = kZoomLevels[layout.zoomLevel];
  // The gap and the closing rule are already window pixels and are not scaled. With 256 off-screen
  // rows at zoom 1/2 the height is 384 + 20 + 128 + 4 = 536. PixelAt takes the same layout apart,
  // so the two must change together.
  int h = Scaled(kVisibleRows, z);
  if (layout.offscreen && OffscreenRows(adapter) > 0)
    h += kOffscreenGap + Scaled(OffscreenRows(adapter), z) + kOffscreenEnd;
  return h;
}

std::string OffscreenLabel(const machine::Adapter& adapter) {
  return "off-screen memory: rows 768-" +
         std::to_string(kVisibleRows + OffscreenRows(adapter) - 1) + ", not on the screen";
}

std::vector<std::string> WrapStatusLines(const std::vector<std::string>& lines, size_t maxChars) {
  // The floor guarantees progress: with a limit of 0 the loop below would cut nothing and never
  // end.
  maxChars = std::max<size_t>(maxChars, 8);
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    while (rest.size() > maxChars) {
      // The last break that fits: after "; " or ", ", else after a space, else none.
      size_t cut = std::string_view::npos;
      // Searching one character past the limit lets the space of a mark fall just outside the
      // line. With a limit of 10, "zoom 2, scroll x 128" breaks into "zoom 2,", "scroll x" and
      // "128"; the space at each break is dropped.
      for (const std::string_view mark : {"; ", ", "}) {
        const size_t at = rest.substr(0, maxChars + 1).rfind(mark);
        if (at != std::string_view::npos && at > 0 && (cut == std::string_view::npos || at > cut))
          cut = at;
      }
      size_t next;
      if (cut != std::string_view::npos) {
        next = cut + 2;
        cut += 1;  // the ';' or ',' ends the line
      } else if (const size_t space = rest.substr(0, maxChars + 1).rfind(' ');
                 space != std::string_view::npos && space > 0) {
        cut = space;
        next = space + 1;
      } else {
        cut = next = maxChars;
      }
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(next);
    }
    // Also runs for an empty input line, which therefore stays as an empty line.
    out.emplace_back(rest);
  }
  return out;
}

void ClampScroll(const machine::Adapter& adapter, ViewLayout& layout, int viewWidth,
                 int viewHeight) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a picture
  // smaller than the view ends at scroll 0. Zooming, resizing or hiding the off-screen rows can
  // leave an old scroll position out of range until this runs.
  layout.scrollX = std::clamp(layout.scrollX, 0, std::max(0, PictureWidth(layout) - viewWidth));
  layout.scrollY = std::clamp(
      layout.scrollY, 0, std::max(0, PictureHeight(adapter, layout) - std::max(0, viewHeight)));
}

uint8_t HalfSizeIndex(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t block[4] = {a, b, c, d};
  uint8_t best = 0;
  int bestCount = 0;
  for (int i = 0; i < 4; ++i) {
    // Colour 0 does not compete, otherwise a thin line on black would lose to its background: 0 0
    // 0 5 gives 5.
    if (block[i] == 0) continue;
    int count = 0;
    for (int j = 0; j < 4; ++j) count += block[j] == block[i];
    // Strictly greater, so the earlier pixel wins a tie: 5 3 0 0 gives 5, while 5 3 3 0 gives 3.
    if (count > bestCount) {
      best = block[i];
      bestCount = count;
    }
  }
  return best;
}

Image MemoryImage(const machine::Adapter& adapter, bool halfSize) {
  const int rows = kVisibleRows + OffscreenRows(adapter);
  const std::vector<uint8_t> indices = RowIndices(adapter, 0, rows);
  // Packed once here, so each pixel below costs only a lookup; the indices must be 0-15.
  std::array<uint32_t, 16> palette;
  for (int i = 0; i < 16; ++i) palette[i] = PackRgb(kEgaPalette[i]);
  if (!halfSize) {
    Image image(kWidth, rows);
    for (size_t i = 0; i < indices.size(); ++i) image.pixels[i] = palette[indices[i]];
    return image;
  }
  // Rounding down means that the lower row of each pair, 2y + 1, stays inside the indices.
  Image image(kWidth / 2, rows / 2);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* top = indices.data() + static_cast<size_t>(2 * y) * kWidth;
    const uint8_t* bottom = top + kWidth;
    for (int x = 0; x < image.width; ++x)
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          palette[HalfSizeIndex(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1])];
  }
  return image;
}

std::optional<PixelUnderPointer> PixelAt(const machine::Adapter& adapter, const ViewLayout& layout,
                                         int viewWidth, int viewHeight, int windowX, int windowY) {
  if (windowX < 0 || windowY < 0 || windowX >= viewWidth || windowY >= viewHeight)
    return std::nullopt;
  const Zoom& z = kZoomLevels[layout.zoomLevel];
  // From here on the point is in picture coordinates, with the scrolled-out part added back.
  const int px = windowX + layout.scrollX, py = windowY + layout.scrollY;
  if (px >= PictureWidth(layout) || py >= PictureHeight(adapter, layout)) return std::nullopt;
  const int visibleHeight = Scaled(kVisibleRows, z);
  int row;
  if (py < visibleHeight) {
    row = Unscaled(py, z);
  } else if (py < visibleHeight + kOffscreenGap) {
    return std::nullopt;
  } else {
    row = kVisibleRows + Unscaled(py - visibleHeight - kOffscreenGap, z);
    // The closing rule counts in the picture height but holds no memory. At zoom 2 with 256
    // off-screen rows it starts at 1536 + 20 + 512 = 2068, which would come out as row 1024.
    if (row >= kVisibleRows + OffscreenRows(adapter)) return std::nullopt;  // the closing rule
  }
  PixelUnderPointer p;
  p.x = Unscaled(px, z);
  p.y = row;
  p.color = adapter.Pixel(p.x, p.y);
  if (z.den == 2) {
    // Half size: the pixel of the 2 x 2 block whose colour the window shows.
    const uint8_t shown =
        HalfSizeIndex(adapter.Pixel(p.x, row), adapter.Pixel(p.x + 1, row),
                      adapter.Pixel(p.x, row + 1), adapter.Pixel(p.x + 1, row + 1));
    for (int k = 3; k >= 0; --k) {
      const int x = p.x + (k & 1), y = row + (k >> 1);
      if (adapter.Pixel(x, y) == shown) p = {x, y, shown};
    }
  }
  return p;
}

std::string ViewStatusLine(const ViewLayout& layout,
                           const std::optional<PixelUnderPointer>& pointer) {
  const Zoom& z = kZoomLevels[layout.zoomLevel];
  // Scroll is kept in window pixels but told in display pixels: scrollX 256 at zoom 2 reads as x
  // 128.
  std::string line = "zoom " + ZoomName(z) + ", scroll x " +
                     std::to_string(Unscaled(layout.scrollX, z)) + " y " +
                     std::to_string(Unscaled(layout.scrollY, z));
  if (!pointer) return line + "; h: keys";
  line += "; x " + std::to_string(pointer->x) + " y " + std::to_string(pointer->y);
  if (pointer->y >= kVisibleRows)
    line += " (off-screen row " + std::to_string(pointer->y - kVisibleRows) + ")";
  line += ": colour " + std::to_string(pointer->color) + ", planes 3-0 ";
  // Highest plane first, to match the "3-0" label: colour 12 gives 1100.
  for (int p = 3; p >= 0; --p) line += (pointer->color >> p) & 1 ? '1' : '0';
  return line;
}

const std::vector<std::string_view>& ViewKeyLines() {
  // Built on the first call and kept, so the returned reference stays valid; the views point at
  // string literals.
  static const std::vector<std::string_view> kLines = {
      "space        run the next call (and the directives before it)",
      "enter        run on to the next .png or .pause directive, or to the end",
      "r            read the script again and start over",
      "+ / -        zoom in / out (1/2, 1, 2, 3, 4)",
      "o            show or hide the off-screen display memory, rows 768 and beyond, framed",
      "page down    run the next 10 calls; page up goes back 10 calls",
      "home / end   back to the start of the script / run on to its end",
      "arrows/wheel scroll; t goes back to the top left",
      "pointer      the status line tells the pixel under it: x, y, colour, plane bits",
      "h            show or hide this list",
      "q, escape    quit",
  };
  return kLines;
}

}  // namespace wd::tools
