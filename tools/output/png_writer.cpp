#include "tools/output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "tools/output/file_output.h"
#include "tools/output/png_writer_runs.h"
#include "tools/output/work_pool.h"

// The checksums are taken by zlib's crc32_z and adler32_z: the x86 emulator library the program
// also links exports a crc32 of its own, a byte at a time, which the dynamic linker finds first
// and which is several times slower than zlib's.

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
  PutBigEndian(out, static_cast<uint32_t>(crc32_z(0, out.data() + typeAt, data.size() + 4)));
}

size_t RowStride(int width, bool paletted) {
  return 1 + (paletted ? (static_cast<size_t>(width) + 1) / 2 : static_cast<size_t>(width) * 3);
}

// The signature, IHDR and, for a paletted image, PLTE.
std::vector<uint8_t> PngHead(const PngRows& rows, size_t idatBytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  out.reserve(8 + 25 + 60 + 12 + idatBytes + 12);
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
  return out;
}

// A picture is compressed in this many strips of rows (a small one in one), side by side on the
// work pool. The number does not depend on the machine, so neither do the bytes.
constexpr size_t kStrips = 32;
constexpr size_t kMinStripBytes = 32 * 1024;

// One strip compressed: a raw deflate stream, and the checksums the file needs of it.
struct Strip {
  std::vector<uint8_t> deflated;
  uLong crc = 0;    // CRC-32 of `deflated`
  uLong adler = 0;  // Adler-32 of the rows it holds
};

// zlib's compressor of one kind, one a thread and kept: a render may write thousands of frames.
class Deflater {
 public:
  explicit Deflater(int strategy) : strategy_(strategy) {}
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }

  // `data` as raw deflate: ended by a sync flush (an empty stored block, which brings the
  // stream to a byte boundary) unless it is the last strip, so that the strips follow each
  // other byte for byte.
  void Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
    if (!ready_) {
      // Level 1: the fastest matching of the general strategy (Z_RLE's matching is the same at
      // every level); a window of 32 KB; zlib's usual memory.
      if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, strategy_) != Z_OK) throw std::bad_alloc();
      ready_ = true;
    } else {
      deflateReset(&z_);
    }
    // Room for all of it at once: zlib's bound, and the flush's empty block.
    out.resize(deflateBound(&z_, static_cast<uLong>(data.size())) + 16);
    z_.next_in = const_cast<Bytef*>(data.data());
    z_.avail_in = static_cast<uInt>(data.size());
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status != (last ? Z_STREAM_END : Z_OK) || z_.avail_in != 0 || z_.avail_out == 0)
      throw OutputError("PNG: zlib could not compress the picture");
    out.resize(out.size() - z_.avail_out);
  }

 private:
  int strategy_;
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace

std::vector<uint8_t> PngFile(const PngRows& rows, std::span<const uint8_t> zlibStream) {
  std::vector<uint8_t> out = PngHead(rows, zlibStream.size());
  PutChunk(out, "IDAT", zlibStream);
  PutChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodePngRows(const PngRows& rows, unsigned threads) {
  // The zlib stream in strips: a paletted picture by runs of one byte (DeflateRuns), which is
  // what a drawing's rows mostly are, an RGB one by zlib's general matching. Measured on the
  // densest screen (bench/png_encoders_bench.cpp), DeflateRuns takes a fraction of zlib's Z_RLE
  // time for the same matches; row filters make these files larger.
  const size_t stride = RowStride(rows.width, rows.paletted);
  const size_t n = rows.bytes.size();
  const size_t height = static_cast<size_t>(rows.height);
  const size_t strips = n < kMinStripBytes * 2 ? 1 : std::min(kStrips, height);
  const auto stripStart = [&](size_t s) { return height * s / strips * stride; };
  std::vector<Strip> coded(strips);
  RunPieces(strips, threads, [&](size_t s) {
    const std::span<const uint8_t> data(rows.bytes.data() + stripStart(s),
                                        stripStart(s + 1) - stripStart(s));
    Strip& strip = coded[s];
    strip.deflated.clear();
    if (rows.paletted) {
      DeflateRuns(data, s + 1 == strips, strip.deflated);
    } else {
      thread_local Deflater general(Z_DEFAULT_STRATEGY);
      general.Compress(data, s + 1 == strips, strip.deflated);
    }
    strip.crc = crc32_z(0, strip.deflated.data(), strip.deflated.size());
    strip.adler = adler32_z(1, data.data(), data.size());
  });

  // The file: head, one IDAT of the zlib header, the strips and the Adler-32, and IEND. The
  // header: deflate with a 32 KB window, no dictionary, the fastest level (7801h is a multiple
  // of 31).
  static constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
  size_t idat = sizeof kZlibHeader + 4;
  for (const Strip& strip : coded) idat += strip.deflated.size();
  std::vector<uint8_t> out = PngHead(rows, idat);
  PutBigEndian(out, static_cast<uint32_t>(idat));
  const size_t typeAt = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  out.insert(out.end(), kZlibHeader, kZlibHeader + sizeof kZlibHeader);
  // The checksums of the strips, taken side by side, joined.
  uLong crc = crc32_z(0, out.data() + typeAt, out.size() - typeAt);
  uLong adler = 1;
  for (size_t s = 0; s < strips; ++s) {
    const std::vector<uint8_t>& d = coded[s].deflated;
    out.insert(out.end(), d.begin(), d.end());
    crc = crc32_combine(crc, coded[s].crc, static_cast<z_off_t>(d.size()));
    adler = adler32_combine(adler, coded[s].adler,
                            static_cast<z_off_t>(stripStart(s + 1) - stripStart(s)));
  }
  const size_t adlerAt = out.size();
  PutBigEndian(out, static_cast<uint32_t>(adler));
  crc = crc32_z(crc, out.data() + adlerAt, 4);
  PutBigEndian(out, static_cast<uint32_t>(crc));
  PutChunk(out, "IEND", {});
  return out;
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
