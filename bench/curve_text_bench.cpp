// Circles with DrawOval and bitmap-font strings with Text, against cairo arcs and cairo text in
// a 12 px monospace font.
#include <stdexcept>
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
  void RunLoop(CellScreen& screen) override {
    for (const CircleAt& c : circles_) screen.Circle(c.cx, c.cy, c.r, ColorCells(15));
  }

 private:
  std::vector<CircleAt> circles_;
  CairoCanvas canvas_;
};

// The cairo peer draws each string where the driver does: one string of capitals at the same
// point must ink the same last row (the row above the driver's descender row) and about as many
// rows above it.
void CheckTextPlacement() {
  const std::string text = "R104 4K7 EHZ";
  constexpr int kX = 100, kY = 100;
  DriverRig rig;
  const FarAddr addr = rig.host().PlaceCounted(text);
  rig.Call(Slot::Text, {addr.seg, addr.off, kX, kY});
  int first = -1, last = -1;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      if (rig.adapter().Pixel(x, y) != 0) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  CairoCanvas canvas;
  canvas.Text(text, kX, kY);
  const auto [peerFirst, peerLast] = canvas.InkRows();
  if (first != kY - 7 || last != kY - 1 || peerLast != last || peerFirst < first - 3 ||
      peerFirst > first) {
    throw std::runtime_error("text peer inks rows " + std::to_string(peerFirst) + ".." +
                             std::to_string(peerLast) + ", the driver " + std::to_string(first) +
                             ".." + std::to_string(last));
  }
}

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
                y = dice.Uniform(7, 767);
      strings_.push_back({std::move(s), x, y, {}});
    }
  }
  int Calls() const override { return static_cast<int>(strings_.size()); }
  void Prepare(DriverRig& rig) override {
    CheckTextPlacement();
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
  void RunLoop(CellScreen& screen) override {
    for (const Placed& p : strings_) screen.Glyphs(p.text, p.x, p.y, ColorCells(15));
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
