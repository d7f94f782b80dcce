// What the viewer's window shows, apart from any window library: display memory in the
// standard palette at a zoom, rows 0-767 and, when asked for, the off-screen rows below them
// after a marked gap; which display pixel lies under a window point; and the viewer's own
// status line (zoom, scroll, the pixel under the pointer) and key list.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/adapter.h"
#include "tools/view/view_image.h"

namespace wd::tools {

struct Zoom {
  int num;
  int den;  // 1 or 2
};
inline constexpr std::array<Zoom, 5> kZoomLevels = {{{1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}};
inline constexpr int kDefaultZoomLevel = 1;  // 1:1
// The off-screen view frames the rows past 767: a band of this many window pixels between row
// 767 and row 768 that holds the label (OffscreenLabel), and a rule of kOffscreenEnd pixels
// under the last row, both in kGapColor, at every zoom.
inline constexpr int kOffscreenGap = 20;
inline constexpr int kOffscreenEnd = 4;

struct ViewLayout {
  int zoomLevel = kDefaultZoomLevel;
  bool offscreen = false;
  int scrollX = 0;  // window pixels of the memory picture scrolled out at the left and top
  int scrollY = 0;
};

// Colours of the window outside the screen.
inline constexpr uint32_t kGapColor = 0x803030;
inline constexpr uint32_t kStatusBackground = 0x1C2430;
inline constexpr uint32_t kStatusText = 0xE8E8E8;
inline constexpr uint32_t kStatusAlert = 0xFF7060;

// Rows of display memory past row 767.
int OffscreenRows(const machine::Adapter& adapter);
// Size in window pixels of the memory picture.
int PictureWidth(const ViewLayout& layout);
int PictureHeight(const machine::Adapter& adapter, const ViewLayout& layout);
// The label of the band over the off-screen rows: "off-screen memory: rows 768-1023, not on
// the screen" (short enough for the window at zoom 1/2).
std::string OffscreenLabel(const machine::Adapter& adapter);
// The status lines cut to lines of at most `maxChars` characters (the status font is
// monospaced): each line breaks after its last "; " or ", " or space that fits, else at
// `maxChars`. Every character of every line is kept.
std::vector<std::string> WrapStatusLines(const std::vector<std::string>& lines, size_t maxChars);
// Keeps the scroll position inside the picture for a picture area of this size.
void ClampScroll(const machine::Adapter& adapter, ViewLayout& layout, int viewWidth,
                 int viewHeight);

// Every row of display memory at 1:1, or at half size (each pixel one of the palette colours
// of its 2 x 2 block, as HalfSizeIndex picks it): the texture the window scales and shows.
Image MemoryImage(const machine::Adapter& adapter, bool halfSize);

// The colour index a half-size pixel shows for the 2 x 2 block a b / c d: the index most of
// the block's non-zero pixels have (the first of them in reading order on a tie), 0 for a
// block of colour 0 alone. A line or dot one pixel wide keeps its colour; nothing is averaged.
uint8_t HalfSizeIndex(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// The display pixel under a window point of the picture area, or nothing over the gap, past
// the picture, or outside the area.
struct PixelUnderPointer {
  int x = 0;
  int y = 0;  // display memory row: 768 and beyond are off the screen
  uint8_t color = 0;
};
std::optional<PixelUnderPointer> PixelAt(const machine::Adapter& adapter, const ViewLayout& layout,
                                         int viewWidth, int viewHeight, int windowX, int windowY);

// "zoom 2, scroll x 128 y 64; x 512 y 300: colour 12, planes 3-0 1100" (scroll in display
// pixels: the top-left pixel of the view).
std::string ViewStatusLine(const ViewLayout& layout,
                           const std::optional<PixelUnderPointer>& pointer);

// The keys, one a line, for `wd1024 view --help` and the help overlay.
const std::vector<std::string_view>& ViewKeyLines();

}  // namespace wd::tools
