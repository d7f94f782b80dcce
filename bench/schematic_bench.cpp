// A dense schematic redraw, the host's everyday work: clear, wires and part outlines, circles,
// junction dots, boxes, labels and the dot grid, against cairo drawing the same primitives.
#include <string>
#include <vector>

#include "bench/cairo_canvas.h"
#include "bench/labels.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

// End points of a line or, in boxes_, two opposite corners with x0 < x1 and y0 < y1.
struct Seg {
  int x0, y0, x1, y1;
};
struct Round {
  int cx, cy, r;
};
// addr stays empty until Prepare fills it. The struct hides the function of the same name, which
// the constructor therefore calls as wd::bench::Label.
struct Label {
  std::string text;
  int x, y;
  FarAddr addr;
};

constexpr int kGridSpacing = 16;

class Schematic : public Workload {
 public:
  // Draws every figure from one dice, so an added or moved draw changes the figures after it. The
  // ranges keep all coordinates on the 1024 x 768 screen.
  Schematic() {
    Dice dice(7);
    // 5,000 lines: four in five are wires of 8 to 200 pixels, the rest short slanted strokes of
    // part symbols.
    for (int i = 0; i < 5000; ++i) {
      if (i % 5 != 4) {
        // Both end points are part of the wire: 200 pixels give length 199, and x is then at most
        // 824, so the wire ends by 1023.
        const int length = dice.Uniform(8, 200) - 1;
        if (dice.Coin()) {
          const int x = dice.Uniform(0, 1023 - length), y = dice.Uniform(0, 767);
          lines_.push_back({x, y, x + length, y});
        } else {
          const int x = dice.Uniform(0, 1023), y = dice.Uniform(0, 767 - length);
          lines_.push_back({x, y, x, y + length});
        }
      } else {
        // The margin of 40 takes up the largest offset: 40 - 40 = 0, 983 + 40 = 1023, 727 + 40 =
        // 767.
        const int x = dice.Uniform(40, 983), y = dice.Uniform(40, 727);
        lines_.push_back({x, y, x + dice.Uniform(-40, 40), y + dice.Uniform(-40, 40)});
      }
    }
    for (int i = 0; i < 500; ++i) {
      const int r = dice.Uniform(3, 20);
      circles_.push_back({dice.Uniform(r, 1023 - r), dice.Uniform(r, 767 - r), r});
    }
    for (int i = 0; i < 300; ++i) dots_.push_back({dice.Uniform(2, 1021), dice.Uniform(2, 765), 2});
    for (int i = 0; i < 100; ++i) {
      const int w = dice.Uniform(20, 120), h = dice.Uniform(20, 80);
      const int x = dice.Uniform(0, 1023 - w), y = dice.Uniform(0, 767 - h);
      boxes_.push_back({x, y, x + w, y + h});
    }
    for (int i = 0; i < 2500; ++i) {
      std::string s = wd::bench::Label(dice, dice.Uniform(3, 8));
      // Allows 8 pixels a character: 8 characters take 64, so x is at most 959. It reads s, so it
      // must come before the move below.
      const int x = dice.Uniform(0, 1023 - 8 * static_cast<int>(s.size())),
                y = dice.Uniform(7, 767);
      labels_.push_back({std::move(s), x, y, {}});
    }
  }

  // Must match what RunDriver calls. The 6 are EraseBox, four SetColor and DrawGrid, and a box
  // takes four lines: 6 + 5000 + 500 + 300 + 400 + 2500 = 8706.
  int Calls() const override {
    return 6 + static_cast<int>(lines_.size() + circles_.size() + dots_.size() + 4 * boxes_.size() +
                                labels_.size());
  }

  // Places the texts through this rig's host. RunDriver passes the stored addresses, so it needs
  // this call first, with the same rig.
  void Prepare(DriverRig& rig) override {
    for (Label& l : labels_) l.addr = rig.host().PlaceCounted(l.text);
  }

  // A colour holds until the next SetColor, so the order of the groups matters: lines in 2,
  // circles, dots and boxes in 15, labels in 14, the grid in 7.
  void RunDriver(DriverRig& rig) override {
    using W = DriverRig;
    rig.Call(Slot::EraseBox, {0, 0, 1023, 767});
    rig.Call(Slot::SetColor, {2});
    for (const Seg& s : lines_)
      rig.Call(Slot::Line, {W::W(s.x0), W::W(s.y0), W::W(s.x1), W::W(s.y1)});
    rig.Call(Slot::SetColor, {15});
    for (const Round& c : circles_)
      rig.Call(Slot::DrawOval, {W::W(c.cx), W::W(c.cy), W::W(c.r), W::W(c.r), 0});
    for (const Round& d : dots_)
      rig.Call(Slot::DrawOval, {W::W(d.cx), W::W(d.cy), W::W(d.r), W::W(d.r), 1});
    for (const Seg& b : boxes_) {
      rig.Call(Slot::Line, {W::W(b.x0), W::W(b.y0), W::W(b.x1), W::W(b.y0)});
      rig.Call(Slot::Line, {W::W(b.x1), W::W(b.y0), W::W(b.x1), W::W(b.y1)});
      rig.Call(Slot::Line, {W::W(b.x1), W::W(b.y1), W::W(b.x0), W::W(b.y1)});
      rig.Call(Slot::Line, {W::W(b.x0), W::W(b.y1), W::W(b.x0), W::W(b.y0)});
    }
    rig.Call(Slot::SetColor, {14});
    for (const Label& l : labels_)
      rig.Call(Slot::Text, {l.addr.seg, l.addr.off, W::W(l.x), W::W(l.y)});
    rig.Call(Slot::SetColor, {7});
    rig.Call(Slot::DrawGrid, {kGridSpacing});
  }

  void RunPeer() override {
    canvas_.Clear();
    for (const Seg& s : lines_) canvas_.Line(s.x0, s.y0, s.x1, s.y1);
    for (const Round& c : circles_) canvas_.Circle(c.cx, c.cy, c.r);
    for (const Round& d : dots_) canvas_.Disc(d.cx, d.cy, d.r);
    for (const Seg& b : boxes_) canvas_.Rect(b.x0, b.y0, b.x1, b.y1);
    for (const Label& l : labels_) canvas_.Text(l.text, l.x, l.y);
    canvas_.DotGrid(kGridSpacing);
    canvas_.Flush();
  }

  // Passes the colour with each figure instead of setting it beforehand. Colours and order repeat
  // those of RunDriver and must change with them.
  void RunLoop(CellScreen& screen) override {
    screen.Erase(0, 0, 1023, 767);
    for (const Seg& s : lines_) screen.ClippedLine(s.x0, s.y0, s.x1, s.y1, ColorCells(2));
    for (const Round& c : circles_) screen.Circle(c.cx, c.cy, c.r, ColorCells(15));
    for (const Round& d : dots_) screen.Disc(d.cx, d.cy, d.r, ColorCells(15));
    for (const Seg& b : boxes_) {
      screen.Line(b.x0, b.y0, b.x1, b.y0, ColorCells(15));
      screen.Line(b.x1, b.y0, b.x1, b.y1, ColorCells(15));
      screen.Line(b.x1, b.y1, b.x0, b.y1, ColorCells(15));
      screen.Line(b.x0, b.y1, b.x0, b.y0, ColorCells(15));
    }
    for (const Label& l : labels_) screen.Glyphs(l.text, l.x, l.y, ColorCells(14));
    screen.Grid(kGridSpacing, ColorCells(7));
  }

 private:
  std::vector<Seg> lines_;
  std::vector<Round> circles_;
  std::vector<Round> dots_;
  std::vector<Seg> boxes_;
  std::vector<Label> labels_;
  CairoCanvas canvas_;
};

// Kept for its initializer, which registers the case at program start; the lambda builds the
// figures only when called.
const bool kSchematic =
    RegisterWorkload("C7_Schematic", "cairo", [] { return std::make_unique<Schematic>(); });

}  // namespace
}  // namespace wd::bench
