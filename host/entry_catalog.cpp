#include "host/entry_catalog.h"

namespace wd::host {
namespace {
using A = ArgKind;
using R = ResultKind;
constexpr A W = A::Word;
constexpr A I = A::Int;
}  // namespace

const std::array<EntryInfo, kSlotCount> kEntryCatalog = {{
    {"OpenGraphics", 3, {A::OutWord, W, A::OutByte}, {"capSeg", "maxScale", "status"}, R::Word},
    {"CloseGraphics", 0, {}, {}, R::None},
    {"AllocBuffers", 3, {A::OutWord, W, A::OutByte}, {"capSeg", "maxScale", "status"}, R::Word},
    {"FreeBuffers", 0, {}, {}, R::None},
    {"GetCaptureBuffer", 0, {}, {}, R::FarPointer},
    {"ShowBanner", 0, {}, {}, R::None},
    {"GetScreenSize", 2, {A::OutWord, A::OutWord}, {"maxX", "maxY"}, R::None},
    {"GetColor", 0, {}, {}, R::Byte},
    {"SetColor", 1, {W}, {"colour"}, R::None},
    {"GetScale", 0, {}, {}, R::Word},
    {"SetScale", 1, {W}, {"factor"}, R::None},
    {"SetClipWindow", 4, {I, I, I, I}, {"left", "top", "right", "bottom"}, R::None},
    {"SetOrigin", 2, {I, I}, {"x", "y"}, R::None},
    {"ShowCursor", 3, {W, I, I}, {"visible", "x", "y"}, R::None},
    {"SetCursorStyle", 2, {W, I}, {"style", "size"}, R::None},
    {"SaveState", 0, {}, {}, R::None},
    {"RestoreState", 0, {}, {}, R::None},
    {"DrawArc",
     8,
     {I, I, I, I, I, I, I, I},
     {"cx", "cy", "x1", "y1", "x2", "y2", "r", "w"},
     R::None},
    {"NopEntry18", 3, {W, W, W}, {"a", "b", "c"}, R::None},
    {"BusLine", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"BusLineRel", 2, {I, I}, {"dx", "dy"}, R::None},
    {"DrawOval", 5, {I, I, I, I, W}, {"cx", "cy", "rx", "ry", "fill"}, R::None},
    {"DrawOvalRel", 5, {I, I, I, I, W}, {"dx", "dy", "rx", "ry", "fill"}, R::None},
    {"DashedLine", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"DashedLineRel", 2, {I, I}, {"dx", "dy"}, R::None},
    {"DrawGrid", 1, {I}, {"spacing"}, R::None},
    {"DrawGridOffset", 3, {I, I, I}, {"spacing", "offX", "offY"}, R::None},
    {"PlotPoints", 2, {I, A::Points}, {"count", "points"}, R::None},
    {"Line", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"LineRel", 2, {I, I}, {"dx", "dy"}, R::None},
    {"MoveTo", 2, {I, I}, {"x", "y"}, R::None},
    {"MoveRel", 2, {I, I}, {"dx", "dy"}, R::None},
    {"DrawBitmapRel",
     8,
     {A::Bitmap, W, W, I, I, W, W, W},
     {"bitmap", "rows", "rowBytes", "dx", "dy", "lastColumn", "lastRow", "orientation"},
     R::None},
    {"TextCStr", 4, {I, A::CString, I, I}, {"maxLen", "string", "x", "y"}, R::None},
    {"TextCStrRel", 4, {I, A::CString, I, I}, {"maxLen", "string", "dx", "dy"}, R::None},
    {"StrokeTextCStr",
     5,
     {I, A::CString, I, I, I},
     {"maxLen", "string", "x", "y", "size"},
     R::None},
    {"StrokeTextCStrRel",
     5,
     {I, A::CString, I, I, I},
     {"maxLen", "string", "dx", "dy", "size"},
     R::None},
    {"Text", 3, {A::CountedString, I, I}, {"string", "x", "y"}, R::None},
    {"TextRel", 3, {A::CountedString, I, I}, {"string", "dx", "dy"}, R::None},
    {"StrokeText", 4, {A::CountedString, I, I, I}, {"string", "x", "y", "size"}, R::None},
    {"StrokeTextRel", 4, {A::CountedString, I, I, I}, {"string", "dx", "dy", "size"}, R::None},
    {"WideLine", 6, {I, I, I, I, I, I}, {"x0", "y0", "x1", "y1", "w", "mode"}, R::None},
    {"WideLineRel", 4, {I, I, I, I}, {"dx", "dy", "w", "mode"}, R::None},
    {"EraseBox", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"FillBox", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"InvertBox", 4, {I, I, I, I}, {"x0", "y0", "x1", "y1"}, R::None},
    {"SetXorMonoMode", 0, {}, {}, R::None},
    {"SetOrMode", 0, {}, {}, R::None},
    {"SetXorMode", 0, {}, {}, R::None},
    {"SaveRegion", 4, {I, I, I, I}, {"x1", "y1", "x2", "y2"}, R::None},
    {"RestoreRegion", 0, {}, {}, R::None},
    {"CaptureRows", 3, {W, W, A::OutCaptureInfo}, {"firstRow", "rowCount", "info"}, R::None},
}};

std::optional<int> FindSlot(std::string_view name) {
  for (int k = 0; k < kSlotCount; ++k)
    if (kEntryCatalog[k].name == name) return k;
  return std::nullopt;
}

}  // namespace wd::host
