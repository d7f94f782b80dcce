// The entry table: 52 slots, each a code offset in the driver's code segment, and the way this
// build resolves a code offset to the entry's thunk.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr int kEntryCount = 52;

enum class Slot : uint8_t {
  OpenGraphics = 0, CloseGraphics, AllocBuffers, FreeBuffers, GetCaptureBuffer, ShowBanner,
  GetScreenSize, GetColor, SetColor, GetScale, SetScale, SetClipWindow, SetOrigin, ShowCursor,
  SetCursorStyle, SaveState, RestoreState, DrawArc, NopEntry18, BusLine, BusLineRel, DrawOval,
  DrawOvalRel, DashedLine, DashedLineRel, DrawGrid, DrawGridOffset, PlotPoints, Line, LineRel,
  MoveTo, MoveRel, DrawBitmapRel, TextCStr, TextCStrRel, StrokeTextCStr, StrokeTextCStrRel, Text,
  TextRel, StrokeText, StrokeTextRel, WideLine, WideLineRel, EraseBox, FillBox, InvertBox,
  SetXorMonoMode, SetOrMode, SetXorMode, SaveRegion, RestoreRegion, CaptureRows,
};

// Argument words of each slot, a far pointer counted as two. Part of the interface: a host
// that pushes another number of words corrupts its own stack.
inline constexpr uint8_t kSlotArgWords[kEntryCount] = {
    5, 0, 5, 0, 0, 0, 4, 0, 1, 0, 1, 4, 2, 3, 2, 0, 0, 8, 3, 4, 2, 5, 5, 4, 2, 1,
    3, 3, 4, 2, 2, 2, 9, 5, 5, 6, 6, 4, 4, 5, 5, 6, 4, 4, 4, 4, 0, 0, 0, 4, 0, 4,
};

using Thunk = void (*)();

// Code offset of slot k, as the entry table in the image holds it.
uint16_t EntryCodeOffset(int slot);
// The thunk at a code offset of the driver's code segment, or nullptr when no routine starts
// there. Offset 0 (the image's start) and the handshake's offset both reach the handshake.
Thunk ResolveCodeOffset(uint16_t codeOffset);

}  // namespace wd
