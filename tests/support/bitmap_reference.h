// Plain references for the bitmap tests: pictures of one-bit bitmaps, their packed bytes, the
// eight orientations by index arithmetic.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/reference_raster.h"

namespace wd::test {

// Rows of 'X' (set) and '.' (clear), all of one length.
using Picture = std::vector<std::string>;

inline int PictureWidth(const Picture& p) { return static_cast<int>(p[0].size()); }
inline int PictureHeight(const Picture& p) { return static_cast<int>(p.size()); }
inline int RowBytes(int width) { return (width + 7) / 8; }

// Rows of whole bytes, bit 7 the leftmost pixel, spare bits 0.
inline std::vector<uint8_t> Pack(const Picture& p) {
  const int wb = RowBytes(PictureWidth(p));
  std::vector<uint8_t> bytes(static_cast<size_t>(wb) * p.size(), 0);
  for (size_t r = 0; r < p.size(); ++r)
    for (int c = 0; c < PictureWidth(p); ++c)
      if (p[r][c] == 'X') bytes[r * wb + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return bytes;
}

// The picture as drawn under an orientation code: a stored pixel (c, r) of a W x R picture
// goes to (c', r') of the table below.
inline Picture Orient(const Picture& p, int code) {
  const int w = PictureWidth(p), h = PictureHeight(p);
  const bool across = code % 2 == 1;
  Picture out(across ? w : h, std::string(across ? h : w, '.'));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (p[r][c] != 'X') continue;
      int c2 = 0, r2 = 0;
      switch (code) {
        case 0:
          c2 = c, r2 = r;
          break;
        case 1:
          c2 = r, r2 = w - 1 - c;
          break;
        case 2:
          c2 = w - 1 - c, r2 = h - 1 - r;
          break;
        case 3:
          c2 = h - 1 - r, r2 = c;
          break;
        case 4:
          c2 = w - 1 - c, r2 = r;
          break;
        case 5:
          c2 = r, r2 = c;
          break;
        case 6:
          c2 = c, r2 = h - 1 - r;
          break;
        case 7:
          c2 = h - 1 - r, r2 = w - 1 - c;
          break;
      }
      out[r2][c2] = 'X';
    }
  }
  return out;
}

inline Picture RandomPicture(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p(height, std::string(width, '.'));
  for (auto& row : p)
    for (auto& ch : row) ch = rng() % 3 == 0 ? 'X' : '.';
  return p;
}

// The set pixels of a picture placed with its top-left corner at (x, y).
inline PixelSet Placed(const Picture& p, int x, int y) {
  PixelSet s;
  for (int r = 0; r < PictureHeight(p); ++r)
    for (int c = 0; c < PictureWidth(p); ++c)
      if (p[r][c] == 'X') s.insert({x + c, y + r});
  return s;
}

}  // namespace wd::test
