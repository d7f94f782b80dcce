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

// Where a stored pixel (c, r) of a w x h picture goes under an orientation code: (c', r') of
// the host's orientation table.
inline std::pair<int, int> TurnedPosition(int code, int w, int h, int c, int r) {
  switch (code) {
    case 0:
      return {c, r};
    case 1:
      return {r, w - 1 - c};
    case 2:
      return {w - 1 - c, h - 1 - r};
    case 3:
      return {h - 1 - r, c};
    case 4:
      return {w - 1 - c, r};
    case 5:
      return {r, c};
    case 6:
      return {c, h - 1 - r};
    default:
      return {h - 1 - r, w - 1 - c};
  }
}

// The picture as drawn under an orientation code.
inline Picture Orient(const Picture& p, int code) {
  const int w = PictureWidth(p), h = PictureHeight(p);
  const bool across = code % 2 == 1;
  Picture out(across ? w : h, std::string(across ? h : w, '.'));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (p[r][c] != 'X') continue;
      const auto [c2, r2] = TurnedPosition(code, w, h, c, r);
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
