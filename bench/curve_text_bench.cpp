// Circles with DrawOval and bitmap-font strings with Text, against cairo arcs and cairo text in
// a 12 px monospace font.
#include <string>
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/labels.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

struct CircleAt {
  int cx, cy, r;
};

// Case 5a: 1,000 outlined circles of radius 2 to 40, wholly on the screen.
class Circles : public Workload {
 public:
  Circles() {
    Dice dice(5);
    for (int i = 0; i < 1000; ++i) {
      const int r = dice.Uniform(2, 40);
      circles_.push_back({dice.Uniform(r, 1023 - r), dice.Uniform(r, 767 - r), r});
    }
  }
  int Calls() const override { return static_cast<int>(circles_.size()); }
  void RunDriver(DriverRig& rig) override {
    for (const CircleAt& c : circles_)
      rig.Call(Slot::DrawOval,
               {DriverRig::W(c.cx), DriverRig::W(c.cy), DriverRig::W(c.r), DriverRig::W(c.r), 0});
  }
  void RunPeer() override {
    for (const CircleAt& c : circles_) canvas_.Circle(c.cx, c.cy, c.r);
    canvas_.Flush();
  }

 private:
  std::vector<CircleAt> circles_;
  CairoCanvas canvas_;
};

struct Placed {
  std::string text;
  int x, y;
  FarAddr addr;  // the counted string in host memory
};

// Case 5b: 2,000 strings of 9 to 13 characters at random places on the screen.
class Strings : public Workload {
 public:
  Strings() {
    Dice dice(55);
    for (int i = 0; i < 2000; ++i) {
      std::string s = Label(dice, dice.Uniform(9, 13));
      const int x = dice.Uniform(0, 1023 - 8 * static_cast<int>(s.size())),
                y = dice.Uniform(0, 759);
      strings_.push_back({std::move(s), x, y, {}});
    }
  }
  int Calls() const override { return static_cast<int>(strings_.size()); }
  void Prepare(DriverRig& rig) override {
    for (Placed& p : strings_) p.addr = rig.host().PlaceCounted(p.text);
  }
  void RunDriver(DriverRig& rig) override {
    for (const Placed& p : strings_)
      rig.Call(Slot::Text, {p.addr.seg, p.addr.off, DriverRig::W(p.x), DriverRig::W(p.y)});
  }
  void RunPeer() override {
    for (const Placed& p : strings_) canvas_.Text(p.text, p.x, p.y);
    canvas_.Flush();
  }

 private:
  std::vector<Placed> strings_;
  CairoCanvas canvas_;
};

const bool kCircles =
    RegisterWorkload("C5a_Circles", "cairo", [] { return std::make_unique<Circles>(); });
const bool kStrings =
    RegisterWorkload("C5b_Text", "cairo", [] { return std::make_unique<Strings>(); });

}  // namespace
}  // namespace wd::bench
