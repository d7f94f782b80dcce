// Pixel addressing through the 64 KB window and the bank registers: the one place where a walk
// over the rows crosses between row 511 and row 512 (the seam), where BankState changes and where
// a row's window offset is worked out. Also the latched write and the pixel plots. Callers pass
// screen coordinates (x 0..1023, y 0..767); nothing here checks them.
//
// Two boards. Where the second bank register maps, the lower half has PR0B = PR0A = 0 and the
// upper half PR0B = 10h (rows 512..767 at window offsets 0000h..7FFFh, rows 256..511 through PR0A
// above them); row y lies at kRowOffsetTable[y] in both. Where it does not (SingleBank), PR0A
// alone maps the whole window: 00h shows rows 0..511 at kRowOffsetTable[y], 08h rows 256..767
// at kRowOffsetTable[y] XOR 8000h, rows 511 and 512 neighbours at 7F80h and 8000h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "display/registers.h"
#include "display/screen.h"
#include "driver/circle_step.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

// Each bank-register write is one 16-bit write: index in the low byte, value in the high byte.
inline void SetBankRegisterA(uint8_t value) {
  platform::Out16(Port::kGcIndex, static_cast<uint16_t>(Gc::kPR0A | (value << 8)));
}
inline void SetBankRegisterB(uint8_t value) {
  platform::Out16(Port::kGcIndex, static_cast<uint16_t>(Gc::kPR0B | (value << 8)));
}

inline void ResetBanks() {
  DisplayVars().BankState = kBankLower;
  SetBankRegisterB(0);
  SetBankRegisterA(0);
}

inline void SelectLowerHalf() {
  if (DisplayVars().BankState == kBankLower) return;
  ResetBanks();
}

inline bool SingleBank() { return DisplayVars().SingleBank != 0; }

// What the upper half XORs into kRowOffsetTable: 0, or 8000h with one bank.
inline uint16_t UpperHalfXor() { return static_cast<uint16_t>(DisplayVars().SingleBank << 8); }

inline void SelectUpperHalf() {
  if (DisplayVars().BankState == kBankUpper) return;
  DisplayVars().BankState = kBankUpper;
  if (SingleBank()) {
    SetBankRegisterA(kSingleBankUpperGranule);
  } else {
    SetBankRegisterB(kUpperHalfGranule);
  }
}

// Forgets which half the window shows, so that the next selection programs the adapter whichever
// half it asks for: for code that has programmed PR0B itself, or whose first selection must
// reach the adapter for certain.
inline void ForgetBankHalf() { DisplayVars().BankState = kBankUnset; }

// The seam: rows from kFirstUpperRow on are reached in the upper half, the rows above it in the
// lower half.
inline bool UpperRow(int y) { return y >= kFirstUpperRow; }
// Whether the rows y0..y1 (either order) lie on both sides of the seam.
inline bool AcrossSeam(int y0, int y1) { return UpperRow(y0) != UpperRow(y1); }
// The rows from y up to the seam's side of y, y included: from a row above the seam down to row
// 511, or from a row below it up to row 512.
inline int RowsToSeam(int y) { return UpperRow(y) ? y - (kFirstUpperRow - 1) : kFirstUpperRow - y; }

// The window offset of row y's first byte in the half that row's selection shows: the lower
// half for rows above the seam, the upper half for the rest.
inline uint16_t RowOffset(int y) {
  return static_cast<uint16_t>(kRowOffsetTable[y] ^ (UpperRow(y) ? UpperHalfXor() : 0));
}
// The window offset of the byte holding (x, y), as RowOffset.
inline uint16_t PixelOffset(int x, int y) {
  return static_cast<uint16_t>(RowOffset(y) + (static_cast<unsigned>(x) >> 3));
}

// Selects the half for row y. Rows 256..511 are always reached in the lower half.
inline void SelectHalfForRow(int y) {
  if (UpperRow(y)) {
    if (DisplayVars().BankState != kBankUpper) SelectUpperHalf();
  } else if (DisplayVars().BankState != kBankLower) {
    SelectLowerHalf();
  }
}

// The rows y0..y1 (y0 <= y1) cut at the seam: run(top, rows) for the rows above it and then for
// those below, each part once and only where it has rows. run selects its half itself (through
// AddressPixel of its top row).
template <class Run>
inline void ForEachHalf(int y0, int y1, Run run) {
  if (!AcrossSeam(y0, y1)) return run(y0, y1 - y0 + 1);
  run(y0, kFirstUpperRow - y0);
  run(kFirstUpperRow, y1 - kFirstUpperRow + 1);
}

// Read the byte to load the latches, then write the mask: the set bits take the colour through
// the function in the planes the map mask enables.
inline void LatchedWrite(uint16_t offset, uint8_t mask) {
  (void)platform::WindowRead(offset);
  platform::WindowWrite(offset, mask);
}

// `count` latched writes of one mask at offsets offset, offset + step, offset + 2 * step, ...
// (wrapping within the window): the same reads and writes, in the same order, as that many
// LatchedWrite calls, made as one run (a span's whole bytes with step 1, a column's with 128).
inline void LatchedWriteRun(uint16_t offset, uint16_t count, uint16_t step, uint8_t mask) {
  platform::WindowLatchedRun(offset, count, step, mask);
}

// A byte of the screen as the window maps it under the selected half. The row steps select the
// half a crossing between row 511 and row 512 needs: a step down that carries out of the 16-bit
// offset has left row 511 of the lower half for row 512, which only the upper half shows; a step
// up that borrows has left the upper half's first row for the row above, taken in the lower
// half (row 512 for row 511 with two banks, row 256 for row 255 with one). With one bank the
// upper half holds each row 8000h from where the lower half does.
class WindowPos {
 public:
  explicit constexpr WindowPos(uint16_t offset) : offset_(offset) {}

  constexpr uint16_t Offset() const { return offset_; }

  // The byte `bytes` to the right (left when negative) in the same row.
  void Move(int bytes) { offset_ = static_cast<uint16_t>(offset_ + bytes); }

  void Down() {
    uint16_t next = static_cast<uint16_t>(offset_ + kRowBytes);
    if (next < offset_) {
      SelectUpperHalf();
      next ^= UpperHalfXor();
    }
    offset_ = next;
  }

  void Up() {
    if (offset_ < kRowBytes) {
      SelectLowerHalf();
      offset_ ^= UpperHalfXor();
    }
    offset_ = static_cast<uint16_t>(offset_ - kRowBytes);
  }

  // `rows` latched writes of `mask` down the column from this row, one run for each half, the
  // upper half selected once, at the crossing. Leaves the position on the last row written.
  void LatchedColumn(uint16_t rows, uint8_t mask) {
    if (rows == 0) return;
    // The rows from here to the last before the offset carries: 512 - y in the lower half, more
    // than the screen has below in the upper (with one bank or two).
    const uint32_t toCarry = (0x10000u - offset_ + kRowBytes - 1) / kRowBytes;
    const uint16_t first = rows < toCarry ? rows : static_cast<uint16_t>(toCarry);
    Column(first, mask);
    if (first == rows) return;
    Down();
    Column(static_cast<uint16_t>(rows - first), mask);
  }

 private:
  // `rows` (at least 1) latched writes down the column; the position moves to the last one.
  void Column(uint16_t rows, uint8_t mask) {
    LatchedWriteRun(offset_, rows, kRowBytes, mask);
    offset_ = static_cast<uint16_t>(offset_ + (rows - 1) * kRowBytes);
  }

  uint16_t offset_;
};

// Selects the half for row y and returns the window position of the byte holding (x, y); the
// pixel is bit 7 - (x AND 7) of it.
inline WindowPos AddressPixel(int x, int y) {
  SelectHalfForRow(y);
  return WindowPos(PixelOffset(x, y));
}

// A byte of display memory reached through one bank register, for the copies to and from
// off-screen memory: the granule the register holds and the window offset from it, which runs up
// to 7FFFh before the granule moves on. The register is PR0B, or PR0A with one bank. BankState
// does not follow it here; the copies end with ResetBanks.
class GranulePos {
 public:
  // Programs the register with `granule`.
  static GranulePos Select(uint16_t granule, uint16_t offset) {
    if (SingleBank()) {
      SetBankRegisterA(static_cast<uint8_t>(granule));
    } else {
      SetBankRegisterB(static_cast<uint8_t>(granule));
    }
    return GranulePos(granule, offset);
  }

  // The display byte's address.
  constexpr uint32_t Address() const { return uint32_t{granule_} * kGranuleBytes + offset_; }

  constexpr uint16_t Granule() const { return granule_; }
  constexpr uint16_t Offset() const { return offset_; }

  // The rows from this one down that lie below offset 8000h, before PR0B has to move on.
  constexpr uint16_t RowsBeforeStep() const {
    return static_cast<uint16_t>((kHalfWindowBytes - 1u - offset_) / kRowBytes + 1u);
  }
  // `rows` rows down, fewer than RowsBeforeStep(): PR0B stays as it is.
  void DownWithin(uint16_t rows) { offset_ = static_cast<uint16_t>(offset_ + rows * kRowBytes); }

  // One row down, with two banks. On reaching 8000h the offset drops by 8000h and PR0B moves on
  // by eight granules, which addresses the same display byte. Rows never straddle 8000h: offsets
  // step by whole rows, so a row that starts below 8000h ends below it.
  void Down() {
    offset_ = static_cast<uint16_t>(offset_ + kRowBytes);
    if (offset_ < kHalfWindowBytes) return;
    offset_ = static_cast<uint16_t>(offset_ - kHalfWindowBytes);
    granule_ = static_cast<uint16_t>(granule_ + kGranulesPerHalfWindow);
    SetBankRegisterB(static_cast<uint8_t>(granule_));
  }

 private:
  constexpr GranulePos(uint16_t granule, uint16_t offset) : granule_(granule), offset_(offset) {}

  uint16_t granule_;
  uint16_t offset_;
};

// Programs PR0B (PR0A with one bank) with the granule of the byte holding (x, y) and returns the
// byte's position, its offset within the granule (0..FFFh); BankState is not changed.
inline GranulePos AddressPixelGranule(int x, int y) {
  const uint32_t a =
      (UpperRow(y) ? 0x10000u : 0u) + kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3);
  return GranulePos::Select(static_cast<uint16_t>(a / kGranuleBytes),
                            static_cast<uint16_t>(a % kGranuleBytes));
}

// Where a pixel's first latched write programs the half: kForced forgets the half the window
// shows (ForgetBankHalf), so that the first pixel programs it whichever it needs.
enum class FirstHalf : uint8_t { kAsShown, kForced };

// Pixels written one at a time, each a latched write of its mask at once, the half for its row
// selected by AddressPixel. Plot's mask is the pixel's bit ANDed with `pattern` (FFh or 00h).
class DirectPixels {
 public:
  explicit DirectPixels(FirstHalf first) {
    if (first == FirstHalf::kForced) ForgetBankHalf();
  }
  [[gnu::always_inline]] static void Plot(int x, int y, uint8_t pattern) {
    LatchedWrite(AddressPixel(x, y).Offset(), static_cast<uint8_t>(kPixelMask[x & 7] & pattern));
  }
  static void Flush() {}
};

// The same pixels through a batch of latched writes: the half for each pixel's row is selected
// as AddressPixel selects it, and the batch is flushed before any bank write, so the window
// accesses and the port writes come in the same order as DirectPixels makes them.
class GatheredPixels {
 public:
  explicit GatheredPixels(FirstHalf first) {
    if (first == FirstHalf::kForced) ForgetBankHalf();
    half_ = DisplayVars().BankState;
    rowXor_ = half_ == kBankUpper ? UpperHalfXor() : 0;
  }

  // Small enough to inline in every plot of a walk: the change of half is out of line.
  [[gnu::always_inline]] void Plot(int x, int y, uint8_t pattern) {
    const uint8_t mask = static_cast<uint8_t>(kPixelMask[x & 7] & pattern);
    const uint8_t half = UpperRow(y) ? kBankUpper : kBankLower;
    if (half != half_) [[unlikely]]
      ChangeHalf(y, half);
    writes_.Write(
        static_cast<uint16_t>((kRowOffsetTable[y] ^ rowXor_) + (static_cast<unsigned>(x) >> 3)),
        mask);
  }

  // The pixels so far reach the window.
  void Flush() { writes_.Flush(); }

 private:
  [[gnu::noinline]] void ChangeHalf(int y, uint8_t half) {
    writes_.Flush();
    SelectHalfForRow(y);
    half_ = half;
    rowXor_ = half == kBankUpper ? UpperHalfXor() : 0;
  }

  uint8_t half_;
  uint16_t rowXor_;  // what the half shown XORs into kRowOffsetTable
  platform::LatchedWriteBatch writes_;
};

// The way the platform's batch pays: gathered where it hands the pixels on in batches.
using LatchedPixels =
    std::conditional_t<platform::LatchedWriteBatch::kGathers, GatheredPixels, DirectPixels>;

// The latched writes of a circle outline of radius r around screen pixel (cx, cy), each octant
// pushed shiftX across and shiftY up or down, as platform::WindowLatchedOctants makes them; the
// caller has set the preset and keeps every pixel on the screen. Returns false, writing nothing,
// where the platform's run cannot do it: an outline across the seam on a platform that writes
// each pixel at once, or on a board with one bank (whose halves hold a row at different offsets).
inline bool LatchedOctants(int cx, int cy, int16_t r, int16_t shiftX, int16_t shiftY) {
  const int reachY = r + shiftY;
  if (!AcrossSeam(cy - reachY, cy + reachY)) {
    // The box lies in one half, which the first pixel would select and none would change: the
    // platform walks the octants from the centre's byte.
    SelectHalfForRow(cy);
    platform::WindowLatchedOctants(RowOffset(cy), static_cast<int16_t>(cx), r, shiftX, shiftY);
    return true;
  }
  if constexpr (platform::LatchedWriteBatch::kGathers) {
    if (SingleBank()) return false;
    // Across the seam the platform walks them as well, calling back before each pixel in the
    // other half than the last; the first pixel's half is selected here.
    constexpr auto kFirstDown = static_cast<Reflected>(kReflectionOrder[0] >> 2);
    SelectHalfForRow(cy + static_cast<int>(ReflectedOffset<kFirstDown>(0, r, shiftY)));
    platform::WindowLatchedOctantsAcross(
        kRowOffsetTable[cy], static_cast<int16_t>(cx), r, shiftX, shiftY,
        static_cast<int16_t>(kFirstUpperRow - cy),
        [](bool upper) { SelectHalfForRow(upper ? kFirstUpperRow : 0); });
    return true;
  } else {
    // Plotted one at a time, the pixels of an outline across the seam are left to the per-point
    // path: its own copy here would cost more code than it saves.
    return false;
  }
}

// PresetDraw, with the window as the target of the writes that follow.
inline void BeginPlot() { PresetDraw(); }

// Sets pixel (x, y) as PlotPixel does but without the preset.
inline void PlotPixelFast(int x, int y) { DirectPixels::Plot(x, y, 0xFF); }

inline void PlotPixel(int x, int y) {
  PresetDraw();
  PlotPixelFast(x, y);
}

}  // namespace wd
