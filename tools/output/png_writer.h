// The screen as a PNG: rows 0-767 of the stand-in adapter, four bits a pixel with the standard
// 16-colour EGA/VGA palette, so that a pixel's palette index is its colour index (plane 0 is
// bit 0 of the index, plane 3 bit 3). The file is put together here and compressed in strips of
// rows side by side on the work pool: paletted rows by the writer's own run coder
// (png_writer_runs.h), RGB rows by zlib.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/adapter.h"

namespace wd::tools {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

extern const std::array<Rgb, 16> kEgaPalette;

// Colour indices 0-15 of `rows` rows of display memory from `firstRow` on (rows past 767 are
// the off-screen memory), row after row, 1024 a row.
std::vector<uint8_t> RowIndices(const machine::Adapter& adapter, int firstRow, int rows);
// Colour indices 0-15 of rows 0-767.
std::vector<uint8_t> ScreenIndices(const machine::Adapter& adapter);

// The rows of a PNG image as its IDAT chunk holds them before compression: each row a filter
// byte (0: none) and the row's packed pixels.
struct PngRows {
  int width = 0;
  int height = 0;
  bool paletted = true;  // 4-bit indices into kEgaPalette; else 8-bit RGB
  std::vector<uint8_t> bytes;
};

// The visible screen as PNG rows, packed straight from display memory.
PngRows ScreenPngRows(const machine::Adapter& adapter);

// A PNG file of `rows`, their zlib stream given: the signature, IHDR, PLTE for a paletted image,
// one IDAT and IEND.
std::vector<uint8_t> PngFile(const PngRows& rows, std::span<const uint8_t> zlibStream);

// The PNG file of `rows`, compressed as the writer does, on up to `threads` threads (0: one a
// processor); the bytes do not depend on it. Throws std::bad_alloc when there is no memory for
// it.
std::vector<uint8_t> EncodePngRows(const PngRows& rows, unsigned threads = 0);

// A width x height image of colour indices 0-15 as the bytes of a 4-bit paletted PNG.
// Throws OutputError for a size that does not match.
std::vector<uint8_t> EncodePalettedPng(std::span<const uint8_t> indices, int width, int height);

// A width x height image of RGB byte triples as the bytes of an 8-bit RGB PNG. Throws
// OutputError for a size that does not match.
std::vector<uint8_t> EncodeRgbPng(std::span<const uint8_t> rgb, int width, int height);

// The visible screen as PNG bytes.
std::vector<uint8_t> EncodeScreenPng(const machine::Adapter& adapter);

// Writes the visible screen to `path` through a temporary file in the same folder, so a failure
// leaves no half-written file. Throws OutputError.
void WriteScreenPng(const std::string& path, const machine::Adapter& adapter);

}  // namespace wd::tools
