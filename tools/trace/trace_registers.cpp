/*
 * Turns raw port writes to the sequencer and the graphics controller into register records, and
 * the records into trace lines. DecodeRecords walks the writes in order and remembers the last
 * index written to each of the two chips, since a data write alone does not say which register it
 * sets. Describe then works from a record alone, calling Writes to rebuild the port writes behind
 * it and the meaning functions to explain the value. DescribeRead depends on the remembered
 * indexes instead, so it has to be called at the read's own place among the decoded writes.
 */
#include "tools/trace/trace_registers.h"

#include <array>
#include <cstdio>

#include "tools/script/replay.h"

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
  // Each plane brings its own leading space, so 0Dh gives "planes 0 2 3" and an empty string means
  // that none of the four bits was set.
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

// Only widens: text already at or over the width is kept whole and pushes the later columns right.
std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

// The mask keeps the table lookup in range for any byte, so an index with higher bits set gets the
// name of the register that its low bits select.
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
      // A rotate count of zero is left out, and the line then names the function alone.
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

// Lines that set no register, such as a lone index write, have no "= value" column; their meaning
// follows the name directly.
std::string DecodedWrite::Text() const {
  std::string line = Pad(ports, 26);
  if (!isRegister) return line + name + (meaning.empty() ? "" : "  " + meaning);
  line += Pad(name, 17) + "= " + Hex2(value);
  if (!meaning.empty()) line += "  " + meaning;
  return line;
}

// Packs the fields into separate bit ranges: form from bit 0, gc at 3, index at 8, value at 16,
// then the raw write's port at 24, width at 40 and value at 48. Whatever Describe reads from a
// record has to be in here, because texts are kept under this key and two records sharing one
// would share a line.
uint64_t WriteRecord::Key() const {
  return static_cast<uint64_t>(form) | uint64_t{gc} << 3 | uint64_t{index} << 8 |
         uint64_t{value} << 16 | uint64_t{write.port} << 24 | uint64_t{write.width} << 40 |
         uint64_t{write.value} << 48;
}

// Appends to `out` without clearing it. The indexes carry over from one call to the next, so
// writes must be passed once each and in machine order, or later data writes are credited to the
// wrong register.
void RegisterDecoder::DecodeRecords(std::span<const PortWrite> writes,
                                    std::vector<WriteRecord>& out) {
  using Form = WriteRecord::Form;
  for (size_t i = 0; i < writes.size(); ++i) {
    const PortWrite& w = writes[i];
    const bool indexPort = w.port == Port::kSeqIndex || w.port == Port::kGcIndex;
    const bool dataPort = w.port == Port::kSeqData || w.port == Port::kGcData;
    const bool gc = w.port == Port::kGcIndex || w.port == Port::kGcData;
    // A reference, so that the assignments below update the remembered index of the chip
    // concerned. For an unrelated port it binds to the sequencer's, which is then left untouched.
    uint8_t& index = gc ? gcIndex_ : seqIndex_;
    const auto lo = static_cast<uint8_t>(w.value);
    const auto hi = static_cast<uint8_t>(w.value >> 8);
    WriteRecord r;
    r.gc = gc;
    if (indexPort && w.width == 16) {
      // A word write carries the index in its low byte and the data in its high byte: 0F02h
      // selects index 02h and writes 0Fh to it.
      index = lo;
      r.form = Form::kWord;
      r.index = lo;
      r.value = hi;
    } else if (indexPort) {
      index = lo;
      r.index = lo;
      // The data write right after its index write reads as one register write.
      if (i + 1 < writes.size() && writes[i + 1].width == 8 && writes[i + 1].port == w.port + 1) {
        // Consumes the data write so that it is not decoded a second time. Pairing looks only
        // within this span: an index write that ends it becomes a lone index, and a data write
        // opening the next call is still resolved through the remembered index.
        ++i;
        r.form = Form::kPair;
        r.value = static_cast<uint8_t>(writes[i].value);
      } else {
        r.form = Form::kLoneIndex;
      }
    } else if (dataPort && w.width == 8) {
      r.form = Form::kData;
      r.index = index;
      r.value = lo;
    } else {
      // Other ports, and data port writes that are not 8 bits wide, keep the raw write, which is
      // all that Writes and Describe use for this form.
      r.form = Form::kOther;
      r.gc = false;
      r.write = w;
    }
    out.push_back(r);
  }
}

// The inverse of DecodeRecords for one record. It relies on each data port being one above its
// index port, as the pairing test does.
PortWrites WriteRecord::Writes() const {
  const uint16_t indexPort = gc ? Port::kGcIndex : Port::kSeqIndex;
  const auto dataPort = static_cast<uint16_t>(indexPort + 1);
  PortWrites w;
  const auto add = [&w](uint16_t port, uint8_t width, uint16_t v) {
    w.writes[w.count++] = {port, width, v};
  };
  switch (form) {
    case Form::kPair:
      add(indexPort, 8, index);
      add(dataPort, 8, value);
      break;
    case Form::kWord:
      // Puts the two bytes back in their places: value 0Fh and index 02h give 0F02h.
      add(indexPort, 16, static_cast<uint16_t>(value << 8 | index));
      break;
    case Form::kData:
      add(dataPort, 8, value);
      break;
    case Form::kLoneIndex:
      add(indexPort, 8, index);
      break;
    case Form::kOther:
      w.writes[w.count++] = write;
      break;
  }
  return w;
}

// Uses nothing but the record, not the remembered indexes, so the result stays valid however far
// decoding has moved on.
DecodedWrite RegisterDecoder::Describe(const WriteRecord& r) {
  using Form = WriteRecord::Form;
  DecodedWrite d;
  const PortWrites writes = r.Writes();
  for (const machine::PortWrite& w : writes) {
    if (!d.ports.empty()) d.ports += ", ";
    d.ports += FormatPortWrite(w);
  }
  switch (r.form) {
    case Form::kPair:
    case Form::kWord:
    case Form::kData:
      break;
    case Form::kLoneIndex:
      d.name = r.gc ? "GC index" : "Sequencer index";
      d.meaning =
          "selects " + std::string(r.gc ? GcRegisterName(r.index) : SeqRegisterName(r.index));
      return d;
    case Form::kOther: {
      const bool dataPort = r.write.port == Port::kSeqData || r.write.port == Port::kGcData;
      d.name = "port " + Hex3(r.write.port);
      d.meaning = dataPort ? "a 16-bit write to a data port sets no register" : "not decoded";
      return d;
    }
  }
  d.isRegister = true;
  d.isGc = r.gc;
  d.index = r.index;
  d.value = r.value;
  // The name comes from the masked index, so when higher bits were set the index as written is
  // added to tell the two apart.
  const bool beyond = r.gc ? r.index > machine::kGcIndexMask : r.index > machine::kSeqIndexMask;
  d.name = std::string(r.gc ? GcRegisterName(r.index) : SeqRegisterName(r.index));
  if (beyond) d.name += " (index " + Hex2(r.index) + "h)";
  d.meaning = r.gc ? GcValueMeaning(r.index, r.value) : SeqValueMeaning(r.index, r.value);
  return d;
}

// A data port read is named after the index remembered at the moment of the call; decoding later
// writes first could name another register.
std::string RegisterDecoder::DescribeRead(uint16_t port, uint8_t value) const {
  std::string name, meaning;
  if (port == Port::kGcData) {
    name = GcRegisterName(gcIndex_);
    meaning = GcValueMeaning(gcIndex_, value);
  } else if (port == Port::kSeqData) {
    name = SeqRegisterName(seqIndex_);
    meaning = SeqValueMeaning(seqIndex_, value);
  } else if (port == Port::kGcIndex || port == Port::kSeqIndex) {
    name = port == Port::kGcIndex ? "GC index" : "Sequencer index";
  } else {
    name = "port " + Hex3(port);
  }
  // The widths 26 and 17 match those in DecodedWrite::Text, so reads and writes line up in one
  // list.
  std::string line = Pad("in8 " + Hex3(port) + " -> " + Hex2(value), 26) + Pad(name + " read", 17) +
                     "= " + Hex2(value);
  if (!meaning.empty()) line += "  " + meaning;
  return line;
}

// Moves the remembered indexes on just as DecodeRecords does, so the same writes should not go
// through both on one decoder. The result can be shorter than the input, as an index and data pair
// becomes one entry.
std::vector<DecodedWrite> RegisterDecoder::Decode(std::span<const PortWrite> writes) {
  std::vector<WriteRecord> records;
  DecodeRecords(writes, records);
  std::vector<DecodedWrite> out;
  out.reserve(records.size());
  for (const WriteRecord& r : records) out.push_back(Describe(r));
  return out;
}

}  // namespace wd::tools
