/*
 * Makes pictures from display memory, as PNG bytes or as colours, and compares pictures pixel by
 * pixel. Both outputs draw on ZoomedIndices, which picks the rows and enlarges them, except that
 * the plain screen at zoom 1 goes straight to EncodeScreenPng. For a comparison, ComparePictures
 * gathers the facts, DescribeDifference words them, and DifferenceImage draws them once the sizes
 * are known to match.
 */
#include "tools/picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "tools/file_output.h"
#include "tools/png_writer.h"
#include "tools/script.h"

namespace wd::tools {
namespace {

constexpr int kWidth = machine::Adapter::kWidth;
constexpr int kVisibleRows = machine::Adapter::kHeight;

int FirstRow(PictureRows rows) { return rows == PictureRows::Screen ? 0 : kVisibleRows; }

// Colour indices of the picture, enlarged: each pixel becomes a zoom x zoom block.
std::vector<uint8_t> ZoomedIndices(const machine::Adapter& adapter, PictureRows rows, int zoom,
                                   int& width, int& height) {
  const int count = PictureRowCount(adapter, rows);
  // Only the off-screen choice can get here, since the screen's count is fixed.
  if (count == 0)
    throw OutputError("there is no display memory past row 767: the planes hold " +
                      std::to_string(adapter.PlaneBytes() / 1024) + " KB");
  const std::vector<uint8_t> source = RowIndices(adapter, FirstRow(rows), count);
  width = kWidth * zoom;
  height = count * zoom;
  if (zoom == 1) return source;
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < count; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * zoom * width;
    for (int x = 0; x < kWidth; ++x)
      std::fill_n(row + x * zoom, zoom, source[static_cast<size_t>(y) * kWidth + x]);
    for (int k = 1; k < zoom; ++k) std::copy_n(row, width, row + static_cast<size_t>(k) * width);
  }
  return out;
}

std::string Hex6(uint32_t rgb) {
  // The mask keeps the text to six digits, which fit the buffer with their terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

std::string Size(const Image& i) {
  return std::to_string(i.width) + " x " + std::to_string(i.height);
}

}  // namespace

// With rows of 128 bytes, planes of 128 KB hold 1024 rows, 256 of them off-screen, and planes of
// 96 KB hold 768 and leave none.
int PictureRowCount(const machine::Adapter& adapter, PictureRows rows) {
  const int total = static_cast<int>(adapter.PlaneBytes() / machine::Adapter::kRowBytes);
  return rows == PictureRows::Screen ? kVisibleRows : std::max(0, total - kVisibleRows);
}

std::vector<uint8_t> EncodePicturePng(const machine::Adapter& adapter, PictureRows rows, int zoom) {
  if (rows == PictureRows::Screen && zoom == 1) return EncodeScreenPng(adapter);
  int width = 0, height = 0;
  const std::vector<uint8_t> indices = ZoomedIndices(adapter, rows, zoom, width, height);
  return EncodePalettedPng(indices, width, height);
}

// Throws OutputError like the PNG path when the planes hold no such rows.
Image PictureImage(const machine::Adapter& adapter, PictureRows rows, int zoom) {
  int width = 0, height = 0;
  const std::vector<uint8_t> indices = ZoomedIndices(adapter, rows, zoom, width, height);
  Image image(width, height);
  for (size_t i = 0; i < indices.size(); ++i) image.pixels[i] = PackRgb(kEgaPalette[indices[i]]);
  return image;
}

Image ReadPngImage(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw PictureReadError(EscapeForMessage(path) + ": cannot read the PNG: " + png.message);
  // Set after the header is read and before the buffer is sized, because PNG_IMAGE_SIZE depends on
  // the format.
  png.format = PNG_FORMAT_RGB;
  // The vector starts zeroed, and with no background colour given libpng composes transparent
  // pixels onto the buffer's contents, so they blend with black.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw PictureReadError(EscapeForMessage(path) + ": cannot read the PNG: " + reason);
  }
  Image image(static_cast<int>(png.width), static_cast<int>(png.height));
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = PackRgb({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  return image;
}

PictureDifference ComparePictures(const Image& a, const Image& b) {
  PictureDifference d;
  if (a.width != b.width || a.height != b.height) {
    // The other fields keep their defaults, so sameSize must be looked at before the count or the
    // box.
    d.sameSize = false;
    return d;
  }
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      if (pa == pb) continue;
      // The first difference seeds the box. Rows are scanned downwards, so top is then final and
      // bottom is simply the current row, but a later row may reach further left or right.
      // Differences at 7,40 and 3,41 give x 3-7, y 40-41, with 7,40 as the first.
      if (d.pixels++ == 0) {
        d.firstX = x;
        d.firstY = y;
        d.firstA = pa;
        d.firstB = pb;
        d.left = d.right = x;
        d.top = d.bottom = y;
      }
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      d.bottom = y;
    }
  }
  return d;
}

std::string DescribeDifference(const PictureDifference& d, const Image& a, const Image& b) {
  if (!d.sameSize) return "differ in size: " + Size(a) + " and " + Size(b) + " pixels";
  if (d.pixels == 0) return "equal: " + Size(a) + " pixels";
  // The box is inclusive, hence the + 1: x 3-9 is 7 pixels wide.
  return "differ: " + std::to_string(d.pixels) + (d.pixels == 1 ? " pixel" : " pixels") + " in x " +
         std::to_string(d.left) + "-" + std::to_string(d.right) + ", y " + std::to_string(d.top) +
         "-" + std::to_string(d.bottom) + " (" + std::to_string(d.right - d.left + 1) + " x " +
         std::to_string(d.bottom - d.top + 1) + "); the first at " + std::to_string(d.firstX) +
         "," + std::to_string(d.firstY) + ": " + Hex6(d.firstA) + " against " + Hex6(d.firstB);
}

// Both pictures must have the same size, as one index walks the two pixel arrays.
Image DifferenceImage(const Image& a, const Image& b) {
  Image out(a.width, a.height);
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      out.pixels[i] = kDifferenceColor;
      continue;
    }
    // The same pixel: its brightness, dimmed to at most a third, so that every difference shows.
    const Rgb c = UnpackRgb(a.pixels[i]);
    // The weights add up to 10, so dividing by 30 leaves a third of the brightness: white becomes
    // 2550 / 30 = 85.
    const auto grey = static_cast<uint8_t>((c.r * 3 + c.g * 6 + c.b) / 30);
    out.pixels[i] = PackRgb({grey, grey, grey});
  }
  return out;
}

}  // namespace wd::tools
