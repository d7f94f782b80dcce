// Reads the adapter's port-write trace as a driver developer reads a register log: an index
// write and the data write that follows it become one line naming the register, a 16-bit write
// to an index port is an index and a value in one, and each value is spelled out (planes of a
// map mask, the function of Function Select, the display address a bank register maps).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/adapter.h"

namespace wd::tools {

// Name of a sequencer or graphics controller register as the adapter decodes the index
// (sequencer indices modulo 8, graphics controller indices modulo 16).
std::string_view SeqRegisterName(uint8_t index);
std::string_view GcRegisterName(uint8_t index);
// What a value written to a register does, in a few words ("planes 0 2", "OR", "granule 10h:
// display 10000h"); empty when there is nothing to add to the value itself.
std::string SeqValueMeaning(uint8_t index, uint8_t value);
std::string GcValueMeaning(uint8_t index, uint8_t value);

// One register write, or a port write that sets no register (a lone index write, an unknown
// port).
struct DecodedWrite {
  std::string ports;        // the writes as traced: "out8 3C4 02, out8 3C5 0F" or "out16 3CE 100A"
  std::string name;         // "Map Mask", "PR0B"; "GC index", "port 3C0" for writes of no register
  bool isRegister = false;  // a value reached a register (name, index and value are meaningful)
  bool isGc = false;        // graphics controller (else sequencer), when isRegister
  uint8_t index = 0;        // register index as written
  uint8_t value = 0;
  std::string meaning;

  std::string Text() const;  // one aligned line
};

// The one or two port writes a record stands for, in order.
struct PortWrites {
  std::array<machine::PortWrite, 2> writes{};
  size_t count = 0;
  const machine::PortWrite* begin() const { return writes.data(); }
  const machine::PortWrite* end() const { return writes.data() + count; }
};

// A decoded write before it is put in words: what DecodedWrite spells out, in a few bytes. Two
// records that compare equal read the same.
struct WriteRecord {
  enum class Form : uint8_t {
    kPair,       // an index write and its data write
    kWord,       // a 16-bit write to an index port: index and value in one
    kData,       // a data write to the register the index last selected
    kLoneIndex,  // an index write without its data write
    kOther,      // a write that sets no register (another port, 16 bits to a data port)
  };
  Form form = Form::kOther;
  bool gc = false;
  uint8_t index = 0;  // as written (kPair, kWord, kData, kLoneIndex)
  uint8_t value = 0;
  machine::PortWrite write{};  // kOther: the write itself

  // The port writes, as the adapter took them.
  PortWrites Writes() const;
  bool IsRegister() const {
    return form == Form::kPair || form == Form::kWord || form == Form::kData;
  }
  // The same for records that read the same.
  uint64_t Key() const;
  bool operator==(const WriteRecord& o) const { return Key() == o.Key(); }
};

// Decodes port writes in order. The index registers carry over from one span to the next, as
// they do in the adapter; start the decoder with the adapter's index registers as they are when
// the first write of the log is made.
class RegisterDecoder {
 public:
  RegisterDecoder(uint8_t seqIndex, uint8_t gcIndex) : seqIndex_(seqIndex), gcIndex_(gcIndex) {}
  explicit RegisterDecoder(const machine::Adapter& a)
      : RegisterDecoder(a.SeqIndex(), a.GcIndex()) {}

  std::vector<DecodedWrite> Decode(std::span<const machine::PortWrite> writes);
  // The same as records, appended to `out`.
  void DecodeRecords(std::span<const machine::PortWrite> writes, std::vector<WriteRecord>& out);
  // Spells a record out.
  static DecodedWrite Describe(const WriteRecord& r);
  // A port read made now, after the writes decoded so far, spelled out as a line: the register
  // a data port read shows, with the value and its meaning.
  std::string DescribeRead(uint16_t port, uint8_t value) const;

 private:
  uint8_t seqIndex_;
  uint8_t gcIndex_;
};

}  // namespace wd::tools
