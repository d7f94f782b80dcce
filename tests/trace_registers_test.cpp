// The register decoder of the trace: pairing of index and data writes, 16-bit index writes,
// index registers carried from one span to the next, writes that set no register, and the
// meaning given to values.
#include "tools/trace/trace_registers.h"

#include <gtest/gtest.h>

#include <vector>

namespace wd::test {
namespace {

namespace Port = machine::Port;

using machine::PortWrite;
using tools::DecodedWrite;
using tools::RegisterDecoder;

PortWrite Out8(uint16_t port, uint8_t v) { return {port, 8, v}; }
PortWrite Out16(uint16_t port, uint16_t v) { return {port, 16, v}; }

struct Expected {
  bool isRegister;
  bool isGc;
  uint8_t index;
  uint8_t value;
  const char* name;
  const char* ports;
};

void ExpectDecoded(const std::vector<DecodedWrite>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i) + ": " + got[i].Text());
    EXPECT_EQ(got[i].isRegister, want[i].isRegister);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].ports, want[i].ports);
    if (want[i].isRegister) {
      EXPECT_EQ(got[i].isGc, want[i].isGc);
      EXPECT_EQ(got[i].index, want[i].index);
      EXPECT_EQ(got[i].value, want[i].value);
    }
  }
}

TEST(RegisterDecoder, PresetPairsAndBankWordsBecomeOneLineEach) {
  RegisterDecoder d(0, 0);
  const std::vector<PortWrite> writes = {
      Out8(Port::kSeqIndex, 0x02),    Out8(Port::kSeqData, 0x0C),  // Map Mask = 0Ch
      Out8(Port::kGcIndex, 0x03),     Out8(Port::kGcData, 0x18),   // Function Select = 18h
      Out16(Port::kGcIndex, 0x100A),                               // PR0B = 10h
      Out16(Port::kGcIndex, 0x0009),                               // PR0A = 0
      Out16(Port::kSeqIndex, 0x0F02),                              // Map Mask = 0Fh as one word
  };
  ExpectDecoded(d.Decode(writes),
                {{true, false, 0x02, 0x0C, "Map Mask", "out8 3C4 02, out8 3C5 0C"},
                 {true, true, 0x03, 0x18, "Function Select", "out8 3CE 03, out8 3CF 18"},
                 {true, true, 0x0A, 0x10, "PR0B", "out16 3CE 100A"},
                 {true, true, 0x09, 0x00, "PR0A", "out16 3CE 0009"},
                 {true, false, 0x02, 0x0F, "Map Mask", "out16 3C4 0F02"}});
}

TEST(RegisterDecoder, DataWriteUsesTheLastIndexEvenFromAnEarlierSpan) {
  RegisterDecoder d(0, 0);
  // An index write on its own at the end of one span (as where a port read follows it) ...
  ExpectDecoded(d.Decode(std::vector<PortWrite>{Out8(Port::kGcIndex, 0x0B)}),
                {{false, true, 0, 0, "GC index", "out8 3CE 0B"}});
  // ... and its data write in the next: the register is PR1.
  ExpectDecoded(d.Decode(std::vector<PortWrite>{Out8(Port::kGcData, 0x08)}),
                {{true, true, 0x0B, 0x08, "PR1", "out8 3CF 08"}});
  // A 16-bit index write leaves its index selected for a later data write too.
  ExpectDecoded(
      d.Decode(std::vector<PortWrite>{Out16(Port::kGcIndex, 0x0005), Out8(Port::kGcData, 0x01)}),
      {{true, true, 0x05, 0x00, "Graphics Mode", "out16 3CE 0005"},
       {true, true, 0x05, 0x01, "Graphics Mode", "out8 3CF 01"}});
}

TEST(RegisterDecoder, StartsFromTheAdaptersIndexRegisters) {
  machine::Adapter adapter;
  adapter.Out8(Port::kSeqIndex, 0x02);
  adapter.Out8(Port::kGcIndex, 0x08);
  RegisterDecoder d(adapter);
  ExpectDecoded(
      d.Decode(std::vector<PortWrite>{Out8(Port::kSeqData, 0x03), Out8(Port::kGcData, 0xF0)}),
      {{true, false, 0x02, 0x03, "Map Mask", "out8 3C5 03"},
       {true, true, 0x08, 0xF0, "Bit Mask", "out8 3CF F0"}});
}

TEST(RegisterDecoder, WritesThatSetNoRegisterAreNamedByPort) {
  RegisterDecoder d(0, 0);
  // An index write followed by a write to the other unit's data port is not a pair.
  const std::vector<PortWrite> writes = {Out8(Port::kGcIndex, 0x03), Out8(Port::kSeqData, 0x0F),
                                         Out16(Port::kGcData, 0x1234), Out8(0x3C0, 0x11)};
  const std::vector<DecodedWrite> got = d.Decode(writes);
  ExpectDecoded(got, {{false, true, 0, 0, "GC index", "out8 3CE 03"},
                      {true, false, 0x00, 0x0F, "Reset", "out8 3C5 0F"},
                      {false, false, 0, 0, "port 3CF", "out16 3CF 1234"},
                      {false, false, 0, 0, "port 3C0", "out8 3C0 11"}});
  EXPECT_EQ(got[0].meaning, "selects Function Select");
}

TEST(RegisterDecoder, IndicesBeyondTheRegisterFileAreNamedAsTheAdapterTakesThem) {
  RegisterDecoder d(0, 0);
  // The stand-in adapter takes graphics controller indices modulo 16, sequencer ones modulo 8.
  ExpectDecoded(d.Decode(std::vector<PortWrite>{Out16(Port::kGcIndex, 0x101A),
                                                Out16(Port::kSeqIndex, 0x050A)}),
                {{true, true, 0x1A, 0x10, "PR0B (index 1Ah)", "out16 3CE 101A"},
                 {true, false, 0x0A, 0x05, "Map Mask (index 0Ah)", "out16 3C4 050A"}});
}

TEST(RegisterDecoder, ValuesAreSpelledOut) {
  struct Case {
    bool gc;
    uint8_t index, value;
    const char* meaning;
  } cases[] = {
      {false, 0x02, 0x00, "no planes"},
      {false, 0x02, 0x0D, "planes 0 2 3"},
      {false, 0x02, 0xFF, "planes 0 1 2 3"},
      {true, 0x03, 0x00, "replace"},
      {true, 0x03, 0x08, "AND"},
      {true, 0x03, 0x10, "OR"},
      {true, 0x03, 0x1B, "XOR, rotate 3"},
      {true, 0x04, 0x02, "plane 2"},
      {true, 0x05, 0x01, "write mode 1, read mode 0"},
      {true, 0x05, 0x08, "write mode 0, read mode 1"},
      {true, 0x09, 0x10, "granule 10h: display 10000h"},
      {true, 0x0A, 0x17, "granule 17h: display 17000h"},
      {true, 0x0B, 0x08, "two banks: PR0B serves 0000h-7FFFh, PR0A 8000h-FFFFh"},
      {true, 0x0B, 0x00, "one bank: PR0A serves the whole window"},
      {true, 0x0F, 0x05, "PR0A-PR4 unlocked"},
      {true, 0x0F, 0x00, "PR0A-PR4 locked"},
      {true, 0x08, 0xFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " = " + std::to_string(c.value));
    EXPECT_EQ(
        c.gc ? tools::GcValueMeaning(c.index, c.value) : tools::SeqValueMeaning(c.index, c.value),
        c.meaning);
  }
}

TEST(RegisterDecoder, LineTextAlignsPortsNameAndValue) {
  RegisterDecoder d(0, 0);
  const std::vector<DecodedWrite> got =
      d.Decode(std::vector<PortWrite>{Out8(Port::kSeqIndex, 0x02), Out8(Port::kSeqData, 0x0C)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text(), "out8 3C4 02, out8 3C5 0C  Map Mask         = 0C  planes 2 3");
}

}  // namespace
}  // namespace wd::test
