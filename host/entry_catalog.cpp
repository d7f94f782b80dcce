#include "host/entry_catalog.h"

namespace wd::host {
namespace {
using A = ArgKind;
using R = ResultKind;
constexpr A W = A::Word;
constexpr A I = A::Int;
}  // namespace

const std::array<EntryInfo, kSlotCount> kEntryCatalog = {{
    {"OpenGraphics", 3, {A::OutWord, W, A::OutByte}, R::Word},
    {"CloseGraphics", 0, {}, R::None},
    {"AllocBuffers", 3, {A::OutWord, W, A::OutByte}, R::Word},
    {"FreeBuffers", 0, {}, R::None},
    {"GetCaptureBuffer", 0, {}, R::FarPointer},
    {"ShowBanner", 0, {}, R::None},
    {"GetScreenSize", 2, {A::OutWord, A::OutWord}, R::None},
    {"GetColor", 0, {}, R::Byte},
    {"SetColor", 1, {W}, R::None},
    {"GetScale", 0, {}, R::Word},
    {"SetScale", 1, {W}, R::None},
    {"SetClipWindow", 4, {I, I, I, I}, R::None},
    {"SetOrigin", 2, {I, I}, R::None},
    {"ShowCursor", 3, {W, I, I}, R::None},
    {"SetCursorStyle", 2, {W, I}, R::None},
    {"SaveState", 0, {}, R::None},
    {"RestoreState", 0, {}, R::None},
    {"DrawArc", 8, {I, I, I, I, I, I, I, I}, R::None},
    {"NopEntry18", 3, {W, W, W}, R::None},
    {"BusLine", 4, {I, I, I, I}, R::None},
    {"BusLineRel", 2, {I, I}, R::None},
    {"DrawOval", 5, {I, I, I, I, W}, R::None},
    {"DrawOvalRel", 5, {I, I, I, I, W}, R::None},
    {"DashedLine", 4, {I, I, I, I}, R::None},
    {"DashedLineRel", 2, {I, I}, R::None},
    {"DrawGrid", 1, {I}, R::None},
    {"DrawGridOffset", 3, {I, I, I}, R::None},
    {"PlotPoints", 2, {I, A::Points}, R::None},
    {"Line", 4, {I, I, I, I}, R::None},
    {"LineRel", 2, {I, I}, R::None},
    {"MoveTo", 2, {I, I}, R::None},
    {"MoveRel", 2, {I, I}, R::None},
    {"DrawBitmapRel", 8, {A::Bitmap, W, W, I, I, W, W, W}, R::None},
    {"TextCStr", 4, {I, A::CString, I, I}, R::None},
    {"TextCStrRel", 4, {I, A::CString, I, I}, R::None},
    {"StrokeTextCStr", 5, {I, A::CString, I, I, I}, R::None},
    {"StrokeTextCStrRel", 5, {I, A::CString, I, I, I}, R::None},
    {"Text", 3, {A::CountedString, I, I}, R::None},
    {"TextRel", 3, {A::CountedString, I, I}, R::None},
    {"StrokeText", 4, {A::CountedString, I, I, I}, R::None},
    {"StrokeTextRel", 4, {A::CountedString, I, I, I}, R::None},
    {"WideLine", 6, {I, I, I, I, I, I}, R::None},
    {"WideLineRel", 4, {I, I, I, I}, R::None},
    {"EraseBox", 4, {I, I, I, I}, R::None},
    {"FillBox", 4, {I, I, I, I}, R::None},
    {"InvertBox", 4, {I, I, I, I}, R::None},
    {"SetXorMonoMode", 0, {}, R::None},
    {"SetOrMode", 0, {}, R::None},
    {"SetXorMode", 0, {}, R::None},
    {"SaveRegion", 4, {I, I, I, I}, R::None},
    {"RestoreRegion", 0, {}, R::None},
    {"CaptureRows", 3, {W, W, A::OutCaptureInfo}, R::None},
}};

std::optional<int> FindSlot(std::string_view name) {
  for (int k = 0; k < kSlotCount; ++k)
    if (kEntryCatalog[k].name == name) return k;
  return std::nullopt;
}

}  // namespace wd::host
