/*
 * Turns a sequence of port writes into named register writes with their values explained. Decode
 * walks the writes in order and keeps the last index written to each register block in seqIndex_
 * and gcIndex_, which is how a data write on its own finds its register. Writes must therefore be
 * passed in the order they were made. Names and meanings reduce the index with the same masks, so
 * the two agree for an index beyond the register count. DecodedWrite::Text then lays the result
 * out in columns.
 */
#include "tools/trace_registers.h"

#include <array>
#include <cstdio>

#include "tools/replay.h"

namespace wd::tools {
namespace {

using machine::PortWrite;
namespace Port = machine::Port;

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

std::string Hex3(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03X", v & 0xFFF);
  return buf;
}

// "planes 0 2 3", "no planes" for the low four bits.
std::string Planes(uint8_t v) {
  // Bits 4-7 are ignored. Each plane brings its own leading space, so 0Dh becomes "planes 0 2 3".
  std::string s;
  for (int p = 0; p < 4; ++p)
    if (v & (1u << p)) s += " " + std::to_string(p);
  return s.empty() ? "no planes" : "planes" + s;
}

std::string BankMeaning(uint8_t value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "granule %02Xh: display %05Xh", machine::BankGranule(value),
                machine::BankBase(value));
  return buf;
}

// Never cuts: text longer than the width comes back whole and pushes the following column to the
// right.
std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

// The mask keeps any index byte inside the name table: 0Ah and 02h both name entry 2.
std::string_view SeqRegisterName(uint8_t index) {
  return machine::kSeqRegisterNames[index & machine::kSeqIndexMask];
}
std::string_view GcRegisterName(uint8_t index) {
  return machine::kGcRegisterNames[index & machine::kGcIndexMask];
}

std::string SeqValueMeaning(uint8_t index, uint8_t value) {
  if ((index & machine::kSeqIndexMask) == machine::Seq::kMapMask) return Planes(value);
  return "";
}

std::string GcValueMeaning(uint8_t index, uint8_t value) {
  switch (index & machine::kGcIndexMask) {
    case machine::Gc::kSetReset:
    case machine::Gc::kEnableSetReset:
      return Planes(value);
    case machine::Gc::kDataRotate: {
      std::string s(machine::kFunctionNames[machine::FunctionCode(value)]);
      const uint8_t rotate = machine::RotateCount(value);
      // A zero rotate count changes nothing, so only the function is named.
      if (rotate != 0) s += ", rotate " + std::to_string(rotate);
      return s;
    }
    case machine::Gc::kReadMapSelect:
      return "plane " + std::to_string(machine::ReadMap(value));
    case machine::Gc::kGraphicsMode:
      return "write mode " + std::to_string(machine::WriteMode(value)) + ", read mode " +
             (machine::ReadMode1(value) ? "1" : "0");
    case machine::Gc::kPR0A:
    case machine::Gc::kPR0B:
      return BankMeaning(value);
    case machine::Gc::kPR1:
      return machine::DualBank(value) ? "two banks: PR0B serves 0000h-7FFFh, PR0A 8000h-FFFFh"
                                      : "one bank: PR0A serves the whole window";
    case machine::Gc::kPR5:
      return machine::UnlocksExtensions(value) ? "PR0A-PR4 unlocked" : "PR0A-PR4 locked";
    default:
      return "";
  }
}

std::string DecodedWrite::Text() const {
  // A joined pair such as "out8 3C4 02, out8 3C5 0F" takes 24 characters, so width 26 leaves a gap
  // of two.
  std::string line = Pad(ports, 26);
  if (!isRegister) return line + name + (meaning.empty() ? "" : "  " + meaning);
  line += Pad(name, 17) + "= " + Hex2(value);
  if (!meaning.empty()) line += "  " + meaning;
  return line;
}

std::vector<DecodedWrite> RegisterDecoder::Decode(std::span<const PortWrite> writes) {
  std::vector<DecodedWrite> out;
  auto registerWrite = [&](bool gc, uint8_t index, uint8_t value, std::string ports) {
    DecodedWrite d;
    d.ports = std::move(ports);
    d.isRegister = true;
    d.isGc = gc;
    d.index = index;
    d.value = value;
    // The mask is also the highest index that needs no wrapping. Sequencer index 0Ah is above 7,
    // so the name shows the register it wraps to, followed by the index as written.
    const bool beyond = gc ? index > machine::kGcIndexMask : index > machine::kSeqIndexMask;
    d.name = std::string(gc ? GcRegisterName(index) : SeqRegisterName(index));
    if (beyond) d.name += " (index " + Hex2(index) + "h)";
    d.meaning = gc ? GcValueMeaning(index, value) : SeqValueMeaning(index, value);
    out.push_back(std::move(d));
  };

  for (size_t i = 0; i < writes.size(); ++i) {
    const PortWrite& w = writes[i];
    const bool indexPort = w.port == Port::kSeqIndex || w.port == Port::kGcIndex;
    const bool dataPort = w.port == Port::kSeqData || w.port == Port::kGcData;
    const bool gc = w.port == Port::kGcIndex || w.port == Port::kGcData;
    // A reference, so that assigning to it updates the decoder and the selection outlives this
    // call. For a port of neither block it binds to seqIndex_ but is not touched.
    uint8_t& index = gc ? gcIndex_ : seqIndex_;
    const auto lo = static_cast<uint8_t>(w.value);
    const auto hi = static_cast<uint8_t>(w.value >> 8);

    // The low byte goes to the index port and the high byte to the data port after it: out16 3CE
    // 100A selects index 0Ah and writes 10h.
    if (indexPort && w.width == 16) {
      index = lo;
      registerWrite(gc, lo, hi, FormatPortWrite(w));
    } else if (indexPort) {
      // Stored before looking ahead, because later data writes without a new index rely on it. An
      // index write that ends the span is reported alone, and its data write in the next span is
      // then named from the stored index.
      index = lo;
      // The data write right after its index write reads as one register write.
      if (i + 1 < writes.size() && writes[i + 1].width == 8 && writes[i + 1].port == w.port + 1) {
        // Consumes the data write, which would otherwise be listed a second time.
        ++i;
        registerWrite(gc, lo, static_cast<uint8_t>(writes[i].value),
                      FormatPortWrite(w) + ", " + FormatPortWrite(writes[i]));
      } else {
        DecodedWrite d;
        d.ports = FormatPortWrite(w);
        d.name = gc ? "GC index" : "Sequencer index";
        d.meaning = "selects " + std::string(gc ? GcRegisterName(lo) : SeqRegisterName(lo));
        out.push_back(std::move(d));
      }
    } else if (dataPort && w.width == 8) {
      // Reached when no index write comes directly before, as with the second of two data writes
      // after one index write.
      registerWrite(gc, index, lo, FormatPortWrite(w));
    } else {
      DecodedWrite d;
      d.ports = FormatPortWrite(w);
      d.name = "port " + Hex3(w.port);
      d.meaning = dataPort ? "a 16-bit write to a data port sets no register" : "not decoded";
      out.push_back(std::move(d));
    }
  }
  return out;
}

}  // namespace wd::tools
