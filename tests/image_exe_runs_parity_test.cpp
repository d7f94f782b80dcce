// The runs of window accesses in the image's binding against the native build's, which the
// adapter's own tests pair with their plain loops: figures placed on the edges of each run (rows
// within one byte, spans starting or ending on a byte, the row-511/512 crossing, the granule step
// of the region walk, lines in every direction across the crossing and off the screen) are drawn
// by both drivers, and after every call display memory, latches, counters, registers and the
// port-write trace must be equal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/entry_table.h"
#include "tests/fuzz/parity_host.h"

namespace wd::test {
namespace {

struct Call {
  Slot slot;
  std::vector<int> words;
  // For the text entries: the string placed in the host block, its far pointer first.
  std::string text = {};
};

struct Scene {
  const char* name;
  std::vector<Call> calls;
};

// The same figures under each way of writing a colour: OR in two colours, XOR, and the erase and
// invert cores.
std::vector<Call> UnderEachMode(std::vector<Call> figures) {
  std::vector<Call> calls;
  for (const Call& mode : {Call{Slot::SetColor, {15}}, Call{Slot::SetColor, {5}},
                           Call{Slot::SetXorMode, {}}, Call{Slot::SetXorMonoMode, {}}}) {
    calls.push_back(mode);
    calls.insert(calls.end(), figures.begin(), figures.end());
    calls.push_back(Call{Slot::SetOrMode, {}});
  }
  return calls;
}

std::vector<Call> Boxes(Slot box) {
  std::vector<Call> calls;
  static constexpr int kBoxes[][4] = {
      {0, 0, 1023, 767},   {3, 500, 5, 520},     {8, 510, 15, 513},    {7, 100, 8, 300},
      {1, 600, 1022, 767}, {0, 0, 1023, 511},    {100, 512, 300, 512}, {5, 5, 5, 700},
      {9, 511, 9, 512},    {16, 200, 23, 600},   {17, 511, 1015, 511}, {0, 767, 1023, 767},
      {250, 0, 777, 766},  {1016, 3, 1023, 765}, {6, 300, 9, 300},     {640, 505, 647, 518}};
  for (const auto& b : kBoxes) calls.push_back(Call{box, {b[0], b[1], b[2], b[3]}});
  return calls;
}

std::vector<Call> Lines(Slot line) {
  std::vector<Call> calls;
  static constexpr int kLines[][4] = {
      {0, 0, 1023, 767},       {1023, 767, 0, 0},     {10, 0, 20, 767},     {20, 767, 10, 0},
      {500, 511, 900, 512},    {0, 511, 1023, 510},   {300, 100, 301, 700}, {301, 700, 300, 100},
      {-300, -200, 1400, 900}, {1400, -50, -90, 800}, {700, 505, 100, 519}, {40, 490, 44, 530},
      {0, 767, 767, 0},        {100, 400, 260, 560},  {5, 511, 900, 511},   {77, 480, 77, 540},
      {1023, 0, 0, 767},       {200, 512, 1000, 600}, {600, 767, 610, 0},   {3, 3, 4, 4}};
  for (const auto& l : kLines) calls.push_back(Call{line, {l[0], l[1], l[2], l[3]}});
  return calls;
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes;
  scenes.push_back({"FillBox", UnderEachMode(Boxes(Slot::FillBox))});
  scenes.push_back({"EraseBox", UnderEachMode(Boxes(Slot::EraseBox))});
  scenes.push_back({"InvertBox", UnderEachMode(Boxes(Slot::InvertBox))});
  scenes.push_back({"Line", UnderEachMode(Lines(Slot::Line))});
  scenes.push_back({"DashedLine", UnderEachMode(Lines(Slot::DashedLine))});
  std::vector<Call> curves;
  static constexpr int kCircles[][3] = {{512, 512, 40}, {100, 511, 3}, {1000, 700, 90},
                                        {300, 300, 1},  {700, 520, 9}, {-20, 510, 60}};
  for (const auto& c : kCircles) {
    curves.push_back(Call{Slot::DrawOval, {c[0], c[1], c[2], c[2], 0}});
    curves.push_back(Call{Slot::DrawOval, {c[0], c[1], c[2] + 7, c[2], 0}});
  }
  scenes.push_back({"DrawOval", UnderEachMode(curves)});
  std::vector<Call> text;
  static constexpr int kPlaces[][2] = {{0, 7}, {3, 515}, {501, 512}, {1010, 767}, {64, 300}};
  for (const auto& p : kPlaces) {
    text.push_back(Call{Slot::Text, {p[0], p[1]}, "Wd1024 gjpqy_|"});
    text.push_back(Call{Slot::Text, {p[0] + 5, p[1] + 4}, "ABC"});
  }
  // Overbars (bit 7) whose two rows up from the cell cross from row 512 to row 511 at the first
  // or the second step, or stay above it, and bars on row 0 and above the screen.
  for (const int y : {519, 520, 521, 9, 8})
    text.push_back(Call{Slot::Text, {y % 8 + 2, y}, "\xC1\xE7|\xDF\x80"});
  scenes.push_back({"Text", UnderEachMode(text)});
  // Regions that cross a granule step of PR0B (window offset 8000h) and rows 511/512, narrow and
  // wide, with the screen changed between the save and the restore.
  std::vector<Call> regions;
  static constexpr int kRegions[][4] = {{0, 200, 1023, 453},  {13, 600, 200, 767},
                                        {500, 480, 515, 560}, {7, 0, 7, 767},
                                        {0, 0, 1023, 0},      {1016, 250, 1023, 270}};
  for (const auto& r : kRegions) {
    regions.push_back(Call{Slot::FillBox, {0, 0, 1023, 767}});
    regions.push_back(Call{Slot::SetColor, {9}});
    regions.push_back(Call{Slot::Line, {0, 0, 1023, 767}});
    regions.push_back(Call{Slot::SaveRegion, {r[0], r[1], r[2], r[3]}});
    regions.push_back(Call{Slot::EraseBox, {0, 0, 1023, 767}});
    regions.push_back(Call{Slot::RestoreRegion, {}});
    regions.push_back(Call{Slot::SetColor, {3}});
  }
  scenes.push_back({"Region", regions});
  return scenes;
}

TEST(ImageRunsParity, EveryCallAlike) {
  fuzz::ParityHost host(fuzz::ParityHost::OnDifference::kRecord, false);
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    host.Begin(fuzz::HostStart{});
    const uint64_t writesBefore = host.NativePc().adapter.Counters().windowWrites;
    for (size_t i = 0; i < scene.calls.size(); ++i) {
      const Call& c = scene.calls[i];
      std::vector<uint16_t> words;
      if (!c.text.empty()) {
        constexpr uint16_t kAt = fuzz::EntryHost::kPlaceBegin;
        host.HostWrite(host.HostLinear(kAt), static_cast<uint8_t>(c.text.size()));
        for (size_t k = 0; k < c.text.size(); ++k)
          host.HostWrite(host.HostLinear(static_cast<uint16_t>(kAt + 1 + k)),
                         static_cast<uint8_t>(c.text[k]));
        words = {host.HostSeg(), kAt};
      }
      for (const int w : c.words) words.push_back(static_cast<uint16_t>(w));
      host.Call(fuzz::CallContext(static_cast<int>(c.slot), words));
      ASSERT_EQ(host.Failure(), "") << "call " << i;
    }
    // The scene reached display memory (the counters are part of what is compared).
    EXPECT_GT(host.NativePc().adapter.Counters().windowWrites, writesBefore);
  }
}

}  // namespace
}  // namespace wd::test
