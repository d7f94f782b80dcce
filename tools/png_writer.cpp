#include "tools/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tools/file_output.h"
#include "tools/png_deflate.h"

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

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out,
               static_cast<uint32_t>(libdeflate_crc32(0, out.data() + typeAt, data.size() + 4)));
}

size_t RowStride(int width, bool paletted) {
  return 1 + (paletted ? (static_cast<size_t>(width) + 1) / 2 : static_cast<size_t>(width) * 3);
}

// The level of libdeflate for RGB pictures (the viewer's window shots): its fastest.
constexpr int kDeflateLevel = 1;

// Frees a libdeflate compressor.
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::vector<uint8_t> PngFile(const PngRows& rows, std::span<const uint8_t> zlibStream) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  out.reserve(8 + 25 + 60 + zlibStream.size() + 24);
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(rows.width));
  PutBigEndian(header, static_cast<uint32_t>(rows.height));
  header.push_back(rows.paletted ? 4 : 8);  // bit depth
  header.push_back(rows.paletted ? 3 : 2);  // colour type: palette or RGB
  header.push_back(0);                      // deflate
  header.push_back(0);                      // the standard filters
  header.push_back(0);                      // no interlace
  PutChunk(out, "IHDR", header);
  if (rows.paletted) {
    std::vector<uint8_t> palette;
    for (const Rgb& c : kEgaPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
    PutChunk(out, "PLTE", palette);
  }
  PutChunk(out, "IDAT", zlibStream);
  PutChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodePngRows(const PngRows& rows) {
  if (rows.paletted) {
    // A screen's bytes are mostly runs and repeats of the row above. Measured on the densest
    // screen (bench/png_encoders_bench.cpp), the coder made for them takes half the time of
    // libdeflate's fastest level on one thread, for a file 5 % smaller, and its four strips a
    // quarter of that time on four; libpng with zlib took twice libdeflate's time.
    return PngFile(rows, DeflateRows(rows.bytes, RowStride(rows.width, true)));
  }
  // The compressor's tables are made once; a render may write thousands of frames.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) {
    compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor) throw std::bad_alloc();
  }
  std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), rows.bytes.size()));
  const size_t n = libdeflate_zlib_compress(compressor.get(), rows.bytes.data(), rows.bytes.size(),
                                            stream.data(), stream.size());
  stream.resize(n);
  return PngFile(rows, stream);
}

std::vector<uint8_t> EncodeRgbPng(std::span<const uint8_t> rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
    throw OutputError("PNG: the image size does not match its pixels");
  PngRows rows{width, height, false, {}};
  const size_t stride = RowStride(width, false);
  rows.bytes.resize(stride * height);
  for (int y = 0; y < height; ++y) {
    rows.bytes[y * stride] = 0;
    std::memcpy(&rows.bytes[y * stride + 1], rgb.data() + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(width) * 3);
  }
  return EncodePngRows(rows);
}

std::vector<uint8_t> EncodePalettedPng(std::span<const uint8_t> indices, int width, int height) {
  if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * height)
    throw OutputError("PNG: the image size does not match its pixels");
  // Two pixels a byte, the left one in the high nibble, after each row's filter byte.
  PngRows rows{width, height, true, {}};
  const size_t stride = RowStride(width, true);
  rows.bytes.assign(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &rows.bytes[y * stride + 1];
    for (int x = 0; x < width; ++x) {
      const uint8_t c = indices[static_cast<size_t>(y) * width + x] & 0x0F;
      row[x / 2] |= static_cast<uint8_t>((x & 1) ? c : c << 4);
    }
  }
  return EncodePngRows(rows);
}

namespace {

// For plane p and a plane byte, its eight pixel bits placed where plane p's bit of each pixel
// goes in four bytes of the packed row (two pixels a byte, the left one in the high nibble), as
// a little-endian word: pixel i is bit 7 - i of the plane byte.
constexpr std::array<std::array<uint32_t, 256>, 4> kNibbleSpread = [] {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int p = 0; p < 4; ++p)
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) t[p][b] |= 1u << (8 * (i / 2) + (i % 2 == 0 ? 4 : 0) + p);
  return t;
}();

}  // namespace

PngRows ScreenPngRows(const machine::Adapter& adapter) {
  // Packed straight from display memory: each cell's eight pixels make four bytes, plane p
  // giving bit p of each nibble.
  constexpr int kW = machine::Adapter::kWidth;
  constexpr int kH = machine::Adapter::kHeight;
  constexpr uint32_t kCellsPerRow = kW / 8;
  PngRows rows{kW, kH, true, {}};
  const size_t stride = RowStride(kW, true);
  rows.bytes.resize(stride * kH);
  // Display memory as Cell() reads it: planes smaller than the screen read FFh past their end.
  const std::vector<uint32_t>& memory = adapter.Memory();
  std::vector<uint32_t> padded;
  const uint32_t* cells = memory.data();
  if (memory.size() < size_t{kCellsPerRow} * kH) {
    padded.assign(size_t{kCellsPerRow} * kH, 0xFFFFFFFFu);
    std::copy(memory.begin(), memory.end(), padded.begin());
    cells = padded.data();
  }
  for (int y = 0; y < kH; ++y, cells += kCellsPerRow) {
    uint8_t* out = &rows.bytes[y * stride];
    *out++ = 0;  // no filter
    for (uint32_t x = 0; x < kCellsPerRow; ++x, out += 4) {
      const uint32_t cell = cells[x];
      const uint32_t word = kNibbleSpread[0][cell & 0xFF] | kNibbleSpread[1][(cell >> 8) & 0xFF] |
                            kNibbleSpread[2][(cell >> 16) & 0xFF] | kNibbleSpread[3][cell >> 24];
      for (int j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(word >> (8 * j));
    }
  }
  return rows;
}

std::vector<uint8_t> EncodeScreenPng(const machine::Adapter& adapter) {
  return EncodePngRows(ScreenPngRows(adapter));
}

void WriteScreenPng(const std::string& path, const machine::Adapter& adapter) {
  WriteFileAtomic(path, EncodeScreenPng(adapter));
}

}  // namespace wd::tools
