// Filled wide lines (flat and round ends) and thick arcs, against cairo stroking the same pens
// and a plain loop of the driver's own row spans.
//
// The plain loop here is the store floor rather than a rasterizer: the spans are what each figure
// covers when the driver draws it alone on a cleared screen, taken once before timing, and the
// loop fills them. The scan conversion itself (a few integer steps per row) is left out.
#include <cmath>
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

struct Call {
  Slot slot;
  std::vector<uint16_t> words;
};

void Make(DriverRig& rig, const Call& c) {
  rig.host().Call(static_cast<int>(c.slot), std::span<const uint16_t>(c.words));
}

class Figures : public Workload {
 public:
  int Calls() const override { return static_cast<int>(calls_.size()); }
  void RunDriver(DriverRig& rig) override {
    for (const Call& c : calls_) Make(rig, c);
  }
  void RunLoop(CellScreen& screen) override { screen.Spans(spans_, ColorCells(15)); }

 protected:
  // Each call drawn alone on a cleared screen gives its spans.
  void TakeSpans() {
    DriverRig rig;
    for (const Call& c : calls_) {
      Make(rig, c);
      const std::vector<RowSpan> s = TakeInkSpans(rig.adapter());
      spans_.insert(spans_.end(), s.begin(), s.end());
    }
  }
  std::vector<Call> calls_;
  std::vector<RowSpan> spans_;
  CairoCanvas canvas_;
};

struct Pen {
  int x0, y0, x1, y1, w, mode;
};

// 1,000 filled wide lines of width 3 to 15, every eighth horizontal or vertical and every eighth
// at 45 degrees, alternately with flat (mode 1) and round (mode 2) ends.
class WideLines : public Figures {
 public:
  WideLines() {
    Dice dice(53);
    for (int i = 0; i < 1000; ++i) {
      const int x0 = dice.Uniform(180, 843), y0 = dice.Uniform(180, 587);
      const int l = dice.Uniform(10, 150);
      int x1, y1;
      if (i % 8 == 0) {
        x1 = dice.Coin() ? x0 + (dice.Coin() ? l : -l) : x0;
        y1 = x1 == x0 ? y0 + (dice.Coin() ? l : -l) : y0;
      } else if (i % 8 == 4) {
        x1 = x0 + (dice.Coin() ? l : -l);
        y1 = y0 + (dice.Coin() ? l : -l);
      } else {
        const double t = dice.Uniform(0, 35999) * M_PI / 18000;
        x1 = x0 + static_cast<int>(std::lround(l * std::cos(t)));
        y1 = y0 + static_cast<int>(std::lround(l * std::sin(t)));
      }
      const int w = dice.Uniform(3, 15), mode = 1 + i % 2;
      pens_.push_back({x0, y0, x1, y1, w, mode});
      calls_.push_back({Slot::WideLine,
                        {DriverRig::W(x0), DriverRig::W(y0), DriverRig::W(x1), DriverRig::W(y1),
                         DriverRig::W(w), DriverRig::W(mode)}});
    }
    TakeSpans();
  }
  void RunPeer() override {
    for (const Pen& p : pens_) canvas_.WideLine(p.x0, p.y0, p.x1, p.y1, p.w | 1, p.mode == 2);
    canvas_.Flush();
  }

 private:
  std::vector<Pen> pens_;
};

struct Ring {
  int cx, cy, r, w;
  double a0, a1;
};

// 1,000 arcs of inner radius 5 to 70 and width 1 to 15, alternately in the right and left half.
class Arcs : public Figures {
 public:
  Arcs() {
    Dice dice(54);
    for (int i = 0; i < 1000; ++i) {
      const int cx = dice.Uniform(100, 923), cy = dice.Uniform(100, 667);
      const int r = dice.Uniform(5, 70), w = dice.Uniform(1, 15);
      const int side = i % 2 ? 1 : -1;
      const int dx1 = side * dice.Uniform(1, 100), dy1 = dice.Uniform(-100, 100);
      const int dx2 = side * dice.Uniform(1, 100), dy2 = dice.Uniform(-100, 100);
      // cairo's angles grow clockwise on the screen; the left half runs from pi / 2 to 3 pi / 2.
      auto angle = [side](int dx, int dy) {
        const double a = std::atan2(dy, dx);
        return side < 0 && a < 0 ? a + 2 * M_PI : a;
      };
      const double a = angle(dx1, dy1), b = angle(dx2, dy2);
      const int wOdd = w | 1;
      rings_.push_back({cx, cy, r, wOdd, std::min(a, b), std::max(a, b)});
      calls_.push_back(
          {Slot::DrawArc,
           {DriverRig::W(cx), DriverRig::W(cy), DriverRig::W(cx + dx1), DriverRig::W(cy + dy1),
            DriverRig::W(cx + dx2), DriverRig::W(cy + dy2), DriverRig::W(r), DriverRig::W(w)}});
    }
    TakeSpans();
  }
  void RunPeer() override {
    for (const Ring& g : rings_) canvas_.Arc(g.cx, g.cy, g.r + (g.w - 1) / 2.0, g.w, g.a0, g.a1);
    canvas_.Flush();
  }

 private:
  std::vector<Ring> rings_;
};

const bool kWideLines =
    RegisterWorkload("D5_WideLines", "cairo", [] { return std::make_unique<WideLines>(); });
const bool kArcs = RegisterWorkload("D6_Arcs", "cairo", [] { return std::make_unique<Arcs>(); });

}  // namespace
}  // namespace wd::bench
