/*
 * Builds the help texts for the driver's entries as plain strings: a one-line synopsis, a full
 * page, a wrong-count message and a suggestion for a mistyped name. Each page joins two tables
 * indexed by the same slot number: the host's catalog gives names, argument kinds and result kind,
 * and the constant table here gives the prose. A name goes through host::FindSlot to reach its
 * row, while the functions that take a slot index the catalog directly, so the caller must pass a
 * valid one. The shared state is constant, apart from a name list filled on first use.
 */
#include "tools/help/entry_help.h"

#include <optional>
#include <vector>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"
#include "tools/help/near_names.h"

namespace wd::tools {
namespace {

using host::ArgKind;
using host::kEntryCatalog;

// The texts, one row an entry. "host units" are the host's coordinates, which the clip window,
// origin and scale map to screen pixels; "screen pixels" bypass that mapping.
constexpr EntryHelp kHelp[] = {
    {Slot::OpenGraphics,
     "Enters the 1024 x 768 16-colour mode on the first call, takes the driver's two DOS blocks, "
     "and selects Scale 1 and the OR mode.",
     {"the segment of the 16 KB capture buffer, written when one is held",
      "the largest Scale the host will select: 1 allocates no scale table, 2 to 63 a table "
      "for that factor, 0 or 64 and up (as any of 32 and up) one that serves every factor",
      "0 done; 8 no DOS memory for the scale table or the capture buffer, 7 a "
      "damaged memory chain (DOS's error number for the buffer); 10 the BIOS has no mode 5Dh"},
     "word, always 0",
     "First call after load or CloseGraphics: saves the BIOS mode and page, sets mode 5Dh, "
     "enables the chip's second bank register and clears rows 0-767 to colour 0. Every call: "
     "Scale 1, the OR mode and the identity colour map; the clip window, origin, position and "
     "colour stay as they were. Without mode 5Dh the BIOS mode is put back and nothing is "
     "cleared.",
     "OpenGraphics @capseg 1 @status"},
    {Slot::CloseGraphics,
     "Leaves graphics: the BIOS mode and page saved by OpenGraphics come back, and both DOS "
     "blocks are freed.",
     {},
     "",
     "The BIOS mode and page, the text cursor (row 0, column 0); the scale table and capture "
     "buffer are freed, so Scale must stay 1 and arcs, filled wide lines and turned bitmaps "
     "draw nothing until the next OpenGraphics.",
     "CloseGraphics"},
    {Slot::AllocBuffers,
     "Allocates the scale table and the capture buffer at the high end of free DOS memory; "
     "OpenGraphics calls it.",
     {"the segment of the capture buffer, written when one is held",
      "the largest Scale the host will select: 1 no table, 2 to 63 a table for that factor, 0 "
      "or 64 and up a table for every factor",
      "0 done; 8 no memory for the scale table; otherwise DOS's error number for the "
      "capture buffer (8 no memory, 7 a damaged memory chain)"},
     "word, always 0",
     "The two blocks (a block already held is kept, whatever maxScale says), and the OR mode "
     "unless the table could not be had.",
     "AllocBuffers @capseg 4 @status"},
    {Slot::FreeBuffers,
     "Frees the scale table and the capture buffer.",
     {},
     "",
     "No scale table (SetScale then takes only 1) and no capture buffer.",
     "FreeBuffers"},
    {Slot::GetCaptureBuffer,
     "Tells where the capture buffer is.",
     {},
     "far pointer SEG:0000 to the 16 KB capture buffer; segment 0 when none is held",
     "Nothing.",
     "GetCaptureBuffer"},
    {Slot::ShowBanner,
     "Draws the driver's description and version in the bitmap font, the cells' bottom row on "
     "screen row 28, from column 0.",
     {},
     "",
     "Display memory, in the current colour and write mode.",
     "ShowBanner"},
    {Slot::GetScreenSize,
     "Tells the largest screen coordinates (not the pixel counts).",
     {"1023, the largest screen x", "767, the largest screen y"},
     "",
     "Nothing but the two words.",
     "GetScreenSize @maxx @maxy"},
    {Slot::GetColor,
     "Tells the current colour.",
     {},
     "byte: the colour as the colour map made it (15 under SetXorMonoMode for any colour but 0)",
     "Nothing.",
     "GetColor"},
    {Slot::SetColor,
     "Selects the colour that lines, shapes, text and bitmaps draw in.",
     {"colour number 0 to 15 in the low byte; a number above 15 is ignored. 7 and 8 are "
      "swapped on the way to the planes: 7 writes plane 3 alone (dark grey, PNG index 8), 8 "
      "writes planes 0-2 (light grey, index 7); 0 draws nothing"},
     "",
     "Color and the planes a drawn pixel writes.",
     "SetColor 12"},
    {Slot::GetScale,
     "Tells the current Scale.",
     {},
     "word: Scale, host units per screen pixel",
     "Nothing.",
     "GetScale"},
    {Slot::SetScale,
     "Selects the reduction: host units per screen pixel.",
     {"1 for none, or a factor that the scale table can hold: OpenGraphics or AllocBuffers must "
      "have been given a maxScale of at least this factor (or 0, or 32 and up); otherwise, and "
      "for 0, the call is refused and Scale stays as it was"},
     "",
     "Scale, and the scale table when it is built for another factor.",
     "SetScale 2"},
    {Slot::SetClipWindow,
     "Sets the clip window: only host points inside it are drawn.",
     {"left edge, host units, inside", "top edge, host units, inside",
      "right edge, host units, inside", "bottom edge, host units, inside"},
     "",
     "ClipLeft, ClipTop, ClipRight, ClipBottom, unchecked. The window starts as 0 0 0 0, which "
     "holds host point (0, 0) alone: set it before drawing.",
     "SetClipWindow 0 0 1023 767"},
    {Slot::SetOrigin,
     "Sets the screen pixel where the clip window's top-left corner lands.",
     {"screen x of host x = ClipLeft", "screen y of host y = ClipTop"},
     "",
     "OriginX, OriginY, unchecked. A host point (x, y) lands on screen pixel "
     "(OriginX + (x - ClipLeft) / Scale, OriginY + (y - ClipTop) / Scale).",
     "SetOrigin 0 0"},
    {Slot::ShowCursor,
     "Removes the cursor if it is shown, then draws it at a point in the current style.",
     {"0 only hides the cursor; any other low byte draws it",
      "host x of the arrow's tip or the crosshair's centre",
      "host y of the arrow's tip or the crosshair's centre"},
     "",
     "Display memory: the arrow in fixed black and white with the screen under it saved "
     "off-screen (drawn only while graphics is open), or the crosshair by inverting two lines; "
     "CursorShown.",
     "ShowCursor 1 512 384"},
    {Slot::SetCursorStyle,
     "Hides the cursor and selects its style.",
     {"0 in the low byte for the arrow, anything else for the crosshair",
      "crosshair arm length from the centre, host units"},
     "",
     "CursorStyle, CrosshairSize; the cursor stays hidden until the next ShowCursor.",
     "SetCursorStyle 1 12"},
    {Slot::SaveState,
     "Keeps one copy of the colour, Scale, position, clip window and origin.",
     {},
     "",
     "The saved copy (a second SaveState overwrites the first).",
     "SaveState"},
    {Slot::RestoreState,
     "Brings back what SaveState kept; before any SaveState: colour 15, Scale 1, all else 0.",
     {},
     "",
     "Colour (through SetColor, under the colour map now in force), Scale (without rebuilding "
     "the scale table), position, clip window and origin.",
     "RestoreState"},
    {Slot::DrawArc,
     "Fills a thick arc: the ring between radius r and r + w - 1, between two rays from the "
     "centre. It lies in the right or the left half; rays on both sides draw nothing.",
     {"centre x, host units", "centre y, host units",
      "x of a point on the first ray (only its direction counts)", "y of a point on the first ray",
      "x of a point on the second ray", "y of a point on the second ray",
      "inner radius, host units, 1 or more",
      "pen width, host units (an even width is widened by one)"},
     "",
     "Display memory; the start of the capture buffer (its span table), so it needs one; the "
     "position ends at the right end of the lowest span drawn.",
     "DrawArc 500 400 600 300 600 500 80 9"},
    {Slot::NopEntry18,
     "Does nothing; it only removes its three words.",
     {"ignored", "ignored", "ignored"},
     "",
     "Nothing.",
     "NopEntry18 0 0 0"},
    {Slot::BusLine,
     "Draws a bus: the line and one stroke on each side (at Scale 1 and 2; a plain line at "
     "larger scales).",
     {"start x, host units", "start y, host units", "end x, host units", "end y, host units"},
     "",
     "Display memory; the position ends at (x1, y1), also when nothing is drawn.",
     "BusLine 100 200 400 200"},
    {Slot::BusLineRel,
     "Draws a bus from the current position.",
     {"end x minus CurX, host units", "end y minus CurY, host units"},
     "",
     "Display memory; the position ends at the end point.",
     "BusLineRel 300 0"},
    {Slot::DrawOval,
     "Draws a circle, or an oval: a circle of radius min(rx, ry) cut in half and pushed apart "
     "into a stadium.",
     {"centre x, host units", "centre y, host units", "horizontal radius, host units, 0 or more",
      "vertical radius, host units, 0 or more",
      "0 in the low byte draws the outline, anything else fills it"},
     "",
     "Display memory; the position ends at the centre (a filled shape: at the end of its last "
     "span). A zero radius draws nothing.",
     "DrawOval 300 300 60 40 0"},
    {Slot::DrawOvalRel,
     "Draws a circle or oval around the current position moved by (dx, dy).",
     {"centre x minus CurX, host units", "centre y minus CurY, host units",
      "horizontal radius, host units", "vertical radius, host units",
      "0 in the low byte for the outline, anything else filled"},
     "",
     "Display memory; the position as for DrawOval.",
     "DrawOvalRel 40 0 20 20 1"},
    {Slot::DashedLine,
     "Draws a dashed line, two pixels on and two off from its left (or top) end.",
     {"start x, host units", "start y, host units", "end x, host units", "end y, host units"},
     "",
     "Display memory; the position ends at (x1, y1), also when nothing is drawn.",
     "DashedLine 100 100 500 100"},
    {Slot::DashedLineRel,
     "Draws a dashed line from the current position.",
     {"end x minus CurX, host units", "end y minus CurY, host units"},
     "",
     "Display memory; the position ends at the end point.",
     "DashedLineRel 0 200"},
    {Slot::DrawGrid,
     "Draws dots over the whole clip window, from its top-left corner.",
     {"host units between neighbouring dots across and down, 1 or more (0 draws nothing)"},
     "",
     "Display memory; the position does not move.",
     "DrawGrid 20"},
    {Slot::DrawGridOffset,
     "Draws dots over the clip window, the first column and row at an offset from its corner.",
     {"host units between dots, 1 or more", "host units from ClipLeft to the first column",
      "host units from ClipTop to the first row"},
     "",
     "Display memory; the position does not move.",
     "DrawGridOffset 20 5 5"},
    {Slot::PlotPoints,
     "Plots a list of points: a base point, then offsets from it.",
     {"pairs in the list, the base pair included",
      "words(x y dx dy dx dy ..): the base point in host units, then offsets from it (not from "
      "the pair before); a 0 0 pair ends the list"},
     "",
     "Display memory; the position does not move.",
     "PlotPoints 3 words(100 100 4 0 0 4)"},
    {Slot::Line,
     "Draws a solid line, both end points included, clipped to the window.",
     {"start x, host units", "start y, host units", "end x, host units", "end y, host units"},
     "",
     "Display memory; the position ends at (x1, y1), also when nothing is drawn.",
     "Line 10 20 300 400"},
    {Slot::LineRel,
     "Draws a solid line from the current position.",
     {"end x minus CurX, host units", "end y minus CurY, host units"},
     "",
     "Display memory; the position ends at the end point.",
     "LineRel 100 -50"},
    {Slot::MoveTo,
     "Sets the current position.",
     {"host x", "host y"},
     "",
     "CurX, CurY.",
     "MoveTo 100 100"},
    {Slot::MoveRel,
     "Moves the current position.",
     {"added to CurX, host units (16-bit wrap-around)",
      "added to CurY, host units (16-bit wrap-around)"},
     "",
     "CurX, CurY.",
     "MoveRel 10 -10"},
    {Slot::DrawBitmapRel,
     "Draws a one-bit bitmap at an offset from the current position, in one of eight "
     "orientations, one bitmap pixel a screen pixel at every Scale.",
     {"bytes(..): the rows top to bottom, bit 7 of a byte leftmost; 1 bits are drawn",
      "rows as drawn", "bytes a row as drawn (also the row stride)",
      "left edge minus CurX, host units", "top edge minus CurY, host units",
      "stored width - 1 in pixels (read for orientations 1 to 7)",
      "stored height - 1 in pixels (read for orientations 1 to 7)",
      "low byte 0 as stored, 1 quarter turn counter-clockwise, 2 half turn, 3 quarter turn "
      "clockwise, 4 mirrored left to right, 5 about the main diagonal, 6 top to bottom, 7 about "
      "the other diagonal; above 7, or too large to turn in the capture buffer, draws nothing"},
     "",
     "Display memory; the position moves by (dx, dy) and stays at the top-left corner; a turned "
     "bitmap is built in the capture buffer.",
     "DrawBitmapRel bytes(FF 81 81 FF) 4 1 10 10 7 3 0"},
    {Slot::TextCStr,
     "Draws a zero-terminated string in the 8 x 8 bitmap font (at Scale 1 only).",
     {"draws at most maxLen + 1 characters (never more than 255): 0 draws one",
      "\"text\", a C string; a character from 80h up is drawn with a bar above it",
      "left column of the first cell, host units",
      "bottom row of the cells, host units: the row of the descenders; capitals stand on the row "
      "above and reach 7 rows up"},
     "",
     "Display memory, whole characters clipped to the window; the position is (x, y) at the "
     "start of the string, not past it.",
     "TextCStr 80 \"R12 4k7\" 100 120"},
    {Slot::TextCStrRel,
     "Draws a zero-terminated string in the bitmap font at the current position moved by "
     "(dx, dy).",
     {"draws at most maxLen + 1 characters (never more than 255)", "\"text\", a C string",
      "added to CurX, host units", "added to CurY, host units"},
     "",
     "Display memory; the position is the moved one, where the string starts.",
     "TextCStrRel 20 \"GND\" 0 12"},
    {Slot::StrokeTextCStr,
     "Draws a zero-terminated string in the stroke font at a size.",
     {"draws at most maxLen + 1 characters (never more than 255)", "\"text\", a C string",
      "x of the first glyph's origin, the left end of its baseline, host units",
      "y of the baseline, host units",
      "font units to a host unit (capitals are 7 units high); negative stacks the characters "
      "downward; 0 draws nothing"},
     "",
     "Display memory; the position is (x, y).",
     "StrokeTextCStr 40 \"VCC\" 600 100 2"},
    {Slot::StrokeTextCStrRel,
     "Draws a zero-terminated string in the stroke font at the current position moved by "
     "(dx, dy).",
     {"draws at most maxLen + 1 characters (never more than 255)", "\"text\", a C string",
      "added to CurX, host units", "added to CurY, host units",
      "font units to a host unit; negative stacks the characters downward"},
     "",
     "Display memory; the position is the moved one.",
     "StrokeTextCStrRel 40 \"OUT\" 0 30 2"},
    {Slot::Text,
     "Draws a counted string in the 8 x 8 bitmap font (at Scale 1 only).",
     {"\"text\", a counted string; a character from 80h up gets a bar above it",
      "left column of the first cell, host units",
      "bottom row of the cells, host units: the row of the descenders; capitals stand on the row "
      "above and reach 7 rows up"},
     "",
     "Display memory, whole characters clipped to the window; the position is (x, y), not "
     "advanced past the text.",
     "Text \"R1 10k\" 100 120"},
    {Slot::TextRel,
     "Draws a counted string in the bitmap font at the current position moved by (dx, dy).",
     {"\"text\", a counted string", "added to CurX, host units", "added to CurY, host units"},
     "",
     "Display memory; the position is the moved one, where the string starts.",
     "TextRel \"C3\" 0 16"},
    {Slot::StrokeText,
     "Draws a counted string in the stroke font at a size (at size 1 and Scale 1 in the bitmap "
     "font instead).",
     {"\"text\", a counted string; codes below 20h are electronics symbols, and the string "
      "bytes(00 FF) picks the alternate set for the next symbol",
      "x of the first glyph's origin, the left end of its baseline, host units",
      "y of the baseline, host units",
      "font units to a host unit (capitals are 7 units high); negative stacks the characters "
      "downward; 0 draws nothing"},
     "",
     "Display memory; the position is (x, y).",
     "StrokeText \"U1\" 600 200 3"},
    {Slot::StrokeTextRel,
     "Draws a counted string in the stroke font at the current position moved by (dx, dy).",
     {"\"text\", a counted string", "added to CurX, host units", "added to CurY, host units",
      "font units to a host unit; negative stacks the characters downward"},
     "",
     "Display memory; the position is the moved one.",
     "StrokeTextRel \"A\" 10 0 2"},
    {Slot::WideLine,
     "Draws a line with a pen of a width: outlined, or filled with square or round ends.",
     {"start x, host units", "start y, host units", "end x, host units", "end y, host units",
      "pen width, host units (an even width is widened by one)",
      "low byte 0 outline, 2 filled with round ends, anything else filled with square ends"},
     "",
     "Display memory; a filled slanted line uses the start of the capture buffer; the position "
     "ends at (x1, y1).",
     "WideLine 100 500 400 600 9 2"},
    {Slot::WideLineRel,
     "Draws a wide line from the current position.",
     {"end x minus CurX, host units", "end y minus CurY, host units",
      "pen width, host units (an even width is widened by one)",
      "0 outline, 2 filled with round ends, else filled with square ends"},
     "",
     "Display memory; the position ends at the end point.",
     "WideLineRel 200 0 5 1"},
    {Slot::EraseBox,
     "Sets every pixel of a box to colour 0, whatever the colour and write mode.",
     {"left, host units", "top, host units", "right, host units (x0 or more)",
      "bottom, host units (y0 or more)"},
     "",
     "Display memory, clipped to the window; reversed corners draw nothing.",
     "EraseBox 100 100 300 200"},
    {Slot::FillBox,
     "Fills a box in the current colour and write mode.",
     {"left, host units", "top, host units", "right, host units (x0 or more)",
      "bottom, host units (y0 or more)"},
     "",
     "Display memory, clipped to the window; reversed corners draw nothing.",
     "FillBox 100 100 300 200"},
    {Slot::InvertBox,
     "Inverts every pixel of a box: colour c becomes c XOR 15, whatever the colour and mode.",
     {"left, host units", "top, host units", "right, host units (x0 or more)",
      "bottom, host units (y0 or more)"},
     "",
     "Display memory, clipped to the window; reversed corners draw nothing.",
     "InvertBox 100 100 300 200"},
    {Slot::SetXorMonoMode,
     "Selects XOR mono: every colour but 0 inverts the pixels it draws (c becomes c XOR 15).",
     {},
     "",
     "The write mode and colour map; drawing twice restores the screen.",
     "SetXorMonoMode"},
    {Slot::SetOrMode,
     "Selects the OR mode, the mode after OpenGraphics: a drawn pixel ORs the colour's planes "
     "into the screen (colour 1 over colour 2 gives 3).",
     {},
     "",
     "The write mode and colour map; the plane mask follows at the next SetColor.",
     "SetOrMode"},
    {Slot::SetXorMode,
     "Selects the XOR mode: a drawn pixel XORs the colour's planes into the screen.",
     {},
     "",
     "The write mode and colour map; drawing twice restores the screen.",
     "SetXorMode"},
    {Slot::SaveRegion,
     "Copies a rectangle of the screen into display memory past row 767, for RestoreRegion.",
     {"left, screen pixels (no clip window, origin or scale)", "top, screen pixels",
      "right, screen pixels, inclusive", "bottom, screen pixels, inclusive"},
     "",
     "The off-screen store. Refused (nothing is saved) before OpenGraphics, with corners off "
     "the screen or reversed, or when the width in bytes times the rows is above 32536.",
     "SaveRegion 100 100 299 199"},
    {Slot::RestoreRegion,
     "Copies the rectangle SaveRegion kept back to where it was, once.",
     {},
     "",
     "Display memory; nothing is saved any more.",
     "RestoreRegion"},
    {Slot::CaptureRows,
     "Captures screen rows at one bit a pixel (1 where the colour is not 0) into the capture "
     "buffer, 128 bytes a row.",
     {"first screen row, 0 to 767", "rows, 1 to 128 (more are cut to 128)",
      "the buffer's far pointer and the bytes a row, 128"},
     "",
     "The start of the capture buffer (write it out with `.dump capture FILE`).",
     "CaptureRows 0 16 @info"},
};

// Keyed by slot, in slot order (checked here), so that no entry's text can drift to another.
constexpr bool HelpInSlotOrder() {
  // The size is compared first, so the loop below cannot index past the end of a table that is too
  // short. It also catches a surplus row, which the loop alone would never look at.
  if (std::size(kHelp) != host::kSlotCount) return false;
  // Row k must carry slot k. If rows 3 and 4 were swapped, k = 3 would find slot 4 and the result
  // would be false, even though the row count is still right.
  for (int k = 0; k < host::kSlotCount; ++k)
    if (static_cast<int>(kHelp[k].slot) != k) return false;
  return true;
}
// Turns a missing, extra or misplaced row into a build error. FindEntryHelp depends on this,
// because it uses the slot number as the array index and does not compare the row's own slot field
// at run time. A new slot in the host therefore needs its row here, at the same position, before
// this compiles.
static_assert(HelpInSlotOrder(), "the help of each entry, in slot order");

// Gives the word shown in the kind column of the ARGUMENTS section. The longest spelling is
// "out-CaptureInfo" with 15 characters, and EntryHelpPage lays out a 16-character column around
// it, so a longer spelling would push that argument's description to the right of the others. The
// views refer to string literals and stay valid for the whole run.
std::string_view KindSpelling(ArgKind kind) {
  switch (kind) {
    case ArgKind::Word:
      return "word";
    case ArgKind::Int:
      return "int";
    case ArgKind::CountedString:
      return "counted string";
    case ArgKind::CString:
      return "C string";
    case ArgKind::OutWord:
      return "out-word";
    case ArgKind::OutByte:
      return "out-byte";
    case ArgKind::OutCaptureInfo:
      return "out-CaptureInfo";
    case ArgKind::Points:
      return "point list";
    case ArgKind::Bitmap:
      return "bitmap";
  }
  // Reached only for a value that matches no case above. With no default label in the switch, a
  // compiler that warns about unhandled enumerators can point out a newly added kind.
  return "?";
}

// Gives the word that follows the arrow in a synopsis. An entry without a result yields an empty
// view, so EntrySynopsis tests for None itself before it writes the arrow.
std::string_view ResultSpelling(host::ResultKind kind) {
  switch (kind) {
    case host::ResultKind::Word:
      return "word";
    case host::ResultKind::Byte:
      return "byte";
    case host::ResultKind::FarPointer:
      return "far pointer";
    // None leaves the switch and shares the empty return below with any value that has no case.
    case host::ResultKind::None:
      break;
  }
  return "";
}

// Collects the names in catalog order as the candidates for DidYouMean. Only views are stored, so
// the vector relies on the catalog's characters staying in place for as long as it is used.
std::vector<std::string_view> EntryNames() {
  std::vector<std::string_view> names;
  for (const host::EntryInfo& e : kEntryCatalog) names.push_back(e.name);
  return names;
}

// Appends `text` as lines of at most `width` characters, each after `indent`.
void AppendWrapped(std::string& out, std::string_view text, size_t indent, size_t width,
                   size_t firstIndent) {
  // firstIndent is the number of characters the caller has already put on the current line, not a
  // number of spaces to add. Starting the count there keeps the first line within the same width
  // as the following ones.
  size_t column = firstIndent;
  // Tracks whether a word has been written on the current line yet. It decides both the separating
  // space and whether a break is allowed.
  bool lineEmpty = true;
  // Pads only the part that is missing: with indent 2 and firstIndent 0 two spaces are added. When
  // the caller has already reached the indent, as the argument rows do, nothing is added and the
  // text continues right behind the existing characters.
  if (firstIndent < indent) {
    out.append(indent - firstIndent, ' ');
    column = indent;
  }
  size_t pos = 0;
  // Takes one space-separated word per pass. A newline inside the text would not be treated as a
  // break and would upset the column count, so the texts are written as plain running prose.
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    // The last word has no space after it. Without this replacement, end + 1 would wrap from npos
    // to 0 and the loop would start over at the beginning of the text for ever.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    // Steps over the space as well. After the last word pos becomes text.size() + 1, which simply
    // ends the loop, so substr is never called with a start past the end.
    pos = end + 1;
    // Two spaces in a row, or a leading space, produce an empty word. Skipping it collapses runs
    // of spaces into one.
    if (word.empty()) continue;
    // The 1 stands for the space that would precede the word. With width 92 and column 85, a word
    // of 6 characters still fits (85 + 1 + 6 = 92) and one of 7 starts a new line. The lineEmpty
    // test lets a word that is too long for any line go out whole and overlong, instead of leaving
    // a blank line before it.
    if (!lineEmpty && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    // The first word after an indent gets no space in front, otherwise it would stand one column
    // to the right of the lines around it.
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    // Counts bytes, which equals columns as long as the texts are ASCII.
    column += word.size();
    lineEmpty = false;
  }
  // The last line is ended even when the text was empty, so the caller can begin the next section
  // without checking where the output stands.
  out += '\n';
}

// Total line width with the indent included, since the column count starts at the indent. At
// indent 2 this leaves 90 characters for text.
constexpr size_t kWidth = 92;

}  // namespace

// Returns null for a name that FindSlot does not know. Otherwise the pointer refers to a row of
// the constant table, so it stays valid for the whole run and the caller must not free it.
const EntryHelp* FindEntryHelp(std::string_view name) {
  const std::optional<int> slot = host::FindSlot(name);
  // Plain indexing by slot is enough here because the compile-time check has proved that row k
  // describes slot k.
  return slot ? &kHelp[*slot] : nullptr;
}

// Spells an argument the way it is typed in the example lines, so the marks around the name show
// what form of value is expected. For an argument named n the outcome is n for a number, @n for an
// output, "n" in quotes for a string, and n(..) for a point list or bitmap. Neither index is
// checked: slot must be a valid slot and arg must be below that entry's argCount.
std::string ArgumentSpelling(int slot, int arg) {
  const host::EntryInfo& e = kEntryCatalog[slot];
  const std::string name(e.argNames[arg]);
  switch (e.args[arg]) {
    case ArgKind::OutWord:
    case ArgKind::OutByte:
    case ArgKind::OutCaptureInfo:
      // Matches examples such as "GetScreenSize @maxx @maxy", where an output argument is given as
      // a name after the @ sign.
      return "@" + name;
    case ArgKind::CountedString:
    case ArgKind::CString:
      // Counted and zero-terminated strings look the same here because both are typed as quoted
      // text. The difference shows only in the kind column of the full page.
      return "\"" + name + "\"";
    case ArgKind::Points:
    case ArgKind::Bitmap:
      return name + "(..)";
    case ArgKind::Word:
    case ArgKind::Int:
      // Numbers need no mark, so both kinds leave the switch and the bare name is returned.
      break;
  }
  return name;
}

// Joins the name, the marked arguments and the result kind with single spaces and no line end. An
// entry N with a word argument a, an out-word argument b and a word result reads "N a @b -> word".
std::string EntrySynopsis(int slot) {
  const host::EntryInfo& e = kEntryCatalog[slot];
  std::string line(e.name);
  for (int i = 0; i < e.argCount; ++i) line += " " + ArgumentSpelling(slot, i);
  // Without this test an entry that returns nothing would end in an arrow with no word behind it.
  if (e.result != host::ResultKind::None) line += " -> " + std::string(ResultSpelling(e.result));
  return line;
}

// Puts the page together from top to bottom: synopsis, summary, ARGUMENTS, RESULT, CHANGES and
// EXAMPLE. Each section heading brings its own blank line before it, and AppendWrapped ends every
// text with a line break, so sections can be moved without adjusting their neighbours. The slot
// must be valid, as it indexes the catalog at once.
std::string EntryHelpPage(int slot) {
  const host::EntryInfo& e = kEntryCatalog[slot];
  // The row is looked up by name, not by the slot at hand, so this goes back through FindSlot and
  // can in principle yield null.
  const EntryHelp* h = FindEntryHelp(e.name);
  std::string page = EntrySynopsis(slot) + "    (slot " + std::to_string(slot) + ")\n";
  // Without a row the page is just the synopsis line, which comes from the catalog alone.
  // Everything below reads through h.
  if (h == nullptr) return page;
  AppendWrapped(page, h->summary, 2, kWidth, 0);
  page += "\nARGUMENTS\n";
  // Keeps the section from being empty. The two loops that follow then do nothing.
  if (e.argCount == 0) page += "  none\n";
  // A first pass finds the longest argument name, so that the kind column starts at the same place
  // in every row of this entry.
  size_t nameWidth = 0;
  for (int i = 0; i < e.argCount; ++i) nameWidth = std::max(nameWidth, e.argNames[i].size());
  // Argument i of the catalog is paired with text i of the row purely by position. The slot order
  // check does not look at these texts, so a change to an entry's arguments in the catalog has to
  // be repeated in the same order in its row.
  for (int i = 0; i < e.argCount; ++i) {
    std::string head = "  " + std::string(e.argNames[i]);
    // Pads to the longest name plus two spaces. With names of 2 and 6 characters the padding is 6
    // and 2. The unsigned subtraction cannot wrap because nameWidth is the maximum over these same
    // names.
    head.append(nameWidth + 2 - e.argNames[i].size(), ' ');
    const std::string kind(KindSpelling(e.args[i]));
    head += kind;
    // Fills the kind out to 16 characters: "word" gets 12 spaces and "out-CaptureInfo" gets 1. The
    // comparison guards the unsigned subtraction, and a spelling of 16 or more characters would
    // still be followed by one space.
    head.append(kind.size() < 16 ? 16 - kind.size() : 1, ' ');
    page += head;
    // Passing the length of head twice means that no padding is added now and that continuation
    // lines hang under the start of the description. With a longest name of 6 characters, head is
    // 2 + 6 + 2 + 16 = 26 long, which leaves 66 characters a line for the text.
    AppendWrapped(page, h->args[i], head.size(), kWidth, head.size());
  }
  page += "\nRESULT\n";
  // An empty result text marks an entry that returns nothing, and the section then says so instead
  // of showing a blank line.
  AppendWrapped(page, h->result.empty() ? "none" : h->result, 2, kWidth, 0);
  page += "\nCHANGES\n";
  AppendWrapped(page, h->changes, 2, kWidth, 0);
  // The example is added as it stands, without AppendWrapped, so a long command stays on one line
  // and its spacing is kept.
  page += "\nEXAMPLE\n  " + std::string(h->example) + "\n";
  return page;
}

// Hands the unknown word and all entry names to DidYouMean and returns its text unchanged.
std::string EntryDidYouMean(std::string_view word) {
  // Filled on the first call and reused afterwards, since the set of names does not change. The
  // initialisation of a local static runs once, even if several threads arrive together.
  static const std::vector<std::string_view> names = EntryNames();
  return DidYouMean(word, names);
}

// Describes a call with the wrong number of arguments. With two word arguments a and b and 3
// given, entry N yields "N takes 2 arguments (a b), got 3". It does not compare the counts itself,
// so the caller decides when the message applies, and it adds no line break at the end.
std::string ArgumentCountMessage(int slot, size_t given) {
  const host::EntryInfo& e = kEntryCatalog[slot];
  std::string text(e.name);
  // Handled apart so that the text does not end up with "0 arguments" and an empty pair of
  // brackets.
  if (e.argCount == 0) {
    text += " takes no arguments";
  } else {
    text +=
        " takes " + std::to_string(e.argCount) + (e.argCount == 1 ? " argument (" : " arguments (");
    // The space goes before each argument but the first, so none is left next to either bracket.
    // The spelling is the same as in the synopsis, marks included.
    for (int i = 0; i < e.argCount; ++i) text += (i ? " " : "") + ArgumentSpelling(slot, i);
    text += ")";
  }
  // Both branches leave the sentence open at this point, and the count that was given completes
  // it.
  return text + ", got " + std::to_string(given);
}

}  // namespace wd::tools
