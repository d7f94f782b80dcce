// Lines against cairo and the plain loop: random lines clipped by the screen, and short
// orthogonal wires.
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

struct Segment {
  int x0, y0, x1, y1;
};

class LinesVsCairo : public Workload {
 public:
  explicit LinesVsCairo(std::vector<Segment> segments) : segments_(std::move(segments)) {}
  int Calls() const override { return static_cast<int>(segments_.size()); }
  void RunDriver(DriverRig& rig) override {
    for (const Segment& s : segments_)
      rig.Call(Slot::Line,
               {DriverRig::W(s.x0), DriverRig::W(s.y0), DriverRig::W(s.x1), DriverRig::W(s.y1)});
  }
  void RunPeer() override {
    for (const Segment& s : segments_) canvas_.Line(s.x0, s.y0, s.x1, s.y1);
    canvas_.Flush();
  }
  void RunLoop(CellScreen& screen) override {
    for (const Segment& s : segments_) screen.ClippedLine(s.x0, s.y0, s.x1, s.y1, ColorCells(15));
  }

 private:
  std::vector<Segment> segments_;
  CairoCanvas canvas_;
};

// Case 2: end points up to a quarter screen beyond each edge, so many lines are clipped.
std::vector<Segment> RandomLines() {
  Dice dice(2);
  std::vector<Segment> s;
  for (int i = 0; i < 10000; ++i)
    s.push_back({dice.Uniform(-256, 1279), dice.Uniform(-192, 959), dice.Uniform(-256, 1279),
                 dice.Uniform(-192, 959)});
  return s;
}

// Case 3: horizontal and vertical wires of 8 to 200 pixels on the screen.
std::vector<Segment> Wires() {
  Dice dice(3);
  std::vector<Segment> s;
  for (int i = 0; i < 10000; ++i) {
    const int length = dice.Uniform(8, 200) - 1;
    if (dice.Coin()) {
      const int x = dice.Uniform(0, 1023 - length), y = dice.Uniform(0, 767);
      s.push_back({x, y, x + length, y});
    } else {
      const int x = dice.Uniform(0, 1023), y = dice.Uniform(0, 767 - length);
      s.push_back({x, y, x, y + length});
    }
  }
  return s;
}

const bool kRandomLines = RegisterWorkload(
    "C2_RandomLines", "cairo", [] { return std::make_unique<LinesVsCairo>(RandomLines()); });
const bool kWires =
    RegisterWorkload("C3_Wires", "cairo", [] { return std::make_unique<LinesVsCairo>(Wires()); });

}  // namespace
}  // namespace wd::bench
