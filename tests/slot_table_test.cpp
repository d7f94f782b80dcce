// The host's catalogue as the slot table makes it: slots, names, argument kinds and names, and
// results of a sample of entries of every shape, and argument names for exactly the arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"

namespace wd::host {
namespace {

// Compares kEntryCatalog with expectations written out by hand, so that a change in the slot table
// shows up as a failed test. Rows of this type describe sample entries in full, and the first test
// checks each against the catalogue entry at its slot and against the lookup by name. The second
// test pins the name at each slot number, and the third checks argument names across the whole
// catalogue. The tests only read the tables and can run in any order.
struct Row {
  Slot slot;
  std::string_view name;
  std::vector<std::pair<ArgKind, std::string_view>> args;
  ResultKind result;
};

using A = ArgKind;
using R = ResultKind;

const Row kRows[] = {
    {Slot::OpenGraphics,
     "OpenGraphics",
     {{A::OutWord, "capSeg"}, {A::Word, "maxScale"}, {A::OutByte, "status"}},
     R::Word},
    {Slot::GetCaptureBuffer, "GetCaptureBuffer", {}, R::FarPointer},
    {Slot::GetColor, "GetColor", {}, R::Byte},
    {Slot::DrawArc,
     "DrawArc",
     {{A::Int, "cx"},
      {A::Int, "cy"},
      {A::Int, "x1"},
      {A::Int, "y1"},
      {A::Int, "x2"},
      {A::Int, "y2"},
      {A::Int, "r"},
      {A::Int, "w"}},
     R::None},
    {Slot::PlotPoints, "PlotPoints", {{A::Int, "count"}, {A::Points, "points"}}, R::None},
    {Slot::DrawBitmapRel,
     "DrawBitmapRel",
     {{A::Bitmap, "bitmap"},
      {A::Word, "rows"},
      {A::Word, "rowBytes"},
      {A::Int, "dx"},
      {A::Int, "dy"},
      {A::Word, "lastColumn"},
      {A::Word, "lastRow"},
      {A::Word, "orientation"}},
     R::None},
    {Slot::StrokeTextCStrRel,
     "StrokeTextCStrRel",
     {{A::Int, "maxLen"}, {A::CString, "string"}, {A::Int, "dx"}, {A::Int, "dy"}, {A::Int, "size"}},
     R::None},
    {Slot::TextRel,
     "TextRel",
     {{A::CountedString, "string"}, {A::Int, "dx"}, {A::Int, "dy"}},
     R::None},
    {Slot::CaptureRows,
     "CaptureRows",
     {{A::Word, "firstRow"}, {A::Word, "rowCount"}, {A::OutCaptureInfo, "info"}},
     R::None},
};

TEST(SlotTable, SampleEntriesAsDeclared) {
  for (const Row& row : kRows) {
    // The enum value is itself the index into the catalogue. FindSlot returns an optional, which
    // equals this number only if the name was found and at that slot.
    const int slot = static_cast<int>(row.slot);
    SCOPED_TRACE(std::string(row.name));
    const EntryInfo& e = kEntryCatalog[slot];
    EXPECT_EQ(e.name, row.name);
    EXPECT_EQ(FindSlot(row.name), slot);
    // Has to hold before the loop, which uses the row's length to index the entry's args and
    // argNames.
    ASSERT_EQ(e.argCount, row.args.size());
    for (size_t i = 0; i < row.args.size(); ++i) {
      EXPECT_EQ(e.args[i], row.args[i].first) << i;
      EXPECT_EQ(e.argNames[i], row.args[i].second) << i;
    }
    EXPECT_EQ(e.result, row.result);
  }
}

// The slot numbers are the interface hosts are built against: entries of the same shape
// (Line and DashedLine, the boxes, the write modes) could trade rows without any compile error.
TEST(SlotTable, EachEntryKeepsItsSlot) {
  // The position in this list is the slot number: DashedLine stands at 23 and Line at 28, so
  // swapping the two in the catalogue fails at both. New names may only go at the end. A list
  // longer than kSlotCount does not compile, and a shorter one leaves empty names that fail the
  // comparison.
  static constexpr std::string_view kNames[kSlotCount] = {
      "OpenGraphics",   "CloseGraphics",     "AllocBuffers",  "FreeBuffers", "GetCaptureBuffer",
      "ShowBanner",     "GetScreenSize",     "GetColor",      "SetColor",    "GetScale",
      "SetScale",       "SetClipWindow",     "SetOrigin",     "ShowCursor",  "SetCursorStyle",
      "SaveState",      "RestoreState",      "DrawArc",       "NopEntry18",  "BusLine",
      "BusLineRel",     "DrawOval",          "DrawOvalRel",   "DashedLine",  "DashedLineRel",
      "DrawGrid",       "DrawGridOffset",    "PlotPoints",    "Line",        "LineRel",
      "MoveTo",         "MoveRel",           "DrawBitmapRel", "TextCStr",    "TextCStrRel",
      "StrokeTextCStr", "StrokeTextCStrRel", "Text",          "TextRel",     "StrokeText",
      "StrokeTextRel",  "WideLine",          "WideLineRel",   "EraseBox",    "FillBox",
      "InvertBox",      "SetXorMonoMode",    "SetOrMode",     "SetXorMode",  "SaveRegion",
      "RestoreRegion",  "CaptureRows"};
  for (int k = 0; k < kSlotCount; ++k) EXPECT_EQ(kEntryCatalog[k].name, kNames[k]) << k;
}

TEST(SlotTable, EveryArgumentHasItsOwnNameAndNoMore) {
  for (const EntryInfo& e : kEntryCatalog) {
    SCOPED_TRACE(std::string(e.name));
    // Made anew for each entry, since a name must be unique only within one call; dx and dy recur
    // in many entries.
    std::set<std::string_view> names;
    // Runs over the whole argNames array and not just argCount, so a name left behind the last
    // argument is found too. GetColor has no arguments, so all its names must be empty.
    for (size_t i = 0; i < e.argNames.size(); ++i) {
      if (i < e.argCount) {
        EXPECT_FALSE(e.argNames[i].empty()) << i;
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE(names.insert(e.argNames[i]).second) << e.argNames[i];
      } else {
        EXPECT_TRUE(e.argNames[i].empty()) << i;
      }
    }
  }
  // A name that is not in the catalogue gives an empty optional, not a slot number that could be
  // used by mistake.
  EXPECT_FALSE(FindSlot("Handshake").has_value());
}

}  // namespace
}  // namespace wd::host
