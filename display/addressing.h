// Pixel addressing through the 64 KB window and the two bank registers: the one place where a
// walk over the rows crosses between row 511 and row 512 and where BankState changes. Also the
// latched write and the pixel plots. Callers pass screen coordinates (x 0..1023, y 0..767);
// nothing here checks them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "display/registers.h"
#include "display/screen.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

// Each bank-register write is one 16-bit write: index in the low byte, value in the high byte.
inline void SetBankRegisterA(uint8_t value) {
  platform::Out16(kGcIndexPort, static_cast<uint16_t>(kGcPR0A | (value << 8)));
}
inline void SetBankRegisterB(uint8_t value) {
  platform::Out16(kGcIndexPort, static_cast<uint16_t>(kGcPR0B | (value << 8)));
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

inline void SelectUpperHalf() {
  if (DisplayVars().BankState == kBankUpper) return;
  DisplayVars().BankState = kBankUpper;
  SetBankRegisterB(kUpperHalfGranule);
}

// Forgets which half the window shows, so that the next selection programs the adapter whichever
// half it asks for: for code that has programmed PR0B itself, or whose first selection must
// reach the adapter for certain.
inline void UnsetBank() { DisplayVars().BankState = kBankUnset; }

// Selects the half for row y. Rows 256..511 are always reached in the lower half.
inline void SelectHalfForRow(int y) {
  if (y >= kFirstUpperRow) {
    if (DisplayVars().BankState != kBankUpper) SelectUpperHalf();
  } else if (DisplayVars().BankState != kBankLower) {
    SelectLowerHalf();
  }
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
// up that borrows has left row 512 of the upper half for row 511, taken in the lower half.
class WindowPos {
 public:
  explicit constexpr WindowPos(uint16_t offset) : offset_(offset) {}

  constexpr uint16_t Offset() const { return offset_; }

  // The byte `bytes` to the right (left when negative) in the same row.
  void Move(int bytes) { offset_ = static_cast<uint16_t>(offset_ + bytes); }

  void Down() {
    const uint16_t next = static_cast<uint16_t>(offset_ + kRowBytes);
    if (next < offset_) SelectUpperHalf();
    offset_ = next;
  }

  void Up() {
    if (offset_ < kRowBytes) SelectLowerHalf();
    offset_ = static_cast<uint16_t>(offset_ - kRowBytes);
  }

  // `rows` latched writes of `mask` down the column from this row, one run for each half, the
  // upper half selected once, at the crossing. Leaves the position on the last row written.
  void LatchedColumn(uint16_t rows, uint8_t mask) {
    if (rows == 0) return;
    // The rows from here to the last before the offset carries: 512 - y in the lower half, more
    // than the screen has below in the upper.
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
  return WindowPos(static_cast<uint16_t>(kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3)));
}

// A byte of display memory reached through PR0B alone, for the copies to and from off-screen
// memory: the granule PR0B holds and the window offset from it, which runs up to 7FFFh before the
// granule moves on. BankState does not follow PR0B here; the copies end with ResetBanks.
class GranulePos {
 public:
  // Programs PR0B with `granule`.
  static GranulePos Select(uint16_t granule, uint16_t offset) {
    SetBankRegisterB(static_cast<uint8_t>(granule));
    return GranulePos(granule, offset);
  }

  constexpr uint16_t Granule() const { return granule_; }
  constexpr uint16_t Offset() const { return offset_; }

  // The rows from this one down that lie below offset 8000h, before PR0B has to move on.
  constexpr uint16_t RowsBeforeStep() const {
    return static_cast<uint16_t>((kHalfWindowBytes - 1u - offset_) / kRowBytes + 1u);
  }
  // `rows` rows down, fewer than RowsBeforeStep(): PR0B stays as it is.
  void DownWithin(uint16_t rows) { offset_ = static_cast<uint16_t>(offset_ + rows * kRowBytes); }

  // One row down. On reaching 8000h the offset drops by 8000h and PR0B moves on by eight
  // granules, which addresses the same display byte. Rows never straddle 8000h: offsets step by
  // whole rows, so a row that starts below 8000h ends below it.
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

// Programs PR0B with the granule of the byte holding (x, y) and returns the byte's position, its
// offset within the granule (0..FFFh); BankState is not changed.
inline GranulePos AddressPixelGranule(int x, int y) {
  const uint32_t a =
      (y >= kFirstUpperRow ? 0x10000u : 0u) + kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3);
  return GranulePos::Select(static_cast<uint16_t>(a / kGranuleBytes),
                            static_cast<uint16_t>(a % kGranuleBytes));
}

// Where a pixel's first latched write programs the half: kForced forgets the half the window
// shows (UnsetBank), so that the first pixel programs it whichever it needs.
enum class FirstHalf : uint8_t { kAsShown, kForced };

// Pixels written one at a time, each a latched write of its mask at once, the half for its row
// selected by AddressPixel. Plot's mask is the pixel's bit ANDed with `pattern` (FFh or 00h).
class DirectPixels {
 public:
  explicit DirectPixels(FirstHalf first) {
    if (first == FirstHalf::kForced) UnsetBank();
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
    if (first == FirstHalf::kForced) UnsetBank();
    half_ = DisplayVars().BankState;
  }

  // Small enough to inline in every plot of a walk: the change of half is out of line.
  [[gnu::always_inline]] void Plot(int x, int y, uint8_t pattern) {
    const uint8_t mask = static_cast<uint8_t>(kPixelMask[x & 7] & pattern);
    const uint8_t half = y >= kFirstUpperRow ? kBankUpper : kBankLower;
    if (half != half_) [[unlikely]]
      ChangeHalf(y, half);
    writes_.Write(static_cast<uint16_t>(kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3)),
                  mask);
  }

  // The pixels so far reach the window.
  void Flush() { writes_.Flush(); }

 private:
  [[gnu::noinline]] void ChangeHalf(int y, uint8_t half) {
    writes_.Flush();
    SelectHalfForRow(y);
    half_ = half;
  }

  uint8_t half_;
  platform::LatchedWriteBatch writes_;
};

// The way the platform's batch pays: gathered where it hands the pixels on in batches.
using LatchedPixels =
    std::conditional_t<platform::LatchedWriteBatch::kGathers, GatheredPixels, DirectPixels>;

// PresetDraw, with the window as the target of the writes that follow.
inline void BeginPlot() { PresetDraw(); }

// Sets pixel (x, y) as PlotPixel does but without the preset.
inline void PlotPixelFast(int x, int y) { DirectPixels::Plot(x, y, 0xFF); }

inline void PlotPixel(int x, int y) {
  PresetDraw();
  PlotPixelFast(x, y);
}

}  // namespace wd
