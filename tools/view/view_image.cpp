/*
 * Paints clipped rectangles into an image of packed pixels and encodes such an image as a PNG by
 * unpacking it to three bytes a pixel for the overload that takes raw bytes.
 */
#include "tools/view/view_image.h"

#include <algorithm>

#include "tools/output/file_output.h"

namespace wd::tools {

void Image::FillRect(int x, int y, int w, int h, uint32_t p) {
  // Clipping allows rectangles partly outside: x -5 with w 10 paints columns 0-4.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int yy = y0; yy < y1; ++yy)
    std::fill(pixels.begin() + static_cast<size_t>(yy) * width + x0,
              pixels.begin() + static_cast<size_t>(yy) * width + x1, p);
}

std::vector<uint8_t> EncodeRgbPng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) throw OutputError("PNG: the image is empty");
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  std::vector<uint8_t> packed(rowBytes * image.height);
  // Requires pixels to hold no more than width * height entries, the size packed was given.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb c = UnpackRgb(image.pixels[i]);
    packed[3 * i] = c.r;
    packed[3 * i + 1] = c.g;
    packed[3 * i + 2] = c.b;
  }
  return EncodeRgbPng(packed, image.width, image.height);
}

}  // namespace wd::tools
