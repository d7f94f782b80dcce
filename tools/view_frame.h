// The viewer's window picture, drawn in software: display memory in the standard palette at a
// zoom, rows 0-767 and, when asked for, the off-screen rows below them after a marked gap, and
// under it the status lines in the viewer's own font.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "machine/adapter.h"
#include "tools/view_image.h"

namespace wd::tools {

struct Zoom {
  int num;
  int den;  // 1 or 2
};
inline constexpr std::array<Zoom, 5> kZoomLevels = {{{1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}};
inline constexpr int kDefaultZoomLevel = 1;  // 1:1
// Window pixels between row 767 and row 768 in the off-screen view.
inline constexpr int kOffscreenGap = 4;
inline constexpr int kStatusLines = 3;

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

// Size in window pixels of the memory picture.
int PictureWidth(const ViewLayout& layout);
int PictureHeight(const machine::Adapter& adapter, const ViewLayout& layout);
// The status font's scale for a window width, and the status area's height at that scale.
int StatusScale(int windowWidth);
int StatusHeight(int scale);
// Keeps the scroll position inside the picture for a window of this size.
void ClampScroll(const machine::Adapter& adapter, ViewLayout& layout, int width, int height);

// The whole window: the picture from the scroll position, then the status area at the bottom.
// The last status line is drawn in the alert colour when `alert` is set.
Image ComposeFrame(const machine::Adapter& adapter, const std::vector<std::string>& status,
                   bool alert, const ViewLayout& layout, int width, int height);

}  // namespace wd::tools
