// The stand-in display adapter: an IBM VGA core (sequencer, graphics controller, latches,
// write modes 0-3, read modes 0-1) with the WD90C00 paging extensions (PR0A, PR0B, PR1, PR5).
//
// Display memory keeps the four planes of one byte address together in one 32-bit word: plane p
// is byte p of the word. A register write decodes that register into the 32-bit masks, bank
// bases and write path the window needs, so a window access is an address, a bounds test and a
// handful of ALU operations, all inline.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "machine/registers.h"
#include "machine/write_paths.h"

namespace wd::machine {

// Decoded register state lives in this type rather than in uint32_t. Display memory is an
// array of uint32_t; a distinct type tells the compiler that a store to display memory cannot
// change a mask, a bank base or the latches, so it keeps them in registers over a run of
// window accesses instead of loading them again after every write.
enum class Word32 : uint32_t {};
constexpr uint32_t Bits(Word32 w) { return static_cast<uint32_t>(w); }
constexpr Word32 AsWord(uint32_t v) { return static_cast<Word32>(v); }

struct PortWrite {
  uint16_t port;
  uint8_t width;  // 8 or 16
  uint16_t value;
  bool operator==(const PortWrite&) const = default;
};

// A port read while the trace is on, and how many port writes the trace held then.
struct PortRead {
  uint16_t port;
  uint8_t value;
  uint32_t afterWrites;
  bool operator==(const PortRead&) const = default;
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

  // The board's bank mapping. kDualBank: a WD90C00 whose PR1 bit 3 gives PR0B the window's
  // lower 32 KB and PR0A the upper 32 KB. kSingleBank: a board whose second bank register does
  // not map (DOSBox's Paradise adapter): with PR1 bit 3 set, PR0A and PR0B writes are stored and
  // read back but the window stays where it was when the bit was set; with it clear, PR0A maps
  // the whole window in 4 KB granules, all 8 bits, wrapping at 128 KB; only PR1 bit 3 is
  // writable and PR1 reads 80h besides it; while locked, PR0A-PR4 read 0.
  enum class Banks : uint8_t { kDualBank, kSingleBank };
  static constexpr uint32_t kSingleBankWrap = 128 * 1024;
  static constexpr uint8_t kSingleBankPR1 = 0x80;  // the memory-size bits PR1 reads besides bit 3

  explicit Adapter(uint32_t planeBytes = kDefaultPlaneBytes, Banks banks = Banks::kDualBank);
  Banks BankModel() const { return banks_; }

  // --- Ports ---
  // A byte write that sets an index, or puts into a register the value it holds, changes no
  // decoded state; it is counted (and traced) and goes no further. Drawing code writes the same
  // map mask and function before every glyph and figure.
  void Out8(uint16_t port, uint8_t value) {
    if (!tracing_) {
      if (port == Port::kGcIndex) {
        ++counters_.portWrites;
        gcIndex_ = value;
        return;
      }
      if (port == Port::kSeqIndex) {
        ++counters_.portWrites;
        seqIndex_ = value;
        return;
      }
      if ((port == Port::kGcData && gc_[gcIndex_ & kGcIndexMask] == value) ||
          (port == Port::kSeqData && seq_[seqIndex_ & kSeqIndexMask] == value)) {
        ++counters_.portWrites;
        return;
      }
      if (port == Port::kGcData && (gcIndex_ & kGcIndexMask) == Gc::kDataRotate) {
        // The raster operation, which most figures set before and after they draw.
        ++counters_.portWrites;
        return SetDataRotate(value);
      }
    }
    Out8Decoded(port, value);
  }
  // Index to port, data to port + 1. Untraced, a graphics controller write (the bank registers,
  // set at every change of half) goes straight to the register.
  void Out16(uint16_t port, uint16_t value) {
    if (!tracing_ && port == Port::kGcIndex) {
      ++counters_.portWrites;
      gcIndex_ = static_cast<uint8_t>(value);
      return WriteGc(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8));
    }
    Out16Decoded(port, value);
  }
  uint8_t In8(uint16_t port);

  // --- The 64 KB window at A000h ---
  // A read loads the four latches from the addressed display byte; the value returned follows
  // the read mode. A read past the end of display memory returns FFh in every plane.
  uint8_t WindowRead(uint16_t offset) {
    ++counters_.windowReads;
    const uint32_t addr = WindowToDisplay(offset);
    const uint32_t cell = addr < planeBytes_ ? mem_[addr] : 0xFFFFFFFFu;
    latch_ = AsWord(cell);
    if (readMode1_) return ColorCompare(cell);
    return static_cast<uint8_t>(cell >> readShift_);
  }

  // A write combines the processor byte with the latches as the write mode, function, bit mask
  // and set/reset say, and stores it in the planes the map mask enables. A write past the end of
  // display memory is dropped.
  void WindowWrite(uint16_t offset, uint8_t value) {
    ++counters_.windowWrites;
    const uint32_t addr = WindowToDisplay(offset);
    if (addr >= planeBytes_) return;
    written_[addr >> kWrittenBlockShift] = 1;
    // Drawing's OR and XOR and the latch copies are done here; the rest is a call, made last so
    // that the inline path keeps nothing across it. The data is the path's operation on the
    // latches (Apply, with every plane enabled); the map mask then picks the planes it reaches.
    const uint32_t latch = Bits(latch_);
    uint32_t data;
    if (writePath_ == WritePath::kOr) {
      data = Apply<WritePath::kOr>(latch, Spread(value), ~0u);
    } else if (writePath_ == WritePath::kXor) {
      data = Apply<WritePath::kXor>(latch, Spread(value), ~0u);
    } else if (writePath_ == WritePath::kLatches) {
      data = Apply<WritePath::kLatches>(latch, Spread(value), ~0u);
    } else {
      return WriteOtherPath(addr, value);
    }
    uint32_t& cell = mem_[addr];
    cell ^= (data ^ cell) & Bits(mapMask32_);
  }

  // --- Runs of window accesses ---
  // The same accesses, in the same order and with the same effect on memory, latches and
  // counters, as the loops they stand for; each is done a bank piece at a time.
  // `count` latched writes of `value` at offsets offset, offset + step, offset + 2 x step, ...
  // (wrapping at 64 KB): each a read that loads the latches, then a write of value.
  void LatchedWriteRun(uint16_t offset, uint16_t count, uint16_t step, uint8_t value) {
    // Most runs (a span's whole bytes, a column in one half) are one piece in display memory.
    const uint32_t last = (offset & 0x7FFFu) + (count - 1u) * step;
    const uint32_t addr = WindowToDisplay(offset);
    if (count != 0 && step != 0 && last < 0x8000u && !Wraps() &&
        addr + (last - (offset & 0x7FFFu)) < planeBytes_) {
      return LatchedPiece(addr, count, step, value);
    }
    if (count != 0) LatchedWriteRunPieces(offset, count, step, value);
  }
  // `count` copies: for each i, a read at from + i and then a write of the value read to to + i.
  void CopyRun(uint16_t from, uint16_t to, uint16_t count);
  // `count` latched writes, each a read and then a write of masks[k] at offsets[k]: a line's or a
  // curve's pixels, in the order they are drawn.
  void LatchedWriteList(const uint32_t* pixels, uint16_t count);
  // `count` latched writes along a line's walk: the first of `mask` at `offset`; after each but
  // the last, the major step, then the minor step when the error term is above 0 (which then
  // grows by `diagonal`) or none (it grows by `straight`); the error term is 16-bit and wraps.
  // Along x the major step goes one pixel right and the minor one row (128 bytes) down, or up
  // when `minorBack`; along y the major step goes one row down and the minor one pixel right, or
  // left when `minorBack`. A step right rotates the mask one place right and moves the offset one
  // byte on when the bit rotated out was set; a step left rotates it left and moves one byte back
  // the same way. Offsets wrap at 64 KB.
  void LatchedLineRun(uint16_t offset, uint8_t mask, uint16_t count, bool alongX, bool minorBack,
                      int16_t error, int16_t straight, int16_t diagonal);
  // The latched writes of a circle outline's eight octants around pixel x of the row starting at
  // `row`, as platform::WindowLatchedOctants names them: for each point of the midpoint walk of
  // radius r, its eight reflections, pushed sx across and sy up or down, in that order.
  void LatchedOctantsRun(uint16_t row, int16_t x, int16_t r, int16_t sx, int16_t sy);
  // The same writes across the halves of the window: before each write whose row lies on the
  // other side of the row upperFrom rows below the centre's than the last one's (the first
  // write's half is in force at the start), select(whether the upper half is needed), which
  // writes the bank registers and nothing else.
  using SelectHalf = void (*)(bool upper);
  void LatchedOctantsAcrossRun(uint16_t row, int16_t x, int16_t r, int16_t sx, int16_t sy,
                               int16_t upperFrom, SelectHalf select);
  // Two-dimensional runs: `rows` rows, their starts `rowStep` apart (wrapping at 64 KB).
  // LatchedRowsRun: in each row, `bytes` latched writes at consecutive offsets from the row's
  // start, of `first` at the first, `last` at the last and `middle` between (a row of one byte
  // writes `first`): a box's rows with their edge masks. CopyRowsRun: in each row, `count`
  // copies as CopyRun makes them, from rows `fromStep` apart to rows `toStep` apart.
  void LatchedRowsRun(uint16_t offset, uint16_t rows, uint16_t rowStep, uint16_t bytes,
                      uint8_t first, uint8_t middle, uint8_t last);
  void CopyRowsRun(uint16_t from, uint16_t fromStep, uint16_t to, uint16_t toStep, uint16_t rows,
                   uint16_t count);
  // LatchedBitRowsRun: in each row, a latched write of bits[r] >> shift at the row's start and,
  // when shift is not 0, one of (bits[r] << (8 - shift)) AND FFh at the next byte (wrapping at
  // 64 KB): a glyph's rows at any bit position within a byte.
  void LatchedBitRowsRun(uint16_t offset, uint16_t rows, uint16_t rowStep, const uint8_t* bits,
                         uint8_t shift);
  // The runs use AVX2 where the processor has it, SSE2 otherwise, with the same results. Off
  // selects SSE2 (tests compare the two); returns whether AVX2 is now in use.
  static bool UseAvx2(bool on);

  // --- Registers, for tests and the trace ---
  uint8_t GcRegister(uint8_t index) const { return gc_[index & kGcIndexMask]; }
  uint8_t SeqRegister(uint8_t index) const { return seq_[index & kSeqIndexMask]; }
  uint8_t GcIndex() const { return gcIndex_; }
  uint8_t SeqIndex() const { return seqIndex_; }
  uint32_t Latches() const { return Bits(latch_); }
  bool Unlocked() const { return UnlocksExtensions(gc_[Gc::kPR5]); }
  // Display byte reached by a window offset under the current bank registers.
  uint32_t WindowToDisplay(uint16_t offset) const {
    const uint32_t o = offset;
    return (o + Bits(bankBase_[o >> 15])) & wrapMask_;
  }

  // What a BIOS mode set leaves: write mode 0, function 0, rotation 0, map mask 0Fh, bit mask
  // FFh, set/reset disabled, read map 0, both bank registers 0, single-bank paging (PR1 bit 3
  // clear), PR5 locked.
  void ResetRegisters();

  // --- Display memory, direct ---
  uint32_t PlaneBytes() const { return planeBytes_; }
  uint8_t PlaneByte(int plane, uint32_t addr) const;
  void SetPlaneByte(int plane, uint32_t addr, uint8_t value);
  uint32_t Cell(uint32_t addr) const { return addr < planeBytes_ ? mem_[addr] : 0xFFFFFFFFu; }
  void SetCell(uint32_t addr, uint32_t cell) {
    if (addr >= planeBytes_) return;
    mem_[addr] = cell;
    written_[addr >> kWrittenBlockShift] = 1;
  }
  // Colour index 0-15 of a screen pixel (x 0-1023, y 0-767; rows beyond are off-screen memory).
  uint8_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint8_t color);
  // Fills every byte of every plane (visible and off-screen) with the given cell value.
  void FillMemory(uint32_t cell);
  const std::vector<uint32_t>& Memory() const { return mem_; }

  // --- Observability ---
  // A mark for each block of 16 display bytes that a write reached since its mark was last
  // cleared (a mark means written, not changed): the tracer compares those blocks alone after
  // a call, instead of all of memory, and clears the marks it has looked at.
  static constexpr uint32_t kWrittenBlockShift = 4;
  std::span<uint8_t> WrittenBlocks() { return written_; }
  void ClearWrittenBlocks();
  void EnableTrace(bool on) { tracing_ = on; }
  bool Tracing() const { return tracing_; }
  const std::vector<PortWrite>& Trace() const { return trace_; }
  const std::vector<PortRead>& ReadTrace() const { return reads_; }
  void ClearTrace() {
    trace_.clear();
    reads_.clear();
  }
  const AdapterCounters& Counters() const { return counters_; }
  void ResetCounters() { counters_ = {}; }

 private:
  static uint32_t Spread(uint8_t b) { return b * 0x01010101u; }
  // Expands the low four bits of v to 00h/FFh plane bytes: the multiply moves bit p to bit 8p
  // (p + 7p) with no carries, the mask keeps those bits and the second multiply fills the bytes.
  static uint32_t PlaneBits(uint8_t v) { return ((v & 0x0Fu) * 0x00204081u & 0x01010101u) * 0xFFu; }

  // A latched-write run in pieces, each in one half of the window, and past the end of memory.
  void LatchedWriteRunPieces(uint16_t offset, uint16_t count, uint16_t step, uint8_t value);
  // One piece of a latched-write run: n cells from display address addr, step cells apart, all
  // in display memory; counts its accesses and marks the cells written.
  void LatchedPiece(uint32_t addr, uint32_t n, uint32_t step, uint8_t value);
  // A glyph's rows that LatchedBitRowsRun does not do in one go: across the halves, past the
  // end of memory, under other paths, a bank piece or an access at a time.
  void LatchedBitRowsPieces(uint16_t offset, uint16_t rows, uint16_t rowStep, const uint8_t* bits,
                            uint8_t shift);
  // One piece of a copy run in write mode 1, both ends in display memory; returns the last cell
  // read.
  uint32_t LatchCopyPiece(const uint32_t* from, uint32_t* to, uint32_t n);
  // The bookkeeping of a run done on the cells (machine/adapter_runs.h).
  class CellBooks;

  // A window write by any path but OR, XOR and the latches, to a display byte that exists.
  void WriteOtherPath(uint32_t addr, uint8_t value);
  // Every write mode, rotation, set/reset, function and bit mask: the VGA's combine of the
  // processor byte with the latches, before the map mask.
  uint32_t CombineGeneral(uint8_t value) const;
  // Read mode 1. Pure, so that a read whose value is unused costs no call.
  [[gnu::pure]] uint8_t ColorCompare(uint32_t cell) const;

  // What a read of `port` returns.
  uint8_t ReadPort(uint16_t port) const;
  // Out8 of a port or value that may change something: recorded, then decoded.
  void Out8Decoded(uint16_t port, uint8_t value);
  void Out16Decoded(uint16_t port, uint16_t value);
  void WriteGc(uint8_t index, uint8_t value);
  void WriteSeq(uint8_t index, uint8_t value);
  // Decoding, when a register is written: the register's own fields, then the write path if
  // they bear on it, or the bank bases.
  void DecodeGc(uint8_t index);
  // A new value of the data rotate register: with no rotation in a plain write mode 0, the
  // function alone chooses the path.
  void SetDataRotate(uint8_t value) {
    gc_[Gc::kDataRotate] = value;
    rotate_ = RotateCount(value);
    function_ = FunctionCode(value);
    if (rotate_ == 0 && plainMode0_) {
      writePath_ = kPathByFunction[function_];
      return;
    }
    SelectWritePath();
  }
  static constexpr WritePath kPathByFunction[4] = {WritePath::kReplace, WritePath::kAnd,
                                                   WritePath::kOr, WritePath::kXor};
  void SelectWritePath();
  // The WD90C00 extension (machine/wd90c00.h): the core hands it the graphics controller
  // indices from kFirstExtension on. AcceptExtension says whether a write reaches the register
  // (the lock), and may change the value stored; ReadExtension gives what a read returns;
  // DecodeExtension works out the bank bases once a register has changed.
  static constexpr uint8_t kFirstExtension = Gc::kPR0A;
  void ResetExtension();
  bool AcceptExtension(uint8_t index, uint8_t& value);
  uint8_t ReadExtension(uint8_t index) const;
  void DecodeExtension(uint8_t index);
  void DecodeBanks();
  void Record(uint16_t port, uint8_t width, uint16_t value) {
    ++counters_.portWrites;
    if (tracing_) trace_.push_back({port, width, value});
  }

  // Marks the display bytes first..last (inclusive) written: the blocks at the two ends, and a
  // fill only between ends more than a block apart, so that a short run makes no call.
  void MarkWritten(uint32_t first, uint32_t last) {
    const uint32_t b0 = first >> kWrittenBlockShift;
    const uint32_t b1 = last >> kWrittenBlockShift;
    written_[b0] = 1;
    written_[b1] = 1;
    if (b1 - b0 > 1) std::memset(written_.data() + b0 + 1, 1, b1 - b0 - 1);
  }
  // Marks `count` display bytes written, `step` apart from `first`.
  void MarkWritten(uint32_t first, uint32_t count, uint32_t step);

  uint32_t planeBytes_;
  std::vector<uint32_t> mem_;
  std::vector<uint8_t> written_;
  Word32 latch_{};

  uint8_t seqIndex_ = 0;
  uint8_t gcIndex_ = 0;
  uint8_t seq_[8] = {};
  uint8_t gc_[16] = {};

  // Decoded register state.
  Word32 mapMask32_{};
  Word32 bitMask32_{};
  Word32 setReset32_{};
  Word32 enableSetReset32_{};
  Word32 bankBase_[2] = {};  // display address of window offsets 0000h and 8000h, less those
  Banks banks_ = Banks::kDualBank;
  // The single-bank board: the granule the window shows while PR1 bit 3 is set.
  uint8_t heldGranule_ = 0;
  // All ones, except on the single-bank board while a half of the window runs across the 128 KB
  // wrap: then every access wraps, and the runs go an access at a time.
  uint32_t wrapMask_ = 0xFFFFFFFFu;
  bool Wraps() const { return wrapMask_ != 0xFFFFFFFFu; }
  WritePath writePath_ = WritePath::kReplace;
  uint8_t writeMode_ = 0;
  uint8_t function_ = 0;
  uint8_t rotate_ = 0;
  uint8_t readShift_ = 0;
  bool readMode1_ = false;
  // Write mode 0 with no set/reset and bit mask FFh, as SelectWritePath last found it.
  bool plainMode0_ = false;

  bool tracing_ = false;
  std::vector<PortWrite> trace_;
  std::vector<PortRead> reads_;
  AdapterCounters counters_;
};

}  // namespace wd::machine
