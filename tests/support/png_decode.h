// Decodes the PNGs the command line writes, for tests: a paletted PNG back into its palette
// and one palette index a pixel. Needs libpng, which tests of the command line get through
// wd_tools.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/output/png_writer.h"

namespace wd::test {

using tools::Rgb;

struct DecodedPng {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  std::vector<Rgb> palette;
  std::vector<uint8_t> indices;  // one byte a pixel
};

namespace png_decode_detail {

struct ReadCursor {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

inline void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (c->pos + n > c->bytes->size()) png_error(png, "read past the end");
  std::copy_n(c->bytes->data() + c->pos, n, out);
  c->pos += n;
}

}  // namespace png_decode_detail

// Decodes a paletted PNG into palette indices, one byte a pixel.
inline DecodedPng DecodePng(const std::vector<uint8_t>& bytes) {
  DecodedPng d;
  png_decode_detail::ReadCursor cursor{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = false;
    return d;
  }
  png_set_read_fn(png, &cursor, png_decode_detail::ReadFromMemory);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bitDepth = png_get_bit_depth(png, info);
  d.colorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count))
    for (int i = 0; i < count; ++i)
      d.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  png_set_packing(png);
  png_read_update_info(png, info);
  d.indices.assign(static_cast<size_t>(d.width) * d.height, 0xEE);
  rows.resize(d.height);
  for (uint32_t y = 0; y < d.height; ++y)
    rows[y] = d.indices.data() + static_cast<size_t>(y) * d.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  d.ok = true;
  return d;
}

inline DecodedPng DecodePngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return DecodePng(bytes);
}

struct RgbImage {
  bool ok = false;
  int width = 0, height = 0;
  uint32_t fileFormat = 0;   // libpng's PNG_FORMAT_ flags of the file as it is stored
  std::vector<uint8_t> rgb;  // three bytes a pixel
};

namespace png_decode_detail {

// The image libpng has begun to read, finished as 8-bit RGB.
inline RgbImage FinishRgb(png_image& image) {
  RgbImage out;
  out.fileFormat = image.format;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.ok = true;
  return out;
}

}  // namespace png_decode_detail

// Any PNG (the render's paletted pictures, the viewer's RGB shots, difference pictures) as
// 8-bit RGB, through libpng's own conversion.
inline RgbImage ReadRgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  return png_decode_detail::FinishRgb(image);
}

inline RgbImage ReadRgb(const std::vector<uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  return png_decode_detail::FinishRgb(image);
}

}  // namespace wd::test
