// The viewer's picture of its window: 32-bit pixels 00RRGGBB, row after row, and its PNG form
// for window shots.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/output/png_writer.h"

namespace wd::tools {

inline constexpr uint32_t PackRgb(const Rgb& c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}
inline constexpr Rgb UnpackRgb(uint32_t p) {
  return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Image() = default;
  Image(int w, int h, uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, uint32_t p) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = p;
  }
  // Fills the part of the rectangle that lies in the image.
  void FillRect(int x, int y, int w, int h, uint32_t p);
};

// An 8-bit RGB PNG of the image. Throws OutputError if libpng fails.
std::vector<uint8_t> EncodeRgbPng(const Image& image);

}  // namespace wd::tools
