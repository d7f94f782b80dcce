// The stand-in display adapter: an IBM VGA core (sequencer, graphics controller, latches,
// write modes 0-3, read modes 0-1) with the WD90C00 paging extensions (PR0A, PR0B, PR1, PR5).
//
// Display memory keeps the four planes of one byte address together in one 32-bit word: plane p
// is byte p of the word. Every register write recomputes the 32-bit masks the window path needs,
// so a window access is a handful of ALU operations.
#pragma once

#include <cstdint>
#include <vector>

namespace wd::machine {

// Graphics controller indices, standard and WD90C00.
namespace Gc {
inline constexpr uint8_t kSetReset = 0x00;
inline constexpr uint8_t kEnableSetReset = 0x01;
inline constexpr uint8_t kColorCompare = 0x02;
inline constexpr uint8_t kDataRotate = 0x03;
inline constexpr uint8_t kReadMapSelect = 0x04;
inline constexpr uint8_t kGraphicsMode = 0x05;
inline constexpr uint8_t kMiscellaneous = 0x06;
inline constexpr uint8_t kColorDontCare = 0x07;
inline constexpr uint8_t kBitMask = 0x08;
inline constexpr uint8_t kPR0A = 0x09;
inline constexpr uint8_t kPR0B = 0x0A;
inline constexpr uint8_t kPR1 = 0x0B;
inline constexpr uint8_t kPR2 = 0x0C;
inline constexpr uint8_t kPR3 = 0x0D;
inline constexpr uint8_t kPR4 = 0x0E;
inline constexpr uint8_t kPR5 = 0x0F;
}  // namespace Gc

namespace Seq {
inline constexpr uint8_t kMapMask = 0x02;
}

namespace Port {
inline constexpr uint16_t kSeqIndex = 0x3C4;
inline constexpr uint16_t kSeqData = 0x3C5;
inline constexpr uint16_t kGcIndex = 0x3CE;
inline constexpr uint16_t kGcData = 0x3CF;
}  // namespace Port

// Fields of the Graphics Mode and PR registers.
inline constexpr uint8_t kGraphicsModeWriteMask = 0x03;
inline constexpr uint8_t kGraphicsModeReadMode1 = 0x08;
inline constexpr uint8_t kPR1DualBank = 0x08;  // PR0B serves window offsets 0000h-7FFFh
inline constexpr uint8_t kPR5UnlockValue = 0x05;
inline constexpr uint8_t kPR5UnlockMask = 0x07;
inline constexpr uint32_t kGranuleBytes = 4096;

struct PortWrite {
  uint16_t port;
  uint8_t width;  // 8 or 16
  uint16_t value;
  bool operator==(const PortWrite&) const = default;
};

struct AdapterCounters {
  uint64_t portWrites = 0;
  uint64_t portReads = 0;
  uint64_t windowReads = 0;
  uint64_t windowWrites = 0;
};

class Adapter {
 public:
  static constexpr uint32_t kDefaultPlaneBytes = 128 * 1024;
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  static constexpr uint32_t kRowBytes = 128;

  explicit Adapter(uint32_t planeBytes = kDefaultPlaneBytes);

  // --- Ports ---
  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);  // index to port, data to port + 1
  uint8_t In8(uint16_t port);

  // --- The 64 KB window at A000h ---
  // A read loads the four latches from the addressed display byte; the value returned follows
  // the read mode. A read past the end of display memory returns FFh in every plane.
  uint8_t WindowRead(uint16_t offset) {
    ++counters_.windowReads;
    const uint32_t addr = offset + bankBase_[offset >> 15];
    latch_ = addr < planeBytes_ ? mem_[addr] : 0xFFFFFFFFu;
    if (readMode1_) return ColorCompare(latch_);
    return static_cast<uint8_t>(latch_ >> readShift_);
  }

  // A write combines the processor byte with the latches as the write mode, function, bit mask
  // and set/reset say, and stores it in the planes the map mask enables. A write past the end of
  // display memory is dropped.
  void WindowWrite(uint16_t offset, uint8_t value) {
    ++counters_.windowWrites;
    const uint32_t addr = offset + bankBase_[offset >> 15];
    if (addr >= planeBytes_) return;
    uint32_t& cell = mem_[addr];
    cell = (cell & ~mapMask32_) | (Combine(value) & mapMask32_);
  }

  // --- Registers, for tests and the trace ---
  uint8_t GcRegister(uint8_t index) const { return gc_[index & 0x0F]; }
  uint8_t SeqRegister(uint8_t index) const { return seq_[index & 0x07]; }
  uint8_t GcIndex() const { return gcIndex_; }
  uint8_t SeqIndex() const { return seqIndex_; }
  uint32_t Latches() const { return latch_; }
  bool Unlocked() const { return (gc_[Gc::kPR5] & kPR5UnlockMask) == kPR5UnlockValue; }
  // Display byte reached by a window offset under the current bank registers.
  uint32_t WindowToDisplay(uint16_t offset) const { return offset + bankBase_[offset >> 15]; }

  // What a BIOS mode set leaves: write mode 0, function 0, rotation 0, map mask 0Fh, bit mask
  // FFh, set/reset disabled, read map 0, both bank registers 0, single-bank paging, PR5 locked.
  void ResetRegisters();

  // --- Display memory, direct ---
  uint32_t PlaneBytes() const { return planeBytes_; }
  uint8_t PlaneByte(int plane, uint32_t addr) const;
  void SetPlaneByte(int plane, uint32_t addr, uint8_t value);
  uint32_t Cell(uint32_t addr) const { return addr < planeBytes_ ? mem_[addr] : 0xFFFFFFFFu; }
  void SetCell(uint32_t addr, uint32_t cell) {
    if (addr < planeBytes_) mem_[addr] = cell;
  }
  // Colour index 0-15 of a screen pixel (x 0-1023, y 0-767; rows beyond are off-screen memory).
  uint8_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint8_t color);
  // Fills every byte of every plane (visible and off-screen) with the given cell value.
  void FillMemory(uint32_t cell);
  const std::vector<uint32_t>& Memory() const { return mem_; }

  // --- Observability ---
  void EnableTrace(bool on) { tracing_ = on; }
  bool Tracing() const { return tracing_; }
  const std::vector<PortWrite>& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  const AdapterCounters& Counters() const { return counters_; }
  void ResetCounters() { counters_ = {}; }

 private:
  static uint32_t Spread(uint8_t b) { return b * 0x01010101u; }
  // Expands the low four bits of v to 00h/FFh plane bytes.
  static uint32_t PlaneBits(uint8_t v) {
    uint32_t r = 0;
    for (int p = 0; p < 4; ++p)
      if (v & (1u << p)) r |= 0xFFu << (8 * p);
    return r;
  }

  uint32_t Combine(uint8_t value) const {
    uint32_t data;
    uint32_t bitMask = bitMask32_;
    switch (writeMode_) {
      case 0: {
        const uint8_t r = Rotate(value);
        data = (Spread(r) & ~enableSetReset32_) | (setReset32_ & enableSetReset32_);
        break;
      }
      case 1:
        return latch_;
      case 2:
        data = PlaneBits(value);
        break;
      default:  // 3
        bitMask &= Spread(Rotate(value));
        data = setReset32_;
        break;
    }
    switch (function_) {
      case 1: data &= latch_; break;
      case 2: data |= latch_; break;
      case 3: data ^= latch_; break;
      default: break;
    }
    return (data & bitMask) | (latch_ & ~bitMask);
  }

  uint8_t Rotate(uint8_t v) const {
    return rotate_ ? static_cast<uint8_t>((v >> rotate_) | (v << (8 - rotate_))) : v;
  }
  uint8_t ColorCompare(uint32_t cell) const;

  void WriteGc(uint8_t index, uint8_t value);
  void WriteSeq(uint8_t index, uint8_t value);
  void Decode();
  void Record(uint16_t port, uint8_t width, uint16_t value) {
    ++counters_.portWrites;
    if (tracing_) trace_.push_back({port, width, value});
  }

  uint32_t planeBytes_;
  std::vector<uint32_t> mem_;
  uint32_t latch_ = 0;

  uint8_t seqIndex_ = 0;
  uint8_t gcIndex_ = 0;
  uint8_t seq_[8] = {};
  uint8_t gc_[16] = {};

  // Decoded register state.
  uint32_t mapMask32_ = 0;
  uint32_t bitMask32_ = 0;
  uint32_t setReset32_ = 0;
  uint32_t enableSetReset32_ = 0;
  uint8_t writeMode_ = 0;
  uint8_t function_ = 0;
  uint8_t rotate_ = 0;
  uint8_t readShift_ = 0;
  bool readMode1_ = false;
  uint32_t bankBase_[2] = {0, 0};

  bool tracing_ = false;
  std::vector<PortWrite> trace_;
  AdapterCounters counters_;
};

}  // namespace wd::machine
