// The adapter as a whole: its making and a BIOS mode set's reset, display memory reached
// directly (by the tests, the tracer and the pictures), and the written-block marks.
#include "machine/adapter.h"

#include <algorithm>

#include "machine/wd90c00.h"

namespace wd::machine {

Adapter::Adapter(uint32_t planeBytes, Banks banks)
    : planeBytes_(planeBytes),
      mem_(planeBytes, 0),
      written_((planeBytes + (1u << kWrittenBlockShift) - 1) >> kWrittenBlockShift, 0),
      banks_(banks) {
  ResetRegisters();
}

void Adapter::ResetRegisters() {
  for (auto& r : gc_) r = 0;
  for (auto& r : seq_) r = 0;
  seq_[Seq::kMapMask] = 0x0F;
  gc_[Gc::kColorDontCare] = 0x0F;
  gc_[Gc::kBitMask] = 0xFF;
  gc_[Gc::kMiscellaneous] = 0x05;  // graphics, A000h 64 KB
  ResetExtension();
  latch_ = Word32{};
  mapMask32_ = AsWord(PlaneBits(seq_[Seq::kMapMask]));
  for (uint8_t index = 0; index < 16; ++index) DecodeGc(index);
}

uint8_t Adapter::PlaneByte(int plane, uint32_t addr) const {
  return static_cast<uint8_t>(Cell(addr) >> (8 * (plane & 3)));
}

void Adapter::ClearWrittenBlocks() { std::fill(written_.begin(), written_.end(), 0); }

void Adapter::MarkWritten(uint32_t first, uint32_t count, uint32_t step) {
  // With a count of 0, the range form below would receive first - 1 as its inclusive end. Neither
  // form checks bounds, so callers pass addresses inside display memory.
  if (count == 0) return;
  if (step == 1) return MarkWritten(first, first + count - 1);
  // The marks' base in a local: a byte store could otherwise alias the vector's own pointer.
  uint8_t* const marks = written_.data();
  for (uint32_t i = 0, addr = first; i < count; ++i, addr += step)
    marks[addr >> kWrittenBlockShift] = 1;
}

void Adapter::SetPlaneByte(int plane, uint32_t addr, uint8_t value) {
  if (addr >= planeBytes_) return;
  MarkWritten(addr, addr);
  const int shift = 8 * (plane & 3);
  mem_[addr] = (mem_[addr] & ~(0xFFu << shift)) | (uint32_t{value} << shift);
}

uint8_t Adapter::Pixel(int x, int y) const {
  // Pixel (10, 2) is in cell 2 x 128 + 1 = 257 at bit 5 of each plane byte. Past the end of memory
  // Cell gives all ones, so the colour reads as 15.
  const uint32_t cell = Cell(static_cast<uint32_t>(y) * kRowBytes + static_cast<uint32_t>(x) / 8);
  const int bit = 7 - (x & 7);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= ((cell >> (8 * p + bit)) & 1u) << p;
  return c;
}

void Adapter::SetPixel(int x, int y, uint8_t color) {
  const uint32_t addr = static_cast<uint32_t>(y) * kRowBytes + static_cast<uint32_t>(x) / 8;
  if (addr >= planeBytes_) return;
  MarkWritten(addr, addr);
  const int bit = 7 - (x & 7);
  uint32_t cell = mem_[addr];
  for (int p = 0; p < 4; ++p) {
    const uint32_t m = 1u << (8 * p + bit);
    cell = (color & (1u << p)) ? (cell | m) : (cell & ~m);
  }
  mem_[addr] = cell;
}

void Adapter::FillMemory(uint32_t cell) {
  for (auto& c : mem_) c = cell;
  // An adapter with no memory has no block to mark, and planeBytes_ - 1 would wrap.
  if (planeBytes_ != 0) MarkWritten(0, planeBytes_ - 1);
}

}  // namespace wd::machine
