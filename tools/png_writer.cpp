#include "tools/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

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

namespace {

// Colour index of pixel `bit` (7 = leftmost) of a display cell: plane p gives bit p.
uint8_t CellPixel(uint32_t cell, int bit) {
  const uint32_t column = (cell >> bit) & 0x01010101u;  // bit `bit` of each plane byte
  return static_cast<uint8_t>((column | column >> 7 | column >> 14 | column >> 21) & 0x0F);
}

}  // namespace

std::vector<uint8_t> RowIndices(const machine::Adapter& adapter, int firstRow, int rows) {
  constexpr int kW = machine::Adapter::kWidth;
  std::vector<uint8_t> out(static_cast<size_t>(kW) * rows);
  // One display cell holds eight pixels of all four planes, row after row.
  uint8_t* pixel = out.data();
  const uint32_t begin = static_cast<uint32_t>(firstRow) * (kW / 8);
  for (uint32_t addr = begin; addr < begin + static_cast<uint32_t>(kW / 8) * rows; ++addr) {
    const uint32_t cell = adapter.Cell(addr);
    for (int bit = 7; bit >= 0; --bit) *pixel++ = CellPixel(cell, bit);
  }
  return out;
}

std::vector<uint8_t> ScreenIndices(const machine::Adapter& adapter) {
  return RowIndices(adapter, 0, machine::Adapter::kHeight);
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Runs libpng over prepared rows: 4-bit rows indexing the EGA palette, or 8-bit RGB rows. Kept
// free of objects with destructors, because libpng reports errors by a long jump back into this
// frame.
// libpng's complaint, kept for the message instead of printed.
struct PngTrouble {
  char message[128] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
  std::snprintf(trouble->message, sizeof trouble->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool Encode(std::vector<uint8_t>* out, png_bytepp rows, int width, int height, bool paletted,
            PngTrouble* trouble) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, trouble, OnPngError, OnPngWarning);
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
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               paletted ? 4 : 8, paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (paletted) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
      palette[i] = {kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b};
    png_set_PLTE(png, info, palette, 16);
    // A screen is long runs of one byte. zlib's run-length strategy codes them about as small
    // as its default and several times faster; the default's hash chains are slow on runs.
    png_set_compression_strategy(png, Z_RLE);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace {

std::vector<uint8_t> EncodePacked(std::vector<uint8_t>& packed, size_t rowBytes, int width,
                                  int height, bool paletted = true) {
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = packed.data() + y * rowBytes;
  std::vector<uint8_t> out;
  PngTrouble trouble;
  if (!Encode(&out, rows.data(), width, height, paletted, &trouble)) {
    // libpng reports a failed allocation as any other error; it is the program's out of memory.
    if (trouble.message[0] == '\0' || std::strstr(trouble.message, "memory") != nullptr)
      throw std::bad_alloc();
    throw OutputError(std::string("PNG: libpng failed to encode: ") + trouble.message);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeRgbPng(std::span<const uint8_t> rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
    throw OutputError("PNG: the image size does not match its pixels");
  std::vector<uint8_t> packed(rgb.begin(), rgb.end());
  return EncodePacked(packed, static_cast<size_t>(width) * 3, width, height, false);
}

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
  return EncodePacked(packed, rowBytes, width, height);
}

namespace {

// For a plane byte, its eight pixel bits placed where plane 0's bit of each pixel goes in four
// bytes of the packed row (two pixels a byte, the left one in the high nibble), as a
// little-endian word: pixel i is bit 7 - i of the plane byte.
constexpr std::array<uint32_t, 256> kNibbleSpread = [] {
  std::array<uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (0x80 >> i)) t[b] |= 1u << (8 * (i / 2) + (i % 2 == 0 ? 4 : 0));
  return t;
}();

}  // namespace

std::vector<uint8_t> EncodeScreenPng(const machine::Adapter& adapter) {
  // Packed straight from display memory: each cell's eight pixels make four bytes, plane p
  // giving bit p of each nibble.
  constexpr int kW = machine::Adapter::kWidth;
  constexpr int kH = machine::Adapter::kHeight;
  constexpr size_t kRowBytes = kW / 2;
  std::vector<uint8_t> packed(kRowBytes * kH);
  uint8_t* out = packed.data();
  for (uint32_t addr = 0; addr < static_cast<uint32_t>(kW / 8) * kH; ++addr, out += 4) {
    const uint32_t cell = adapter.Cell(addr);
    const uint32_t word = kNibbleSpread[cell & 0xFF] | kNibbleSpread[(cell >> 8) & 0xFF] << 1 |
                          kNibbleSpread[(cell >> 16) & 0xFF] << 2 | kNibbleSpread[cell >> 24] << 3;
    for (int j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(word >> (8 * j));
  }
  return EncodePacked(packed, kRowBytes, kW, kH);
}

void WriteScreenPng(const std::string& path, const machine::Adapter& adapter) {
  WriteFileAtomic(path, EncodeScreenPng(adapter));
}

}  // namespace wd::tools
