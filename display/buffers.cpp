// AllocBuffers, FreeBuffers, GetCaptureBuffer and CaptureRows.
#include "display/buffers.h"

#include "display/addressing.h"
#include "display/registers.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {
namespace {

constexpr uint16_t kProbeParagraphs = 0xFF00;  // more than DOS ever has free
constexpr uint16_t kDosInsufficientMemory = 8;

struct DosAnswer {
  bool ok;
  uint16_t ax;  // segment, or error number
  uint16_t bx;  // largest block, on a refused request
};

DosAnswer DosAllocate(uint16_t paragraphs) {
  platform::Regs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  platform::Int21(r);
  return {!r.carry, r.ax, r.bx};
}

void DosFree(uint16_t segment) {
  platform::Regs r;
  r.ax = 0x4900;
  r.es = segment;
  platform::Int21(r);  // the answer is not examined
}

// The size of the largest free block. DOS refuses the probe and says it; should an allocator
// grant the probe, the granted block is asked how far it could grow and then given back.
uint16_t LargestFreeBlock() {
  const DosAnswer probe = DosAllocate(kProbeParagraphs);
  if (!probe.ok) return probe.bx;
  platform::Regs r;
  r.ax = 0x4A00;
  r.es = probe.ax;
  r.bx = 0xFFFF;
  platform::Int21(r);
  const uint16_t largest = r.carry ? r.bx : 0xFFFF;
  DosFree(probe.ax);
  return largest;
}

// Allocates n paragraphs at the high end of the largest free block: a spacer takes the low part
// under first fit, the block the high end, and the spacer is given back.
DosAnswer AllocateHighEnd(uint16_t n) {
  const uint16_t largest = LargestFreeBlock();
  if (uint32_t{largest} < uint32_t{n} + 2) return {false, kDosInsufficientMemory, largest};
  const DosAnswer spacer = DosAllocate(static_cast<uint16_t>(largest - n - 2));
  if (!spacer.ok) return spacer;
  const DosAnswer block = DosAllocate(n);
  DosFree(spacer.ax);
  return block;
}

uint16_t ScaleTableParagraphsFor(uint16_t maxScale) {
  const uint32_t words = uint32_t{maxScale} * 1024;
  if (maxScale == 0 || words > 0xFFFF) return 4097;
  return static_cast<uint16_t>(words / 8 + 1);
}

}  // namespace

uint8_t AllocCaptureBuffer(FarPtr capSeg, FarPtr status) {
  if (DisplayVars().CaptureBufferSeg == 0) {
    const DosAnswer a = AllocateHighEnd(kCaptureBufferParagraphs);
    if (!a.ok) {
      const uint8_t error = static_cast<uint8_t>(a.ax);
      status.SetByte(error);
      return error;
    }
    DisplayVars().CaptureBufferSeg = a.ax;
  }
  capSeg.SetWord(DisplayVars().CaptureBufferSeg);
  status.SetByte(0);
  return 0;
}

void FreeCaptureBuffer() {
  if (DisplayVars().CaptureBufferSeg == 0) return;
  DosFree(DisplayVars().CaptureBufferSeg);
  DisplayVars().CaptureBufferSeg = 0;
}

uint16_t AllocBuffers(FarPtr capSeg, uint16_t maxScale, FarPtr status) {
  if (DrawVars().ScaleTableSeg == 0) {
    DrawVars().ScaleTableSeg = 0;
    DrawVars().ScaleTableParagraphs = 0;
    DrawVars().ScaleTableFactor = kNoScaleTableBuilt;
    if (maxScale != 1) {
      const uint16_t n = ScaleTableParagraphsFor(maxScale);
      const DosAnswer a = AllocateHighEnd(n);
      if (!a.ok) {
        status.SetByte(kStatusScaleTableFailed);
        return 0;
      }
      DrawVars().ScaleTableSeg = a.ax;
      DrawVars().ScaleTableParagraphs = n;
      // Until SetScale builds it, the table maps every coordinate to itself.
      const uint32_t words = uint32_t{n} * 8;
      for (uint32_t i = 0; i < words; ++i) {
        platform::Poke16(static_cast<uint16_t>(a.ax + (i >> 3)), static_cast<uint16_t>((i & 7) * 2),
                         static_cast<uint16_t>(i));
      }
    }
  }
  AllocCaptureBuffer(capSeg, status);
  FarCall<SetOrMode>();
  return 0;
}

void FreeBuffers() {
  if (DrawVars().ScaleTableSeg != 0) {
    DosFree(DrawVars().ScaleTableSeg);
    DrawVars().ScaleTableSeg = 0;
    DrawVars().ScaleTableParagraphs = 0;
  }
  DrawVars().ScaleTableFactor = kNoScaleTableBuilt;
  FreeCaptureBuffer();
}

FarPtr GetCaptureBuffer() { return CaptureBufferPtr(); }

void CaptureRows(uint16_t firstRow, uint16_t rowCount, FarPtr info) {
  // Without a buffer there is nowhere to capture to, and nothing is written.
  if (DisplayVars().CaptureBufferSeg == 0) return;
  PresetDefault();
  EnableAllPlanes();
  const FarPtr buffer = CaptureBufferPtr();
  info.SetWordAt(0, buffer.off);
  info.SetWordAt(2, buffer.seg);
  info.SetWordAt(4, kCaptureRowBytes);
  // The buffer holds 128 rows; a longer request is cut so the clear stays inside it.
  if (rowCount > kCaptureMaxRows) rowCount = kCaptureMaxRows;
  const uint16_t clearBytes = static_cast<uint16_t>(rowCount * kCaptureRowBytes);
  for (uint16_t i = 0; i < clearBytes; ++i) platform::Poke8(buffer.seg, i, 0);
  if (rowCount == 0 || firstRow > static_cast<uint16_t>(kMaxY)) return;

  WindowPos row = AddressPixel(0, firstRow);
  if (uint32_t{firstRow} + rowCount - 1 > static_cast<uint32_t>(kMaxY)) {
    rowCount = static_cast<uint16_t>(kScreenRows - firstRow);
  }
  uint16_t dst = 0;
  for (uint16_t r = 0; r < rowCount; ++r) {
    for (uint16_t b = 0; b < kCaptureRowBytes; ++b) {
      uint8_t v = 0;
      for (int plane = 3; plane >= 0; --plane) {
        WriteGc(Gc::kReadMapSelect, static_cast<uint8_t>(plane));
        v |= platform::WindowRead(static_cast<uint16_t>(row.Offset() + b));
      }
      platform::Poke8(buffer.seg, dst++, v);
    }
    // After every row, the last too: a capture that ends on row 511 leaves the upper half
    // selected.
    row.Down();
  }
}

}  // namespace wd
