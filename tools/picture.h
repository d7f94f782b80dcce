// The pictures the command line writes and compares: the visible screen or the off-screen rows
// of display memory in the 16-colour palette, enlarged by a whole zoom (each pixel an n x n
// block), and any PNG read back as colours, with the difference of two pictures.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/adapter.h"
#include "tools/view_image.h"

namespace wd::tools {

// Which rows of display memory a picture shows.
enum class PictureRows : uint8_t {
  Screen,     // rows 0-767
  Offscreen,  // the rows past 767 that the planes hold
};

inline constexpr int kMaxZoom = 8;

// The number of rows a picture of `rows` holds on this adapter (0 when the planes end at 767).
int PictureRowCount(const machine::Adapter& adapter, PictureRows rows);

// The picture as PNG bytes: 4-bit paletted, 1024 x zoom pixels across. Throws OutputError if
// there are no such rows.
std::vector<uint8_t> EncodePicturePng(const machine::Adapter& adapter, PictureRows rows,
                                      int zoom = 1);
// The same picture as colours, as a PNG reader sees it.
Image PictureImage(const machine::Adapter& adapter, PictureRows rows, int zoom = 1);

// A PNG that cannot be read.
class PictureReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any PNG (paletted, grey, RGB, with or without alpha) as 8-bit colours. Throws
// PictureReadError naming the file.
Image ReadPngImage(const std::string& path);

struct PictureDifference {
  bool sameSize = true;
  size_t pixels = 0;  // pixels whose colours differ
  // The smallest box holding them, inclusive, when there are any.
  int left = 0, top = 0, right = -1, bottom = -1;
  // The first differing pixel in reading order and its two colours (00RRGGBB).
  int firstX = 0, firstY = 0;
  uint32_t firstA = 0, firstB = 0;

  bool Equal() const { return sameSize && pixels == 0; }
};

PictureDifference ComparePictures(const Image& a, const Image& b);

// One line for people: "equal: 1024 x 768 pixels", "differ: 12 pixels in x 3-9, y 40-41 ..."
std::string DescribeDifference(const PictureDifference& d, const Image& a, const Image& b);

// A picture of where two pictures of one size differ: `a` dimmed to grey, and every pixel that
// differs in kDifferenceColor.
inline constexpr uint32_t kDifferenceColor = 0xFF0000;
Image DifferenceImage(const Image& a, const Image& b);

}  // namespace wd::tools
