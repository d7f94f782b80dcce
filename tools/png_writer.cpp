#include "tools/png_writer.h"

#include <png.h>

#include "tools/file_output.h"

namespace wd::tools {

const std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

std::vector<uint8_t> ScreenIndices(const machine::Adapter& adapter) {
  constexpr int kW = machine::Adapter::kWidth;
  constexpr int kH = machine::Adapter::kHeight;
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out[static_cast<size_t>(y) * kW + x] = adapter.Pixel(x, y);
  return out;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Runs libpng over prepared rows. Kept free of objects with destructors, because libpng
// reports errors by a long jump back into this frame.
bool Encode(std::vector<uint8_t>* out, png_bytepp rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b};
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePalettedPng(std::span<const uint8_t> indices, int width, int height) {
  if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * height)
    throw OutputError("PNG: the image size does not match its pixels");
  // Two pixels a byte, the left one in the high nibble.
  const size_t rowBytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> packed(rowBytes * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t c = indices[static_cast<size_t>(y) * width + x] & 0x0F;
      packed[y * rowBytes + x / 2] |= static_cast<uint8_t>((x & 1) ? c : c << 4);
    }
  }
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = packed.data() + y * rowBytes;
  std::vector<uint8_t> out;
  if (!Encode(&out, rows.data(), width, height)) throw OutputError("PNG: libpng failed to encode");
  return out;
}

std::vector<uint8_t> EncodeScreenPng(const machine::Adapter& adapter) {
  return EncodePalettedPng(ScreenIndices(adapter), machine::Adapter::kWidth,
                           machine::Adapter::kHeight);
}

void WriteScreenPng(const std::string& path, const machine::Adapter& adapter) {
  WriteFileAtomic(path, EncodeScreenPng(adapter));
}

}  // namespace wd::tools
