// One-bit bitmaps in all eight orientations with DrawBitmapRel, against cairo masking with the
// same bitmaps through the turn of each orientation, and the plain loop turning each bitmap by
// the orientation table (the bitmap tests' own) and ORing its rows into the cells.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/workload.h"
#include "tests/support/bitmap_reference.h"

namespace wd::bench {
namespace {

// One bitmap in the forms the three sides need: packed bytes for the driver and the plain loop, an
// A1 surface for cairo, and the address of the host's copy. The surface is a raw handle that
// ~Bitmaps destroys, and addr has no use until Prepare has run.
struct Stored {
  int w, r;                    // pixels across, rows
  std::vector<uint8_t> bytes;  // rows of (w + 7) / 8 bytes, spare bits 0
  cairo_surface_t* surface = nullptr;
  FarAddr addr;
  int RowBytes() const { return (w + 7) / 8; }
  // The leftmost pixel is the byte's top bit. In a 16-wide bitmap, column 10 of row 1 is byte 1 *
  // 2 + 1 = 3, mask 0x80 >> 2 = 0x20.
  bool Bit(int c, int row) const { return bytes[row * RowBytes() + c / 8] & (0x80 >> (c % 8)); }
};

// x and y are the top left corner of the bitmap after turning, and bitmap is an index into
// stored_.
struct Placement {
  int bitmap, orientation, x, y;
};

// The constructor fixes bitmaps and placements from one seed, so the driver, cairo and the plain
// loop all work through the same list.
class Bitmaps : public Workload {
 public:
  Bitmaps() {
    Dice dice(71);
    // Widths 37 and 13 do not fill their last byte: 37 pixels take 5 bytes and leave 3 spare bits.
    static constexpr int kSizes[][2] = {{16, 16}, {24, 12}, {37, 21}, {48, 32}, {13, 40}, {64, 8}};
    for (const auto& size : kSizes) {
      Stored s{size[0], size[1], std::vector<uint8_t>((size[0] + 7) / 8 * size[1], 0), nullptr, {}};
      for (int row = 0; row < s.r; ++row)
        for (int c = 0; c < s.w; ++c)
          if (dice.Uniform(0, 2) == 0)
            s.bytes[row * s.RowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      stored_.push_back(std::move(s));
    }
    for (Stored& s : stored_) {
      // cairo's A1 pixels run from the least significant bit on this machine.
      s.surface = cairo_image_surface_create(CAIRO_FORMAT_A1, s.w, s.r);
      cairo_surface_flush(s.surface);
      unsigned char* data = cairo_image_surface_get_data(s.surface);
      // cairo pads its rows, so they cannot be addressed with RowBytes(): a 13-wide row is 2 bytes
      // in s.bytes but 4 in the surface.
      const int stride = cairo_image_surface_get_stride(s.surface);
      for (int row = 0; row < s.r; ++row)
        for (int c = 0; c < s.w; ++c)
          if (s.Bit(c, row))
            data[row * stride + c / 8] |= static_cast<unsigned char>(1u << (c % 8));
      // Pixels written behind cairo's back must be announced, or it may go on using what it held
      // before.
      cairo_surface_mark_dirty(s.surface);
    }
    for (int i = 0; i < 800; ++i) {
      const int b = dice.Uniform(0, static_cast<int>(stored_.size()) - 1);
      const int o = i % 8;
      // Odd orientations exchange width and height: 48 x 32 is drawn 32 across and 48 down.
      const bool across = o % 2 == 1;
      const int tw = across ? stored_[b].r : stored_[b].w;
      const int th = across ? stored_[b].w : stored_[b].r;
      // The drawn rows are whole bytes wide; the bitmap lies wholly on the screen.
      const int wb = (tw + 7) / 8;
      // The margin in x leaves room for the extra cell BitRow touches when x is not a multiple of
      // 8. With wb = 6, x is at most 967, so the cells end at 120 + 6 = 126, inside the row's 128.
      placements_.push_back({b, o, dice.Uniform(0, 1023 - 8 * wb - 8), dice.Uniform(0, 767 - th)});
    }
  }
  ~Bitmaps() override {
    for (Stored& s : stored_) cairo_surface_destroy(s.surface);
  }
  // The extra call is the MoveTo that opens RunDriver.
  int Calls() const override { return static_cast<int>(placements_.size()) + 1; }
  void Prepare(DriverRig& rig) override {
    for (Stored& s : stored_) s.addr = rig.host().PlaceBytes(s.bytes);
  }
  void RunDriver(DriverRig& rig) override {
    using W = DriverRig;
    // Each run starts from a known position, because the bitmaps are placed by displacement; x and
    // y below follow the position, so that p.x - x is the next step.
    rig.Call(Slot::MoveTo, {0, 0});
    int x = 0, y = 0;
    for (const Placement& p : placements_) {
      const Stored& s = stored_[p.bitmap];
      const bool across = p.orientation % 2 == 1;
      const int h = across ? s.w : s.r;
      const int wb = ((across ? s.r : s.w) + 7) / 8;
      // Height and byte width describe the turned box, while the last sizes are those of the
      // unturned bitmap, less one. For 48 x 32 in orientation 1 they are 48 and 4, then 47 and 31.
      rig.Call(Slot::DrawBitmapRel,
               {s.addr.seg, s.addr.off, W::W(h), W::W(wb), W::W(p.x - x), W::W(p.y - y),
                W::W(s.w - 1), W::W(s.r - 1), W::W(p.orientation)});
      x = p.x;
      y = p.y;
    }
  }
  void RunPeer() override {
    cairo_t* cr = canvas_.cr();
    for (const Placement& p : placements_) {
      const Stored& s = stored_[p.bitmap];
      // Pattern space from the turned bitmap's space (u, v), pixel centres mapped to centres.
      static constexpr double kTurn[8][6] = {
          {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 1, 0}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 0, 1},
          {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1}};
      const double* t = kTurn[p.orientation];
      cairo_matrix_t m;
      // The last two factors become offsets in bitmap pixels. Orientation 1 of a 48 x 32 bitmap
      // maps (u, v) to (48 - v, u), so the centre (0.5, 0.5) reads (47.5, 0.5), which is column 47
      // of row 0.
      cairo_matrix_init(&m, t[0], t[1], t[2], t[3], t[4] * s.w, t[5] * s.r);
      // cairo applies this translation before the turn, so a screen point is first made relative
      // to the placement's corner.
      cairo_matrix_translate(&m, -p.x, -p.y);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s.surface);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_mask(cr, pattern);
      cairo_pattern_destroy(pattern);
    }
    // Flushing inside the run charges any deferred drawing to cairo's own time.
    canvas_.Flush();
  }
  void RunLoop(CellScreen& screen) override {
    for (const Placement& p : placements_) {
      const Stored& s = stored_[p.bitmap];
      const bool across = p.orientation % 2 == 1;
      const int th = across ? s.w : s.r;
      const int wb = ((across ? s.r : s.w) + 7) / 8;
      const uint8_t* rows = s.bytes.data();
      if (p.orientation != 0) {
        // The bits are ORed in below, so the previous bitmap's must be cleared; the buffer keeps
        // its capacity between bitmaps.
        turned_.assign(static_cast<size_t>(wb) * th, 0);
        for (int r = 0; r < s.r; ++r) {
          for (int c = 0; c < s.w; ++c) {
            if (!s.Bit(c, r)) continue;
            const auto [c2, r2] = test::TurnedPosition(p.orientation, s.w, s.r, c, r);
            turned_[r2 * wb + c2 / 8] |= static_cast<uint8_t>(0x80 >> (c2 % 8));
          }
        }
        rows = turned_.data();
      }
      // Whole bytes are written, but the spare bits are 0 and OR leaves those pixels alone.
      for (int r = 0; r < th; ++r) screen.BitRow(rows + r * wb, wb, p.x, p.y + r, ColorCells(15));
    }
  }

 private:
  std::vector<Stored> stored_;
  std::vector<Placement> placements_;
  std::vector<uint8_t> turned_;
  CairoCanvas canvas_;
};

// Initialising this constant registers the case; the non-empty peer name is what makes the
// benchmark call RunPeer.
const bool kBitmaps =
    RegisterWorkload("D2_Bitmaps", "cairo", [] { return std::make_unique<Bitmaps>(); });

}  // namespace
}  // namespace wd::bench
