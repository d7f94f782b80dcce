// Stroke-font text: labels at sizes 2 to 4 drawn with StrokeText, against cairo stroking the same
// glyph strokes (one path per string) and the plain loop drawing them as lines.
#include <string>
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/labels.h"
#include "bench/workload.h"
#include "text/stroke_font.h"

namespace wd::bench {
namespace {

// The pen moves of a string's glyphs at size m from (x, y): move(x, y) for each pen-up move and
// line(x0, y0, x1, y1) for each pen-down stroke, as the driver takes them from the font.
template <class Move, class Stroke>
void WalkStrokes(const std::string& text, int x, int y, int m, Move move, Stroke stroke) {
  for (const char ch : text) {
    const uint16_t* word =
        &kStrokeFont.StrokeData[kStrokeFont.StrokeIndex[static_cast<uint8_t>(ch) & 0x7F]];
    for (; *word != kStrokeEnd; ++word) {
      const int nx = x + StrokeDx(*word) * m, ny = y + StrokeDy(*word) * m;
      if (StrokePenDown(*word)) {
        stroke(x, y, nx, ny);
      } else {
        move(nx, ny);
      }
      x = nx;
      y = ny;
    }
  }
}

struct Placed {
  std::string text;
  int x, y, size;
  FarAddr addr;
};

class StrokeStrings : public Workload {
 public:
  StrokeStrings() {
    Dice dice(52);
    for (int i = 0; i < 1000; ++i) {
      std::string s = Label(dice, dice.Uniform(4, 10));
      const int m = dice.Uniform(2, 4);
      // Capitals reach 7m above the baseline, descenders 2m below; the last glyph ends 8m on.
      const int x = dice.Uniform(0, 1023 - 9 * m * static_cast<int>(s.size())),
                y = dice.Uniform(7 * m, 767 - 2 * m);
      strings_.push_back({std::move(s), x, y, m, {}});
    }
  }
  int Calls() const override { return static_cast<int>(strings_.size()); }
  void Prepare(DriverRig& rig) override {
    for (Placed& p : strings_) p.addr = rig.host().PlaceCounted(p.text);
  }
  void RunDriver(DriverRig& rig) override {
    for (const Placed& p : strings_)
      rig.Call(Slot::StrokeText, {p.addr.seg, p.addr.off, DriverRig::W(p.x), DriverRig::W(p.y),
                                  DriverRig::W(p.size)});
  }
  void RunPeer() override {
    cairo_t* cr = canvas_.cr();
    for (const Placed& p : strings_) {
      cairo_move_to(cr, p.x + 0.5, p.y + 0.5);
      WalkStrokes(
          p.text, p.x, p.y, p.size, [cr](int x, int y) { cairo_move_to(cr, x + 0.5, y + 0.5); },
          [cr](int, int, int x1, int y1) { cairo_line_to(cr, x1 + 0.5, y1 + 0.5); });
      cairo_stroke(cr);
    }
    canvas_.Flush();
  }
  void RunLoop(CellScreen& screen) override {
    for (const Placed& p : strings_) {
      WalkStrokes(
          p.text, p.x, p.y, p.size, [](int, int) {},
          [&screen](int x0, int y0, int x1, int y1) {
            screen.ClippedLine(x0, y0, x1, y1, ColorCells(15));
          });
    }
  }

 private:
  std::vector<Placed> strings_;
  CairoCanvas canvas_;
};

const bool kStrokeText =
    RegisterWorkload("D1_StrokeText", "cairo", [] { return std::make_unique<StrokeStrings>(); });

}  // namespace
}  // namespace wd::bench
