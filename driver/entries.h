// The 52 entries the host calls through the entry table, with their word arguments in
// declaration order. Each is defined in the folder of its subsystem.
#pragma once

#include <cstdint>

#include "driver/far_ptr.h"

namespace wd {

// Mode set-up and shut-down.
uint16_t OpenGraphics(FarPtr capSeg, uint16_t maxScale, FarPtr status);
void CloseGraphics();
// Host buffers and row capture.
uint16_t AllocBuffers(FarPtr capSeg, uint16_t maxScale, FarPtr status);
void FreeBuffers();
FarPtr GetCaptureBuffer();
void CaptureRows(uint16_t firstRow, uint16_t rowCount, FarPtr info);
// Drawing state.
void GetScreenSize(FarPtr maxX, FarPtr maxY);
uint16_t GetScale();
void SetScale(uint16_t factor);
void SetClipWindow(int16_t left, int16_t top, int16_t right, int16_t bottom);
void SetOrigin(int16_t x, int16_t y);
void SaveState();
void RestoreState();
void NopEntry18(uint16_t a, uint16_t b, uint16_t c);
void MoveTo(int16_t x, int16_t y);
void MoveRel(int16_t dx, int16_t dy);
// Write modes and colours.
uint8_t GetColor();
void SetColor(uint16_t colour);
void SetXorMonoMode();
void SetOrMode();
void SetXorMode();
// Lines.
void Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void LineRel(int16_t dx, int16_t dy);
void DashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void DashedLineRel(int16_t dx, int16_t dy);
void BusLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void BusLineRel(int16_t dx, int16_t dy);
void WideLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t w, int16_t mode);
void WideLineRel(int16_t dx, int16_t dy, int16_t w, int16_t mode);
// Curves, boxes, grids and points.
void DrawArc(int16_t cx, int16_t cy, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t r,
             int16_t w);
void DrawOval(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint16_t fill);
void DrawOvalRel(int16_t dx, int16_t dy, int16_t rx, int16_t ry, uint16_t fill);
void EraseBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void FillBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void InvertBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void DrawGrid(int16_t spacing);
void DrawGridOffset(int16_t spacing, int16_t offX, int16_t offY);
void PlotPoints(int16_t count, FarPtr points);
// Text.
void ShowBanner();
void Text(FarPtr string, int16_t x, int16_t y);
void TextRel(FarPtr string, int16_t dx, int16_t dy);
void TextCStr(int16_t maxLen, FarPtr string, int16_t x, int16_t y);
void TextCStrRel(int16_t maxLen, FarPtr string, int16_t dx, int16_t dy);
void StrokeText(FarPtr string, int16_t x, int16_t y, int16_t size);
void StrokeTextRel(FarPtr string, int16_t dx, int16_t dy, int16_t size);
void StrokeTextCStr(int16_t maxLen, FarPtr string, int16_t x, int16_t y, int16_t size);
void StrokeTextCStrRel(int16_t maxLen, FarPtr string, int16_t dx, int16_t dy, int16_t size);
// Cursor and regions.
void ShowCursor(uint16_t visible, int16_t x, int16_t y);
void SetCursorStyle(uint16_t style, int16_t size);
void SaveRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void RestoreRegion();
// Bitmaps.
void DrawBitmapRel(FarPtr bitmap, uint16_t rows, uint16_t rowBytes, int16_t dx, int16_t dy,
                   uint16_t lastColumn, uint16_t lastRow, uint16_t orientation);

// The load handshake, at image offset 0.
uint16_t Handshake(FarPtr record);

}  // namespace wd
