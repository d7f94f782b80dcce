/*
 * Paints rectangles into an image and encodes an image as an RGB PNG in memory. EncodeRgbPng
 * unpacks the pixels to three bytes each and owns the buffers, while Encode drives libpng with
 * bare pointers, so a long jump skips no destructor in its frame. The encoded bytes reach the
 * output vector through AppendBytes, and a false from Encode becomes an OutputError.
 */
#include "tools/view_image.h"

#include <png.h>

#include <algorithm>

#include "tools/file_output.h"

namespace wd::tools {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A null flush function would make libpng use its default, which treats the vector pointer as a
// FILE.
void NoFlush(png_structp) {}

// Kept free of objects with destructors: libpng reports errors by a long jump into this frame.
bool Encode(std::vector<uint8_t>* out, png_bytepp rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 at first and nonzero when a libpng call below fails, so it must come before those
  // calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void Image::FillRect(int x, int y, int w, int h, uint32_t p) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  // x = -3 with w = 10 is clipped to columns 0 to 6. A rectangle wholly outside must stop here, as
  // std::fill needs an ordered range.
  if (x0 >= x1 || y0 >= y1) return;
  for (int yy = y0; yy < y1; ++yy)
    std::fill(pixels.begin() + static_cast<size_t>(yy) * width + x0,
              pixels.begin() + static_cast<size_t>(yy) * width + x1, p);
}

std::vector<uint8_t> EncodeRgbPng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) throw OutputError("PNG: the image is empty");
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  std::vector<uint8_t> packed(rowBytes * image.height);
  // `packed` is sized from width and height, so `pixels` must hold exactly width * height entries.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb c = UnpackRgb(image.pixels[i]);
    packed[3 * i] = c.r;
    packed[3 * i + 1] = c.g;
    packed[3 * i + 2] = c.b;
  }
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = packed.data() + y * rowBytes;
  std::vector<uint8_t> out;
  if (!Encode(&out, rows.data(), image.width, image.height))
    throw OutputError("PNG: libpng failed to encode");
  return out;
}

}  // namespace wd::tools
