// The cursor following the pointer: 2,000 ShowCursor moves of the arrow (save-under, mask and
// image passes, then the copy back at the next move) and of a crosshair of arm 16 (two inverted
// strokes, inverted again at the next move), over a screen of coloured boxes. No library draws
// a cursor the driver's way, so the plain loop is the only peer.
#include <vector>

#include "bench/workload.h"

namespace wd::bench {
namespace {

struct Point {
  int x, y;
};

// A pointer's path: steps of up to 24 pixels, kept where the whole cursor fits on the screen.
std::vector<Point> PointerPath(uint32_t seed, int margin) {
  Dice dice(seed);
  std::vector<Point> path;
  int x = 512, y = 384;
  for (int i = 0; i < 2000; ++i) {
    x = std::clamp(x + dice.Uniform(-24, 24), margin, 1016 - margin);
    y = std::clamp(y + dice.Uniform(-24, 24), margin, 752 - margin);
    path.push_back({x, y});
  }
  return path;
}

// Coloured boxes for the cursors to pass over.
void PaintBackground(DriverRig& rig) {
  Dice dice(60);
  for (int i = 0; i < 200; ++i) {
    const int x = dice.Uniform(0, 960), y = dice.Uniform(0, 700);
    rig.Call(Slot::SetColor, {DriverRig::W(dice.Uniform(1, 15))});
    rig.Call(Slot::FillBox,
             {DriverRig::W(x), DriverRig::W(y), DriverRig::W(x + dice.Uniform(4, 63)),
              DriverRig::W(y + dice.Uniform(4, 67))});
  }
  rig.Call(Slot::SetColor, {15});
}

constexpr uint8_t kArrowMask[15] = {0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00, 0x00,
                                    0x03, 0x03, 0x61, 0xE1, 0xF0, 0xF0, 0xF0};
constexpr uint8_t kArrowImage[15] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xF0,
                                     0xD8, 0x98, 0x0C, 0x0C, 0x06, 0x06, 0x00};

class ArrowCursor : public Workload {
 public:
  ArrowCursor() : path_(PointerPath(61, 0)) {}
  int Calls() const override { return static_cast<int>(path_.size()); }
  void Prepare(DriverRig& rig) override { PaintBackground(rig); }
  void RunDriver(DriverRig& rig) override {
    for (const Point& p : path_)
      rig.Call(Slot::ShowCursor, {1, DriverRig::W(p.x), DriverRig::W(p.y)});
  }
  // The cells under the arrow go to the save area (plane byte 180C8h on) and back; the mask
  // clears to colour 0 and the image sets colour 15, in all planes.
  void RunLoop(CellScreen& screen) override {
    constexpr uint32_t kSave = 0x180C8;
    uint32_t* const save = screen.cells().data() + kSave;
    for (const Point& p : path_) {
      if (shown_) {
        for (int r = 0, k = 0; r < 15; ++r)
          for (int i = 0; i < width_; ++i) screen.Row(y_ + r)[(x_ >> 3) + i] = save[k++];
      }
      x_ = p.x;
      y_ = p.y;
      shown_ = true;
      const int s = x_ & 7;
      width_ = s == 0 ? 1 : 2;
      for (int r = 0, k = 0; r < 15; ++r) {
        uint32_t* cell = screen.Row(y_ + r) + (x_ >> 3);
        for (int i = 0; i < width_; ++i) save[k++] = cell[i];
        const unsigned m = kArrowMask[r], b = kArrowImage[r];
        if (s == 0) {
          cell[0] = (cell[0] & CellScreen::Spread(static_cast<uint8_t>(m))) |
                    CellScreen::Spread(static_cast<uint8_t>(b));
        } else {
          cell[0] =
              (cell[0] & CellScreen::Spread(static_cast<uint8_t>((m >> s) | (0xFFu << (8 - s))))) |
              CellScreen::Spread(static_cast<uint8_t>(b >> s));
          cell[1] =
              (cell[1] & CellScreen::Spread(static_cast<uint8_t>((m << (8 - s)) | (0xFFu >> s)))) |
              CellScreen::Spread(static_cast<uint8_t>(b << (8 - s)));
        }
      }
    }
  }

 private:
  std::vector<Point> path_;
  // The plain loop's own cursor.
  bool shown_ = false;
  int x_ = 0, y_ = 0, width_ = 1;
};

constexpr int kArm = 16;

class Crosshair : public Workload {
 public:
  Crosshair() : path_(PointerPath(62, kArm)) {}
  int Calls() const override { return static_cast<int>(path_.size()); }
  void Prepare(DriverRig& rig) override {
    PaintBackground(rig);
    rig.Call(Slot::SetCursorStyle, {1, kArm});
  }
  void RunDriver(DriverRig& rig) override {
    for (const Point& p : path_)
      rig.Call(Slot::ShowCursor, {1, DriverRig::W(p.x), DriverRig::W(p.y)});
  }
  void RunLoop(CellScreen& screen) override {
    for (const Point& p : path_) {
      if (shown_) Invert(screen, x_, y_);
      x_ = p.x;
      y_ = p.y;
      shown_ = true;
      Invert(screen, x_, y_);
    }
  }

 private:
  static void Invert(CellScreen& screen, int x, int y) {
    screen.InvertColumn(x, y - kArm, y + kArm);
    screen.InvertSpan(y, x - kArm, x + kArm);
  }
  std::vector<Point> path_;
  bool shown_ = false;
  int x_ = 0, y_ = 0;
};

const bool kArrow =
    RegisterWorkload("D3_ArrowCursor", "", [] { return std::make_unique<ArrowCursor>(); });
const bool kCrosshair =
    RegisterWorkload("D4_Crosshair", "", [] { return std::make_unique<Crosshair>(); });

}  // namespace
}  // namespace wd::bench
