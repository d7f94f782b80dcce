// The VGA core's ports: the sequencer and the graphics controller, their index and data
// registers, and the decoding a register write does at once (the map mask and bit mask as 32-bit
// masks, the set/reset planes, the read map, and the write path the window takes).
#include "machine/adapter.h"
#include "machine/wd90c00.h"

namespace wd::machine {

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
    default:
      // Colour compare and don't care are read where read mode 1 uses them; the indices from
      // PR0A on belong to the chip.
      if (index >= kFirstExtension) DecodeExtension(index);
      break;
  }
}

// The decoded state is a function of the registers alone, so a write of the value a register
// already holds decodes nothing.
void Adapter::WriteGc(uint8_t index, uint8_t value) {
  index &= kGcIndexMask;
  if (index >= kFirstExtension && !AcceptExtension(index, value)) return;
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
      return index >= kFirstExtension ? ReadExtension(index) : gc_[index];
    }
    default:
      return 0xFF;
  }
}

}  // namespace wd::machine
