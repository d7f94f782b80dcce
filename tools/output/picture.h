// The pictures the command line writes and compares: the visible screen or the off-screen rows
// of display memory in the 16-colour palette, enlarged by a whole zoom (each pixel an n x n
// block), and any PNG read back as colours, with the difference of two pictures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/adapter.h"
#include "tools/machine/machine_settings.h"
#include "tools/view/view_image.h"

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

// The largest picture wd1024 makes: the widest is the screen at the largest zoom, the tallest
// the off-screen rows of the largest display memory at that zoom. A PNG that claims more is
// refused from its header, before any pixel is decoded.
inline constexpr int kMaxPlaneRows = kLargestPlaneKB * 1024 / machine::Adapter::kRowBytes;
inline constexpr int kMaxPictureWidth = machine::Adapter::kWidth * kMaxZoom;
inline constexpr int kMaxPictureHeight =
    std::max(machine::Adapter::kHeight, kMaxPlaneRows - machine::Adapter::kHeight) * kMaxZoom;

// A PNG file opened for reading: its header is read and checked when it opens, its pixels
// decoded on demand a row at a time, so that reading holds the picture and one row. Any PNG
// (paletted, grey, RGB, 16 bits a channel, interlaced, with or without alpha, which is composed
// onto black) reads as 8-bit sRGB colours. Every failure throws PictureReadError naming the
// file.
class PngInput {
 public:
  explicit PngInput(const std::string& path);
  ~PngInput();
  PngInput(const PngInput&) = delete;
  PngInput& operator=(const PngInput&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixels; once only.
  Image Decode();

 private:
  struct Reader;
  [[noreturn]] void Fail(const std::string& reason);
  void Close();
  std::string path_;
  Reader* reader_ = nullptr;
  int width_ = 0, height_ = 0;
};

inline Image ReadPngImage(const std::string& path) { return PngInput(path).Decode(); }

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
