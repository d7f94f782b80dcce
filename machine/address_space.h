// The 1 MB real-mode address space. Linear address = segment * 16 + offset, wrapping at 1 MB;
// A0000h-AFFFFh is routed to the display adapter's window.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "machine/adapter.h"

namespace wd::machine {

inline constexpr uint32_t kMemoryBytes = 1u << 20;
inline constexpr uint32_t kWindowLinear = 0xA0000;
inline constexpr uint16_t kWindowSegment = 0xA000;

inline constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return ((uint32_t{seg} << 4) + off) & (kMemoryBytes - 1);
}

class AddressSpace {
 public:
  static constexpr uint32_t kPageBytes = 4096;
  static constexpr uint32_t kPages = kMemoryBytes / kPageBytes;

  // The RAM starts zeroed by calloc, which for a block this large takes fresh pages from the
  // system: pages the program never touches cost neither a clearing nor a page fault.
  explicit AddressSpace(Adapter& adapter);  // in pc.cpp

  uint8_t Read8(uint32_t linear) {
    linear &= kMemoryBytes - 1;
    if (InWindow(linear)) [[unlikely]]
      return WindowRead8(linear);
    return ram_[linear];
  }
  void Write8(uint32_t linear, uint8_t v) {
    linear &= kMemoryBytes - 1;
    if (InWindow(linear)) [[unlikely]] {
      WindowWrite8(linear, v);
      return;
    }
    written_[linear / kPageBytes] = true;
    ram_[linear] = v;
  }

  // Segment:offset access. A word access whose offset is FFFFh wraps to offset 0 of the same
  // segment, as a 16-bit access does. A word in plain RAM, the usual case (stack words, host
  // records, tables), is read or written in one go.
  uint8_t Read8(uint16_t seg, uint16_t off) { return Read8(Linear(seg, off)); }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) { Write8(Linear(seg, off), v); }
  uint16_t Read16(uint16_t seg, uint16_t off) {
    const uint32_t linear = Linear(seg, off);
    if (PlainWord(off, linear)) [[likely]] {
      const uint8_t* const at = ram_.get() + linear;
      return static_cast<uint16_t>(at[0] | (at[1] << 8));
    }
    return static_cast<uint16_t>(Read8(seg, off) |
                                 (Read8(seg, static_cast<uint16_t>(off + 1)) << 8));
  }
  void Write16(uint16_t seg, uint16_t off, uint16_t v) {
    const uint32_t linear = Linear(seg, off);
    if (PlainWord(off, linear)) [[likely]] {
      // The RAM's address taken once: a byte store could otherwise alias the vector's pointer.
      uint8_t* const at = ram_.get() + linear;
      at[0] = static_cast<uint8_t>(v);
      at[1] = static_cast<uint8_t>(v >> 8);
      written_[linear / kPageBytes] = true;
      written_[(linear + 1) / kPageBytes] = true;
      return;
    }
    Write8(seg, off, static_cast<uint8_t>(v));
    Write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
  }

  // For k = 0 .. count - 1, Write16 of low at off + 4k and of high at off + 4k + 2 (offsets
  // wrapping within the segment). Pairs wholly in plain RAM are stored in one pass.
  void WritePairs(uint16_t seg, uint16_t off, uint16_t count, uint16_t low, uint16_t high) {
    const uint32_t bytes = 4u * count;
    const uint32_t linear = Linear(seg, off);
    if (uint8_t* const at = PlainRun(off, linear, bytes)) {
      const uint8_t pair[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                               static_cast<uint8_t>(high), static_cast<uint8_t>(high >> 8)};
      for (uint32_t i = 0; i < bytes; i += 4) std::memcpy(at + i, pair, 4);
      MarkPages(linear, bytes);
      return;
    }
    for (; count != 0; --count, off = static_cast<uint16_t>(off + 4)) {
      Write16(seg, off, low);
      Write16(seg, static_cast<uint16_t>(off + 2), high);
    }
  }

  // Write16 of words[k] at off + 2k for each k (offsets wrapping within the segment). Words
  // wholly in plain RAM are stored in one pass.
  void WriteWords(uint16_t seg, uint16_t off, std::span<const uint16_t> words) {
    const uint32_t bytes = 2u * static_cast<uint32_t>(words.size());
    const uint32_t linear = Linear(seg, off);
    if (uint8_t* const at = PlainRun(off, linear, bytes)) {
      for (size_t i = 0; i < words.size(); ++i) {
        at[2 * i] = static_cast<uint8_t>(words[i]);
        at[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
      }
      MarkPages(linear, bytes);
      return;
    }
    for (const uint16_t w : words) {
      Write16(seg, off, w);
      off = static_cast<uint16_t>(off + 2);
    }
  }

  // out[j] = Read16 at off + 2 * (count - 1 - j) for each j (offsets wrapping within the
  // segment): words pushed in order, read from the last pushed, at off, up. Words wholly in
  // plain RAM are read in one pass.
  [[gnu::always_inline]] void ReadWordsDown(uint16_t seg, uint16_t off, uint16_t* out,
                                            uint16_t count) {
    if (const uint8_t* const at = PlainRun(off, Linear(seg, off), 2u * count)) {
      for (uint16_t j = 0; j < count; ++j) {
        const uint8_t* const word = at + 2 * (count - 1 - j);
        out[j] = static_cast<uint16_t>(word[0] | (word[1] << 8));
      }
      return;
    }
    for (uint16_t j = 0; j < count; ++j)
      out[j] = Read16(seg, static_cast<uint16_t>(off + 2 * (count - 1 - j)));
  }

  // Plain RAM, bypassing the window (for loading images, tests and guard checks).
  uint8_t* Ram() { return ram_.get(); }
  const uint8_t* Ram() const { return ram_.get(); }

  // The 4 KB pages of RAM written through Write8 and Write16 since the last ClearWrittenPages,
  // so that a check of what one call changed need compare only those. Writes through Ram(), as
  // the stand-in DOS and BIOS make them, are not counted.
  const std::array<bool, kPages>& WrittenPages() const { return written_; }
  // For a writer that stores into Ram() itself, as the x86 processor does: marks the pages of
  // `bytes` bytes from `linear` (wrapping at 1 MB) written.
  void MarkWritten(uint32_t linear, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
      written_[((linear + i) & (kMemoryBytes - 1)) / kPageBytes] = true;
  }
  void ClearWrittenPages() { written_.fill(false); }

 private:
  static bool InWindow(uint32_t linear) { return (linear & 0xF0000) == kWindowLinear; }
  // Both bytes of the word in plain RAM: no segment wrap, no 1 MB wrap, no window byte.
  static bool PlainWord(uint16_t off, uint32_t linear) {
    constexpr uint32_t kWindowEnd = kWindowLinear + 0x10000;
    return off != 0xFFFF &&
           (linear + 1 < kWindowLinear || (linear >= kWindowEnd && linear + 1 < kMemoryBytes));
  }
  // The RAM of the `bytes` (even, at most 64 KB) from linear, at offset off of its segment,
  // when all of them are plain RAM: no segment wrap, and both end words plain (so many bytes
  // cannot reach over the window). Null otherwise, and for none.
  [[gnu::always_inline]] uint8_t* PlainRun(uint16_t off, uint32_t linear, uint32_t bytes) {
    if (bytes == 0 || off + bytes > 0x10000u || !PlainWord(0, linear) ||
        !PlainWord(0, linear + bytes - 2))
      return nullptr;
    return ram_.get() + linear;
  }
  // The pages of the `bytes` (at least one) from linear written. A call's frame, a few words,
  // touches one page or two: those are marked without a loop.
  [[gnu::always_inline]] void MarkPages(uint32_t linear, uint32_t bytes) {
    const uint32_t first = linear / kPageBytes, last = (linear + bytes - 1) / kPageBytes;
    written_[first] = true;
    written_[last] = true;
    for (uint32_t p = first + 1; p < last; ++p) written_[p] = true;
  }
  // Kept out of line: the driver reaches the window through the platform's window calls, so
  // a far access that lands in it is rare, and inlining it would weigh down every RAM access.
  [[gnu::noinline]] uint8_t WindowRead8(uint32_t linear) {
    return adapter_.WindowRead(static_cast<uint16_t>(linear));
  }
  [[gnu::noinline]] void WindowWrite8(uint32_t linear, uint8_t v) {
    adapter_.WindowWrite(static_cast<uint16_t>(linear), v);
  }

  Adapter& adapter_;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> ram_;
  std::array<bool, kPages> written_{};
};

}  // namespace wd::machine
