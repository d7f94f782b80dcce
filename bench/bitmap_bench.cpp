// One-bit bitmaps in all eight orientations with DrawBitmapRel, against cairo masking with the
// same bitmaps through the turn of each orientation, and the plain loop ORing into the cells the
// rows of each bitmap turned once, up front, by the orientation table (the bitmap tests' own).
#include <cairo.h>

#include <array>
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

class Bitmaps : public Workload {
 public:
  Bitmaps() {
    Dice dice(71);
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
      const int stride = cairo_image_surface_get_stride(s.surface);
      for (int row = 0; row < s.r; ++row)
        for (int c = 0; c < s.w; ++c)
          if (s.Bit(c, row))
            data[row * stride + c / 8] |= static_cast<unsigned char>(1u << (c % 8));
      cairo_surface_mark_dirty(s.surface);
    }
    for (int i = 0; i < 800; ++i) {
      const int b = dice.Uniform(0, static_cast<int>(stored_.size()) - 1);
      const int o = i % 8;
      const bool across = o % 2 == 1;
      const int tw = across ? stored_[b].r : stored_[b].w;
      const int th = across ? stored_[b].w : stored_[b].r;
      // The drawn rows are whole bytes wide; the bitmap lies wholly on the screen.
      const int wb = (tw + 7) / 8;
      placements_.push_back({b, o, dice.Uniform(0, 1023 - 8 * wb - 8), dice.Uniform(0, 767 - th)});
    }
    TurnAll();
  }
  ~Bitmaps() override {
    for (Stored& s : stored_) cairo_surface_destroy(s.surface);
  }
  int Calls() const override { return static_cast<int>(placements_.size()) + 1; }
  void Prepare(DriverRig& rig) override {
    for (Stored& s : stored_) s.addr = rig.host().PlaceBytes(s.bytes);
  }
  void RunDriver(DriverRig& rig) override {
    using W = DriverRig;
    rig.Call(Slot::MoveTo, {0, 0});
    int x = 0, y = 0;
    for (const Placement& p : placements_) {
      const Stored& s = stored_[p.bitmap];
      const bool across = p.orientation % 2 == 1;
      const int h = across ? s.w : s.r;
      const int wb = ((across ? s.r : s.w) + 7) / 8;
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
      cairo_matrix_init(&m, t[0], t[1], t[2], t[3], t[4] * s.w, t[5] * s.r);
      cairo_matrix_translate(&m, -p.x, -p.y);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s.surface);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_mask(cr, pattern);
      cairo_pattern_destroy(pattern);
    }
    canvas_.Flush();
  }
  // The best case: each stored bitmap was turned once, up front, into each orientation
  // (TurnAll), so a run only ORs the turned rows in.
  void RunLoop(CellScreen& screen) override {
    for (const Placement& p : placements_) {
      const Turned& t = turned_[p.bitmap][p.orientation];
      for (int r = 0; r < t.rows; ++r)
        screen.BitRow(t.bytes.data() + r * t.rowBytes, t.rowBytes, p.x, p.y + r, ColorCells(15));
    }
  }

 private:
  std::vector<Stored> stored_;
  std::vector<Placement> placements_;
  struct Turned {
    int rowBytes, rows;
    std::vector<uint8_t> bytes;
  };
  // Each bitmap in each orientation, pixel by pixel by the orientation table.
  void TurnAll() {
    for (const Stored& s : stored_) {
      auto& turns = turned_.emplace_back();
      for (int o = 0; o < 8; ++o) {
        const bool across = o % 2 == 1;
        Turned t{((across ? s.r : s.w) + 7) / 8, across ? s.w : s.r, {}};
        t.bytes.assign(static_cast<size_t>(t.rowBytes) * t.rows, 0);
        for (int r = 0; r < s.r; ++r) {
          for (int c = 0; c < s.w; ++c) {
            if (!s.Bit(c, r)) continue;
            const auto [c2, r2] = test::TurnedPosition(o, s.w, s.r, c, r);
            t.bytes[r2 * t.rowBytes + c2 / 8] |= static_cast<uint8_t>(0x80 >> (c2 % 8));
          }
        }
        turns[o] = std::move(t);
      }
    }
  }

  std::vector<std::array<Turned, 8>> turned_;
  CairoCanvas canvas_;
};

// Initialising this constant registers the case; the non-empty peer name is what makes the
// benchmark call RunPeer.
const bool kBitmaps =
    RegisterWorkload("D2_Bitmaps", "cairo", [] { return std::make_unique<Bitmaps>(); });

}  // namespace
}  // namespace wd::bench
