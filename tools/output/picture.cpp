/*
 * Turns rows of display memory into PNG bytes or an RGB image, reads PNG files back through
 * libpng, and compares two images pixel by pixel. PngInput keeps its file and libpng state in one
 * Reader, from the constructor, which checks the header, to Decode, which reads the pixels. Errors
 * from libpng come back by longjmp and leave as PictureReadError. DifferenceImage needs two images
 * of one size, so the sameSize result of ComparePictures has to be looked at first.
 */
#include "tools/output/picture.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/output/file_output.h"
#include "tools/output/png_writer.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

constexpr int kWidth = machine::Adapter::kWidth;
constexpr int kVisibleRows = machine::Adapter::kHeight;

int FirstRow(PictureRows rows) { return rows == PictureRows::Screen ? 0 : kVisibleRows; }

// Colour indices of the picture, enlarged: each pixel becomes a zoom x zoom block.
std::vector<uint8_t> ZoomedIndices(const machine::Adapter& adapter, PictureRows rows, int zoom,
                                   int& width, int& height) {
  const int count = PictureRowCount(adapter, rows);
  if (count == 0)
    throw OutputError("there is no display memory past row 767: the planes hold " +
                      std::to_string(adapter.PlaneBytes() / 1024) + " KB");
  const std::vector<uint8_t> source = RowIndices(adapter, FirstRow(rows), count);
  width = kWidth * zoom;
  height = count * zoom;
  if (zoom == 1) return source;
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < count; ++y) {
    // Each source row is widened once into the first row of its block, then copied to the zoom - 1
    // rows below. At zoom 3, source row 2 fills output rows 6 to 8.
    uint8_t* row = out.data() + static_cast<size_t>(y) * zoom * width;
    for (int x = 0; x < kWidth; ++x)
      std::fill_n(row + x * zoom, zoom, source[static_cast<size_t>(y) * kWidth + x]);
    for (int k = 1; k < zoom; ++k) std::copy_n(row, width, row + static_cast<size_t>(k) * width);
  }
  return out;
}

std::string Hex6(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

std::string Size(const Image& i) {
  return std::to_string(i.width) + " x " + std::to_string(i.height);
}

}  // namespace

int PictureRowCount(const machine::Adapter& adapter, PictureRows rows) {
  const int total = static_cast<int>(adapter.PlaneBytes() / machine::Adapter::kRowBytes);
  // Planes of 1024 rows leave 1024 - 768 = 256 off-screen rows; planes smaller than the screen
  // give 0, not a negative count. The screen has its full height whatever the planes hold.
  return rows == PictureRows::Screen ? kVisibleRows : std::max(0, total - kVisibleRows);
}

std::vector<uint8_t> EncodePicturePng(const machine::Adapter& adapter, PictureRows rows, int zoom) {
  // The unzoomed screen is packed straight from display memory, without the step through one byte
  // a pixel.
  if (rows == PictureRows::Screen && zoom == 1) return EncodeScreenPng(adapter);
  int width = 0, height = 0;
  const std::vector<uint8_t> indices = ZoomedIndices(adapter, rows, zoom, width, height);
  return EncodePalettedPng(indices, width, height);
}

Image PictureImage(const machine::Adapter& adapter, PictureRows rows, int zoom) {
  int width = 0, height = 0;
  const std::vector<uint8_t> indices = ZoomedIndices(adapter, rows, zoom, width, height);
  Image image(width, height);
  for (size_t i = 0; i < indices.size(); ++i) image.pixels[i] = PackRgb(kEgaPalette[indices[i]]);
  return image;
}

// Lives on the heap at a fixed address, because libpng keeps a pointer to `message` for as long as
// `png` exists.
struct PngInput::Reader {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;  // libpng's last error
};

namespace {

// An error handler of libpng must not return. The text is copied out first, since the jump
// abandons the frames that may own it.
void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

void PngInput::Fail(const std::string& reason) {
  throw PictureReadError(EscapeForMessage(path_) + ": cannot read the PNG: " + reason);
}

PngInput::PngInput(const std::string& path) : path_(path), reader_(new Reader) {
  Reader& r = *reader_;
  try {
    r.file = std::fopen(path.c_str(), "rb");
    if (!r.file) Fail(std::strerror(errno));
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, r.file) != sizeof signature) {
      if (std::ferror(r.file)) Fail(std::strerror(errno));
      Fail("not a PNG file");
    }
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) Fail("not a PNG file");
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.message, OnPngError, OnPngWarning);
    if (r.png) r.info = png_create_info_struct(r.png);
    // `info` stays null when `png` could not be made, so this one test covers both allocations.
    if (!r.info) Fail("out of memory");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so each failure in here
    // has to release the Reader itself.
    Close();
    throw;
  }
  // libpng reports an error by a jump back here, over its own frames only.
  if (setjmp(png_jmpbuf(r.png))) {
    // Copied before Close, which deletes the Reader that holds the message.
    const std::string message = r.message;
    Close();
    Fail(message);
  }
  png_init_io(r.png, r.file);
  // The eight signature bytes were already taken from the file by fread, so libpng must not look
  // for them again.
  png_set_sig_bytes(r.png, 8);
  // The text and colour-profile chunks that decompress are held to 1 MiB each.
  png_set_chunk_malloc_max(r.png, 1 << 20);
  png_read_info(r.png, r.info);
  const png_uint_32 w = png_get_image_width(r.png, r.info);
  const png_uint_32 h = png_get_image_height(r.png, r.info);
  // Compared while still unsigned and before Decode sizes an image by them; within these limits
  // the casts to int below keep the values.
  if (w > static_cast<png_uint_32>(kMaxPictureWidth) ||
      h > static_cast<png_uint_32>(kMaxPictureHeight)) {
    const std::string reason =
        "its header claims " + std::to_string(w) + " x " + std::to_string(h) +
        " pixels, more than the largest picture wd1024 makes (" + std::to_string(kMaxPictureWidth) +
        " x " + std::to_string(kMaxPictureHeight) + ")";
    Close();
    Fail(reason);
  }
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
}

PngInput::~PngInput() { Close(); }

// Can be called repeatedly: the null `reader_` marks that everything is released, so the
// destructor does nothing more after it.
void PngInput::Close() {
  if (!reader_) return;
  if (reader_->png) png_destroy_read_struct(&reader_->png, &reader_->info, nullptr);
  if (reader_->file) std::fclose(reader_->file);
  delete reader_;
  reader_ = nullptr;
}

Image PngInput::Decode() {
  Reader& r = *reader_;
  Image image(width_, height_);
  std::vector<uint8_t> row(static_cast<size_t>(width_) * 4);
  // The constructor's jump point died with its frame, so a new one is set before any further
  // libpng call that may fail. Fail throws without Close here: the object is complete, and its
  // destructor releases the Reader.
  if (setjmp(png_jmpbuf(r.png))) Fail(r.message);
  // Every colour type to 8-bit RGB in sRGB, alpha composed onto black.
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_alpha_mode(r.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  if ((png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA) ||
      png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
    png_color_16 black{};
    png_set_background_fixed(r.png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
  }
  // Asked for before png_read_update_info, which fixes the row layout for all the transformations
  // requested above. It gives 7 passes for an interlaced file and 1 otherwise.
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  // The loops below take pixel x from byte x * channels, which holds only if each channel is one
  // byte and the row has no other layout.
  if (png_get_rowbytes(r.png, r.info) != static_cast<size_t>(width_) * channels)
    Fail("an unexpected row layout");
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height_; ++y) {
      uint32_t* out = image.pixels.data() + static_cast<size_t>(y) * width_;
      // The passes of an interlaced picture each fill some pixels of the row: the others are
      // the earlier passes' own.
      if (passes > 1)
        for (int x = 0; x < width_; ++x) {
          const Rgb c = UnpackRgb(out[x]);
          uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
          p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
      png_read_row(r.png, row.data(), nullptr);
      for (int x = 0; x < width_; ++x) {
        const uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
        out[x] = PackRgb({p[0], p[1], p[2]});
      }
    }
  }
  // Reads on to the end of the file's chunks, so that an error after the last row is reported as
  // well.
  png_read_end(r.png, nullptr);
  return image;
}

// Scans row by row, so the first difference found also fixes `top`, and `bottom` simply follows y.
// Differences at (9,40) and (3,41) give x 3-9, y 40-41, with the first at 9,40. Images of
// different sizes are not compared at all.
PictureDifference ComparePictures(const Image& a, const Image& b) {
  PictureDifference d;
  if (a.width != b.width || a.height != b.height) {
    d.sameSize = false;
    return d;
  }
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      if (pa == pb) continue;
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

// The box is inclusive, hence the + 1: x 3-9 and y 40-41 read as "(7 x 2)". The first pixel's
// colours are given in the order `a` against `b`.
std::string DescribeDifference(const PictureDifference& d, const Image& a, const Image& b) {
  if (!d.sameSize) return "differ in size: " + Size(a) + " and " + Size(b) + " pixels";
  if (d.pixels == 0) return "equal: " + Size(a) + " pixels";
  return "differ: " + std::to_string(d.pixels) + (d.pixels == 1 ? " pixel" : " pixels") + " in x " +
         std::to_string(d.left) + "-" + std::to_string(d.right) + ", y " + std::to_string(d.top) +
         "-" + std::to_string(d.bottom) + " (" + std::to_string(d.right - d.left + 1) + " x " +
         std::to_string(d.bottom - d.top + 1) + "); the first at " + std::to_string(d.firstX) +
         "," + std::to_string(d.firstY) + ": " + Hex6(d.firstA) + " against " + Hex6(d.firstB);
}

// Both images must have the same size, as `b` is read at every index of `a`.
Image DifferenceImage(const Image& a, const Image& b) {
  Image out(a.width, a.height);
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      out.pixels[i] = kDifferenceColor;
      continue;
    }
    // The same pixel: its brightness, dimmed to at most a third, so that every difference shows.
    const Rgb c = UnpackRgb(a.pixels[i]);
    // The weights 3, 6 and 1 add up to 10, and dividing by 30 leaves a third of the brightness:
    // white gives 2550 / 30 = 85, and AA0000 gives 510 / 30 = 17.
    const auto grey = static_cast<uint8_t>((c.r * 3 + c.g * 6 + c.b) / 30);
    out.pixels[i] = PackRgb({grey, grey, grey});
  }
  return out;
}

}  // namespace wd::tools
