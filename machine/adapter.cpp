#include "machine/adapter.h"

#include <algorithm>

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
  if (banks_ == Banks::kSingleBank) gc_[Gc::kPR1] = kSingleBankPR1;
  heldGranule_ = 0;
  latch_ = Word32{};
  mapMask32_ = AsWord(PlaneBits(seq_[Seq::kMapMask]));
  for (uint8_t index = 0; index < 16; ++index) DecodeGc(index);
}

void Adapter::SelectWritePath() {
  // Write mode 1 stores the latches whatever the other registers hold. Write mode 0 has a path
  // of its own for each function when nothing but the function acts on the byte.
  plainMode0_ = writeMode_ == 0 && Bits(enableSetReset32_) == 0 && Bits(bitMask32_) == 0xFFFFFFFFu;
  if (writeMode_ == 1) {
    writePath_ = WritePath::kLatches;
  } else if (plainMode0_ && rotate_ == 0) {
    writePath_ = kPathByFunction[function_];
  } else {
    writePath_ = WritePath::kGeneral;
  }
}

void Adapter::DecodeGc(uint8_t index) {
  const uint8_t value = gc_[index];
  switch (index) {
    case Gc::kSetReset:
      setReset32_ = AsWord(PlaneBits(value));
      break;
    case Gc::kEnableSetReset:
      enableSetReset32_ = AsWord(PlaneBits(value));
      SelectWritePath();
      break;
    case Gc::kDataRotate:
      rotate_ = RotateCount(value);
      function_ = FunctionCode(value);
      SelectWritePath();
      break;
    case Gc::kReadMapSelect:
      readShift_ = static_cast<uint8_t>(8 * ReadMap(value));
      break;
    case Gc::kGraphicsMode:
      writeMode_ = WriteMode(value);
      readMode1_ = ReadMode1(value);
      SelectWritePath();
      break;
    case Gc::kBitMask:
      bitMask32_ = AsWord(Spread(value));
      SelectWritePath();
      break;
    case Gc::kPR0A:
    case Gc::kPR0B:
    case Gc::kPR1:
      DecodeBanks();
      break;
    default:
      break;  // colour compare and don't care are read where read mode 1 uses them
  }
}

void Adapter::DecodeBanks() {
  if (banks_ == Banks::kSingleBank) {
    // One bank for the whole window: PR0A's granule, or the one held since PR1 bit 3 was set;
    // display memory wraps at 128 KB. A window that runs across the wrap is marked, and every
    // access through it wraps.
    const uint8_t granule = DualBank(gc_[Gc::kPR1]) ? heldGranule_ : gc_[Gc::kPR0A];
    const uint32_t base = (granule * kGranuleBytes) % kSingleBankWrap;
    bankBase_[0] = AsWord(base);
    bankBase_[1] = AsWord(base);
    wrapMask_ = base + 0x10000u > kSingleBankWrap ? kSingleBankWrap - 1u : 0xFFFFFFFFu;
    return;
  }
  // Banks count 4 KB granules. With PR1's dual-bank bit, PR0B maps the window's lower 32 KB and
  // PR0A the upper 32 KB; otherwise PR0A maps the whole window.
  const uint32_t a = BankBase(gc_[Gc::kPR0A]);
  const uint32_t b = BankBase(gc_[Gc::kPR0B]);
  const bool dual = DualBank(gc_[Gc::kPR1]);
  bankBase_[0] = AsWord(dual ? b : a);
  bankBase_[1] = AsWord(a);
}

uint32_t Adapter::CombineGeneral(uint8_t value) const {
  const uint32_t latch = Bits(latch_);
  uint32_t data;
  uint32_t bitMask = Bits(bitMask32_);
  const uint32_t esr = Bits(enableSetReset32_);
  const uint8_t rotated =
      rotate_ ? static_cast<uint8_t>((value >> rotate_) | (value << (8 - rotate_))) : value;
  switch (writeMode_) {
    case 0:
      data = (Spread(rotated) & ~esr) | (Bits(setReset32_) & esr);
      break;
    case 1:
      return latch;
    case 2:
      data = PlaneBits(value);
      break;
    default:  // 3
      bitMask &= Spread(rotated);
      data = Bits(setReset32_);
      break;
  }
  switch (function_) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return (data & bitMask) | (latch & ~bitMask);
}

void Adapter::WriteOtherPath(uint32_t addr, uint8_t value) {
  const uint32_t latch = Bits(latch_);
  uint32_t data;
  switch (writePath_) {
    case WritePath::kReplace:
      data = Spread(value);
      break;
    case WritePath::kAnd:
      data = Spread(value) & latch;
      break;
    default:
      data = CombineGeneral(value);
      break;
  }
  uint32_t& cell = mem_[addr];
  cell ^= (data ^ cell) & Bits(mapMask32_);
}

// The decoded state is a function of the registers alone, so a write of the value a register
// already holds decodes nothing.
void Adapter::WriteGc(uint8_t index, uint8_t value) {
  index &= kGcIndexMask;
  // PR0A through PR4 accept writes only while PR5 holds the unlock code.
  if (index >= Gc::kPR0A && index <= Gc::kPR4 && !Unlocked()) return;
  if (index == Gc::kPR1 && banks_ == Banks::kSingleBank) {
    // Only the dual-bank bit is writable; setting it holds the window where PR0A put it.
    value = static_cast<uint8_t>(kSingleBankPR1 | (value & kPR1DualBank));
    if (DualBank(value) && !DualBank(gc_[index])) heldGranule_ = gc_[Gc::kPR0A];
  }
  if (gc_[index] == value) return;
  gc_[index] = value;
  DecodeGc(index);
}

void Adapter::WriteSeq(uint8_t index, uint8_t value) {
  index &= kSeqIndexMask;
  if (seq_[index] == value) return;
  seq_[index] = value;
  if (index == Seq::kMapMask) mapMask32_ = AsWord(PlaneBits(value));
}

void Adapter::Out8Decoded(uint16_t port, uint8_t value) {
  Record(port, 8, value);
  switch (port) {
    case Port::kSeqIndex:
      seqIndex_ = value;
      break;
    case Port::kSeqData:
      WriteSeq(seqIndex_, value);
      break;
    case Port::kGcIndex:
      gcIndex_ = value;
      break;
    case Port::kGcData:
      WriteGc(gcIndex_, value);
      break;
    default:
      break;
  }
}

void Adapter::Out16Decoded(uint16_t port, uint16_t value) {
  Record(port, 16, value);
  const uint8_t lo = static_cast<uint8_t>(value);
  const uint8_t hi = static_cast<uint8_t>(value >> 8);
  switch (port) {
    case Port::kSeqIndex:
      seqIndex_ = lo;
      WriteSeq(lo, hi);
      break;
    case Port::kGcIndex:
      gcIndex_ = lo;
      WriteGc(lo, hi);
      break;
    default:
      break;
  }
}

uint8_t Adapter::In8(uint16_t port) {
  ++counters_.portReads;
  const uint8_t value = ReadPort(port);
  if (tracing_) reads_.push_back({port, value, static_cast<uint32_t>(trace_.size())});
  return value;
}

uint8_t Adapter::ReadPort(uint16_t port) const {
  switch (port) {
    case Port::kSeqIndex:
      return seqIndex_;
    case Port::kSeqData:
      return seq_[seqIndex_ & kSeqIndexMask];
    case Port::kGcIndex:
      return gcIndex_;
    case Port::kGcData: {
      const uint8_t index = gcIndex_ & kGcIndexMask;
      if (index >= Gc::kPR0A && index <= Gc::kPR4 && !Unlocked())
        return banks_ == Banks::kSingleBank ? 0x00 : 0xFF;
      return gc_[index];
    }
    default:
      return 0xFF;
  }
}

uint8_t Adapter::ColorCompare(uint32_t cell) const {
  // Read mode 1: a bit is 1 where the pixel's planes selected by Color Don't Care match the
  // Color Compare register.
  const uint8_t care = gc_[Gc::kColorDontCare] & 0x0F;
  const uint8_t want = gc_[Gc::kColorCompare] & care;
  uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if (!(care & (1u << p))) continue;
    const uint8_t plane = static_cast<uint8_t>(cell >> (8 * p));
    result &= (want & (1u << p)) ? plane : static_cast<uint8_t>(~plane);
  }
  return result;
}

uint8_t Adapter::PlaneByte(int plane, uint32_t addr) const {
  return static_cast<uint8_t>(Cell(addr) >> (8 * (plane & 3)));
}

void Adapter::ClearWrittenBlocks() { std::fill(written_.begin(), written_.end(), 0); }

void Adapter::MarkWritten(uint32_t first, uint32_t count, uint32_t step) {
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
  if (planeBytes_ != 0) MarkWritten(0, planeBytes_ - 1);
}

}  // namespace wd::machine
