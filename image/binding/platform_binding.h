// The 16-bit build's platform binding: the processor itself, in real mode on a 386 or later.
//
// The compiled code assumes DS = ES = SS = the driver's data segment (the entry stubs set them)
// and never touches FS or GS. Far memory therefore goes through FS, loaded for each access, and
// the display window through GS, which every entry stub sets to A000h. The caller's registers
// at entry live in the entry frame in the code segment (driver/image_layout.h), which these
// calls read with a CS override. Int 21h and int 10h go through small assembly routines
// (image/entry.S) that load and store a whole Regs record around the interrupt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/circle_step.h"
#include "driver/image_layout.h"
#include "driver/line_step.h"

namespace wd::platform {

extern "C" void WdInt21(Regs* r);
extern "C" void WdInt10(Regs* r);

// The assembly routines address the record's fields by these offsets.
static_assert(offsetof(Regs, ax) == 0 && offsetof(Regs, bx) == 2 && offsetof(Regs, cx) == 4 &&
              offsetof(Regs, dx) == 6 && offsetof(Regs, si) == 8 && offsetof(Regs, di) == 10 &&
              offsetof(Regs, ds) == 12 && offsetof(Regs, es) == 14 && offsetof(Regs, carry) == 16);

namespace detail {
// A word of the entry frame.
inline uint16_t FrameWord(uint16_t at) {
  uint16_t v;
  asm volatile("movw %%cs:%c1, %0" : "=r"(v) : "i"(at));
  return v;
}
}  // namespace detail

inline void Out8(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
inline void Out16(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}
inline uint8_t In8(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
  return v;
}

// Far memory may be the driver's own data (a host may point anywhere), so each access is a
// compiler barrier: what the compiled code holds of its variables is stored before and loaded
// after, as in the hosted build, where every far access goes through the PC's memory.
inline uint8_t Peek8(uint16_t seg, uint16_t off) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(seg), "r"(uint32_t{off})
               : "memory");
  return v;
}
inline void Poke8(uint16_t seg, uint16_t off, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t{off}), "q"(value)
               : "memory");
}
// A word at offset FFFFh is two byte accesses, wrapping within the segment; a word access there
// would run past the segment's limit.
inline uint16_t Peek16(uint16_t seg, uint16_t off) {
  if (off == 0xFFFF) return static_cast<uint16_t>(Peek8(seg, off) | (Peek8(seg, 0) << 8));
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(seg), "r"(uint32_t{off})
               : "memory");
  return v;
}
inline void Poke16(uint16_t seg, uint16_t off, uint16_t value) {
  if (off == 0xFFFF) {
    Poke8(seg, off, static_cast<uint8_t>(value));
    Poke8(seg, 0, static_cast<uint8_t>(value >> 8));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(seg), "r"(uint32_t{off}), "r"(value)
               : "memory");
}

inline void PokePairs(uint16_t seg, uint16_t off, uint16_t count, uint16_t low, uint16_t high) {
  for (; count != 0; --count, off = static_cast<uint16_t>(off + 4)) {
    Poke16(seg, off, low);
    Poke16(seg, static_cast<uint16_t>(off + 2), high);
  }
}

inline uint8_t WindowRead(uint16_t off) {
  uint8_t v;
  asm volatile("movb %%gs:(%1), %0" : "=q"(v) : "r"(uint32_t{off}));
  return v;
}
inline void WindowWrite(uint16_t off, uint8_t value) {
  asm volatile("movb %1, %%gs:(%0)" : : "r"(uint32_t{off}), "q"(value));
}

// The runs address the window through DI (and SI) with 16-bit addressing, so that offsets wrap
// within the window as the loops they stand for do.
inline void WindowLatchedRun(uint16_t off, uint16_t count, uint16_t step, uint8_t value) {
  uint8_t latch;
  if (step == 1) {
    // Two bytes a turn; an odd count starts with one.
    if (count & 1) {
      asm volatile("movb %%gs:(%%di), %0\n\tmovb %2, %%gs:(%%di)\n\tincw %%di"
                   : "=&q"(latch), "+D"(off)
                   : "q"(value));
    }
    count = static_cast<uint16_t>(count >> 1);
    if (count == 0) return;
    asm volatile(
        "1:\n\t"
        "movb %%gs:(%%di), %0\n\t"
        "movb %3, %%gs:(%%di)\n\t"
        "movb %%gs:1(%%di), %0\n\t"
        "movb %3, %%gs:1(%%di)\n\t"
        "addw $2, %%di\n\t"
        "loop 1b"
        : "=&q"(latch), "+D"(off), "+c"(count)
        : "q"(value));
    return;
  }
  if (count == 0) return;
  asm volatile(
      "1:\n\t"
      "movb %%gs:(%%di), %0\n\t"
      "movb %3, %%gs:(%%di)\n\t"
      "addw %4, %%di\n\t"
      "loop 1b"
      : "=&q"(latch), "+D"(off), "+c"(count)
      : "q"(value), "r"(step));
}
// A box's rows: the edge bytes one latched write each and the bytes between as one run.
inline void WindowLatchedRows(uint16_t off, uint16_t rows, uint16_t rowStep, uint16_t bytes,
                              uint8_t first, uint8_t middle, uint8_t last) {
  if (bytes == 0) return;
  if (bytes == 1) return WindowLatchedRun(off, rows, rowStep, first);
  const uint16_t between = static_cast<uint16_t>(bytes - 2);
  for (; rows != 0; --rows, off = static_cast<uint16_t>(off + rowStep)) {
    (void)WindowRead(off);
    WindowWrite(off, first);
    WindowLatchedRun(static_cast<uint16_t>(off + 1), between, 1, middle);
    const uint16_t end = static_cast<uint16_t>(off + bytes - 1);
    (void)WindowRead(end);
    WindowWrite(end, last);
  }
}
namespace detail {
// A line's step one pixel right (left when kBack): the mask rotates, and the byte changes when
// the bit rotated out was set.
template <bool kBack>
[[gnu::always_inline]] inline void StepAcross(uint16_t& off, uint8_t& mask) {
  if constexpr (kBack) {
    const uint16_t out = mask >> 7;
    mask = static_cast<uint8_t>(mask << 1 | out);
    off = static_cast<uint16_t>(off - out);
  } else {
    const uint16_t out = mask & 1;
    mask = static_cast<uint8_t>(mask >> 1 | out << 7);
    off = static_cast<uint16_t>(off + out);
  }
}

template <bool kAlongX, bool kBack>
inline void LatchedLine(uint16_t off, uint8_t mask, uint16_t count, int16_t error, int16_t straight,
                        int16_t diagonal) {
  for (;;) {
    (void)WindowRead(off);
    WindowWrite(off, mask);
    if (--count == 0) return;
    if constexpr (kAlongX) {
      StepAcross<false>(off, mask);
    } else {
      off = static_cast<uint16_t>(off + 128);
    }
    if (LineRule::Step(error, straight, diagonal)) {
      if constexpr (kAlongX) {
        off = static_cast<uint16_t>(kBack ? off - 128 : off + 128);
      } else {
        StepAcross<kBack>(off, mask);
      }
    }
  }
}
}  // namespace detail

// A line's walk, one access pair at a time, in the loop of its shape.
inline void WindowLatchedLine(uint16_t off, uint8_t mask, uint16_t count, bool alongX,
                              bool minorBack, int16_t error, int16_t straight, int16_t diagonal) {
  if (count == 0) return;
  if (alongX) {
    if (minorBack)
      return detail::LatchedLine<true, true>(off, mask, count, error, straight, diagonal);
    return detail::LatchedLine<true, false>(off, mask, count, error, straight, diagonal);
  }
  if (LineRule::TakesMinor(error) && diagonal == 0) {
    // An exact diagonal, whose error term never changes: a row down and a pixel across a step.
    for (;;) {
      (void)WindowRead(off);
      WindowWrite(off, mask);
      if (--count == 0) return;
      off = static_cast<uint16_t>(off + 128);
      if (minorBack) {
        detail::StepAcross<true>(off, mask);
      } else {
        detail::StepAcross<false>(off, mask);
      }
    }
  }
  if (minorBack)
    return detail::LatchedLine<false, true>(off, mask, count, error, straight, diagonal);
  detail::LatchedLine<false, false>(off, mask, count, error, straight, diagonal);
}

// A glyph's rows: one latched write a row on a byte boundary, two otherwise.
inline void WindowLatchedBitRows(uint16_t off, uint16_t rows, uint16_t rowStep, const uint8_t* bits,
                                 uint8_t shift) {
  if (shift == 0) {
    for (; rows != 0; --rows, ++bits, off = static_cast<uint16_t>(off + rowStep)) {
      (void)WindowRead(off);
      WindowWrite(off, *bits);
    }
    return;
  }
  const uint8_t spill = static_cast<uint8_t>(8 - shift);
  for (; rows != 0; --rows, ++bits, off = static_cast<uint16_t>(off + rowStep)) {
    const uint16_t next = static_cast<uint16_t>(off + 1);
    (void)WindowRead(off);
    WindowWrite(off, static_cast<uint8_t>(*bits >> shift));
    (void)WindowRead(next);
    WindowWrite(next, static_cast<uint8_t>(*bits << spill));
  }
}

// An outline's octants with the reflections' rows and places across stepped from the point
// before, the eight writes a point in a loop over their table: few bytes of code.
inline void WindowLatchedOctants(uint16_t off, int16_t x, int16_t r, int16_t sx, int16_t sy) {
  uint16_t rows[4], bytes[4];
  uint8_t masks[4];
  const int16_t across[4] = {static_cast<int16_t>(x + sx), static_cast<int16_t>(x - sx),
                             static_cast<int16_t>(x + r + sx), static_cast<int16_t>(x - r - sx)};
  const int16_t down[4] = {sy, static_cast<int16_t>(-sy), static_cast<int16_t>(r + sy),
                           static_cast<int16_t>(-r - sy)};
  for (uint16_t i = 0; i < 4; ++i) {
    rows[i] = static_cast<uint16_t>(off + down[i] * 128);
    bytes[i] = static_cast<uint16_t>(across[i] >> 3);
    masks[i] = static_cast<uint8_t>(0x80 >> (across[i] & 7));
  }
  // Places 0 and 3 step right and their rows down, 1 and 2 left and up.
  const auto step = [&](uint16_t i) {
    const uint8_t m = masks[i];
    if (((i ^ (i >> 1)) & 1) == 0) {
      rows[i] = static_cast<uint16_t>(rows[i] + 128);
      masks[i] = static_cast<uint8_t>(m >> 1 | m << 7);
      bytes[i] = static_cast<uint16_t>(bytes[i] + (m & 1));
    } else {
      rows[i] = static_cast<uint16_t>(rows[i] - 128);
      masks[i] = static_cast<uint8_t>(m << 1 | m >> 7);
      bytes[i] = static_cast<uint16_t>(bytes[i] - (m >> 7));
    }
  };
  CircleRule::Walk(
      r,
      [&] {
        for (const uint8_t pair : kReflectionOrder) {
          const uint16_t o = static_cast<uint16_t>(rows[pair >> 2] + bytes[pair & 3]);
          (void)WindowRead(o);
          WindowWrite(o, masks[pair & 3]);
        }
      },
      [&] {
        step(2);
        step(3);
      },
      [&] {
        step(0);
        step(1);
      });
}

// The image's code segment is nearly full: paths that only save time are left out of it (each
// has its plain loop, which the image runs).
inline constexpr bool kRoomForFastPaths = false;

class LatchedWriteBatch {
 public:
  static constexpr bool kGathers = false;
  static void Write(uint16_t off, uint8_t mask) {
    (void)WindowRead(off);
    WindowWrite(off, mask);
  }
  static void Flush() {}
};

inline void WindowCopyRun(uint16_t from, uint16_t to, uint16_t count) {
  if (count == 0) return;
  uint16_t savedEs, window;
  asm volatile(
      "movw %%es, %0\n\t"
      "movw %%gs, %1\n\t"
      "movw %1, %%es\n\t"
      "rep movsb %%gs:(%%si), %%es:(%%di)\n\t"
      "movw %0, %%es"
      : "=&r"(savedEs), "=&r"(window), "+S"(from), "+D"(to), "+c"(count));
}
inline void WindowCopyRows(uint16_t from, uint16_t fromStep, uint16_t to, uint16_t toStep,
                           uint16_t rows, uint16_t count) {
  for (; rows != 0; --rows) {
    WindowCopyRun(from, to, count);
    from = static_cast<uint16_t>(from + fromStep);
    to = static_cast<uint16_t>(to + toStep);
  }
}

inline void Int21(Regs& r) { WdInt21(&r); }
inline void Int10(Regs& r) { WdInt10(&r); }

inline uint16_t SegCS() {
  uint16_t v;
  asm("movw %%cs, %0" : "=r"(v));
  return v;
}
inline uint16_t SegData() {
  uint16_t v;
  asm("movw %%ds, %0" : "=r"(v));
  return v;
}
inline uint16_t SegSS() { return detail::FrameWord(WD_FRAME_HOST_SS); }

inline uint16_t StackWord(uint16_t byteOffset) {
  const uint16_t sp = detail::FrameWord(WD_FRAME_HOST_ESP);
  return Peek16(detail::FrameWord(WD_FRAME_HOST_SS), static_cast<uint16_t>(sp + byteOffset));
}
inline void ArgumentWords(uint16_t* w, uint16_t n) {
  for (uint16_t j = 0; j < n; ++j) w[j] = StackWord(static_cast<uint16_t>(4 + 2 * (n - 1 - j)));
}
// The entry stub makes the far return, with the slot's argument bytes.
inline void ReturnFar(uint16_t) {}

inline void SetResult(uint16_t ax, uint16_t dx) {
  asm volatile("movw %0, %%cs:%c2\n\tmovw %1, %%cs:%c3"
               :
               : "r"(ax), "r"(dx), "i"(WD_FRAME_RESULT_AX), "i"(WD_FRAME_RESULT_DX));
}

template <class T>
inline T& DataObject(uint16_t off) {
  return *reinterpret_cast<T*>(static_cast<uintptr_t>(off));
}

}  // namespace wd::platform
