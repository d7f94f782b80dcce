// The hosted build's platform binding: every platform call forwards, inline, to the stand-in PC
// of the driver bound with BindDriver.
#pragma once

#include "machine/pc.h"

namespace wd::platform {

namespace detail {
// The bound driver's data segment: its segment number and where it starts in the PC's memory.
inline uint16_t gDataSeg = 0;
// Null until BindDriver sets it. It points into the bound PC's own RAM, so it is good only while
// that PC lives.
inline uint8_t* gData = nullptr;

inline machine::Pc& ThePc() { return *machine::gCurrentPc; }
}  // namespace detail

inline void Out8(uint16_t port, uint8_t value) { detail::ThePc().adapter.Out8(port, value); }
inline void Out16(uint16_t port, uint16_t value) { detail::ThePc().adapter.Out16(port, value); }
inline uint8_t In8(uint16_t port) { return detail::ThePc().adapter.In8(port); }

// Goes through AddressSpace, so linear A0000h-AFFFFh lands in the adapter's window, not in RAM. A
// poke to RAM also marks its page written.
inline uint8_t Peek8(uint16_t seg, uint16_t off) { return detail::ThePc().memory.Read8(seg, off); }
inline void Poke8(uint16_t seg, uint16_t off, uint8_t value) {
  detail::ThePc().memory.Write8(seg, off, value);
}
inline uint16_t Peek16(uint16_t seg, uint16_t off) {
  return detail::ThePc().memory.Read16(seg, off);
}
inline void Poke16(uint16_t seg, uint16_t off, uint16_t value) {
  detail::ThePc().memory.Write16(seg, off, value);
}

// With count 2 at off 10h, low goes to 10h and 14h, high to 12h and 16h.
inline void PokePairs(uint16_t seg, uint16_t off, uint16_t count, uint16_t low, uint16_t high) {
  detail::ThePc().memory.WritePairs(seg, off, count, low, high);
}

// Takes an offset within the window and goes straight to the adapter, without the address
// arithmetic and window test of Peek8.
inline uint8_t WindowRead(uint16_t off) { return detail::ThePc().adapter.WindowRead(off); }
inline void WindowWrite(uint16_t off, uint8_t value) {
  detail::ThePc().adapter.WindowWrite(off, value);
}
inline void WindowLatchedRun(uint16_t off, uint16_t count, uint16_t step, uint8_t value) {
  detail::ThePc().adapter.LatchedWriteRun(off, count, step, value);
}
inline void WindowCopyRun(uint16_t from, uint16_t to, uint16_t count) {
  detail::ThePc().adapter.CopyRun(from, to, count);
}

inline void WindowLatchedRows(uint16_t off, uint16_t rows, uint16_t rowStep, uint16_t bytes,
                              uint8_t first, uint8_t middle, uint8_t last) {
  detail::ThePc().adapter.LatchedRowsRun(off, rows, rowStep, bytes, first, middle, last);
}
inline void WindowLatchedBitRows(uint16_t off, uint16_t rows, uint16_t rowStep, const uint8_t* bits,
                                 uint8_t shift) {
  detail::ThePc().adapter.LatchedBitRowsRun(off, rows, rowStep, bits, shift);
}
inline void WindowCopyRows(uint16_t from, uint16_t fromStep, uint16_t to, uint16_t toStep,
                           uint16_t rows, uint16_t count) {
  detail::ThePc().adapter.CopyRowsRun(from, fromStep, to, toStep, rows, count);
}

inline void WindowLatchedLine(uint16_t off, uint8_t mask, uint16_t count, bool alongX,
                              bool minorBack, int16_t error, int16_t straight, int16_t diagonal) {
  detail::ThePc().adapter.LatchedLineRun(off, mask, count, alongX, minorBack, error, straight,
                                         diagonal);
}

inline void WindowLatchedOctants(uint16_t off, int16_t x, int16_t r, int16_t sx, int16_t sy) {
  detail::ThePc().adapter.LatchedOctantsRun(off, x, r, sx, sy);
}

inline void WindowLatchedOctantsAcross(uint16_t off, int16_t x, int16_t r, int16_t sx, int16_t sy,
                                       int16_t upperFrom, void (*select)(bool upper)) {
  detail::ThePc().adapter.LatchedOctantsAcrossRun(off, x, r, sx, sy, upperFrom, select);
}

// Paths that only save time, each beside its plain loop, are built in (the 16-bit image leaves
// them out for room).
inline constexpr bool kRoomForFastPaths = true;

// Gathers masked writes and hands them to the adapter as one list: when 64 are pending, on Flush,
// or at destruction. Until then the adapter has not seen them, so Flush must come before anything
// that relies on their having landed. Copying is barred because a copy would send the pending
// writes a second time.
class LatchedWriteBatch {
 public:
  static constexpr bool kGathers = true;
  static constexpr uint16_t kCapacity = 64;

  LatchedWriteBatch() = default;
  LatchedWriteBatch(const LatchedWriteBatch&) = delete;
  LatchedWriteBatch& operator=(const LatchedWriteBatch&) = delete;
  ~LatchedWriteBatch() { Flush(); }

  void Write(uint16_t off, uint8_t mask) {
    // The shift binds tighter than the or: offset 1234h with mask 80h is stored as 00801234h.
    pixels_[count_] = off | uint32_t{mask} << 16;
    // Flushing as soon as the array fills keeps count_ below kCapacity between calls, so the store
    // above has a free slot.
    if (++count_ == kCapacity) [[unlikely]]
      Flush();
  }
  void Flush() {
    if (count_ != 0) detail::ThePc().adapter.LatchedWriteList(pixels_, count_);
    count_ = 0;
  }

 private:
  // Each a window offset in the low word and its mask above.
  uint32_t pixels_[kCapacity];
  uint16_t count_ = 0;
};

inline void Int21(Regs& r) { detail::ThePc().dos.Int21(r); }
inline void Int10(Regs& r) { detail::ThePc().bios.Int10(r); }

// Makes `pc` the machine the platform calls reach, and the image loaded there with its data
// segment at `dataSeg` the driver whose variables they reach: what a call into the driver, or a
// test calling one of its routines directly, needs first.
inline void BindDriver(machine::Pc& pc, uint16_t dataSeg) {
  pc.MakeCurrent();
  detail::gDataSeg = dataSeg;
  detail::gData = pc.memory.Ram() + machine::Linear(dataSeg, 0);
}

inline uint16_t SegCS() { return detail::ThePc().cpu.cs; }
inline uint16_t SegData() { return detail::gDataSeg; }
inline uint16_t SegSS() { return detail::ThePc().cpu.ss; }

// At entry to a far routine, byteOffset 0 is the return offset, 2 the return segment and 4 the
// last argument word pushed. The sum wraps within the stack segment.
inline uint16_t StackWord(uint16_t byteOffset) {
  machine::Pc& pc = detail::ThePc();
  return pc.memory.Read16(pc.cpu.ss, static_cast<uint16_t>(pc.cpu.sp + byteOffset));
}
// Inline in each thunk, where n is a constant.
[[gnu::always_inline]] inline void ArgumentWords(uint16_t* w, uint16_t n) {
  // The 4 skips the far return address. With n = 3, w[0], the first word pushed, comes from SP +
  // 8, w[1] from SP + 6 and w[2] from SP + 4.
  machine::Pc& pc = detail::ThePc();
  pc.memory.ReadWordsDown(pc.cpu.ss, static_cast<uint16_t>(pc.cpu.sp + 4), w, n);
}
// The register side of a far return that drops its arguments. CS must be read before SP moves.
// With SP = 0100h and 6 argument bytes, SP ends at 010Ah; the return offset is skipped, not
// loaded.
inline void ReturnFar(uint16_t argBytes) {
  machine::Pc& pc = detail::ThePc();
  pc.cpu.cs = pc.memory.Read16(pc.cpu.ss, static_cast<uint16_t>(pc.cpu.sp + 2));
  pc.cpu.sp = static_cast<uint16_t>(pc.cpu.sp + 4 + argBytes);
}

inline void SetResult(uint16_t ax, uint16_t dx) {
  detail::ThePc().cpu.ax = ax;
  detail::ThePc().cpu.dx = dx;
}

// Gives a live reference into the driver's data segment, so T must match the layout there. Stores
// through it bypass AddressSpace and mark no page written, and off is not checked against the size
// of T.
template <class T>
inline T& DataObject(uint16_t off) {
  return *reinterpret_cast<T*>(detail::gData + off);
}

}  // namespace wd::platform
