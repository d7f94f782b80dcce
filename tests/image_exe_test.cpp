// The 16-bit executable as built, build/image/WD1024.EXE: its MZ header and relocations, the
// entry stubs behind the entry table, the head and load-time data (which must equal the image the
// hosted build lays), and its load by the harness as a host loads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "driver/entry/image_bytes.h"
#include "driver/image.h"
#include "driver/image_layout.h"
#include "host/entry_catalog.h"
#include "host/harness.h"
#include "host/load_module.h"
#include "machine/pc.h"

namespace wd::test {
namespace {

const std::vector<uint8_t>& ExeFile() {
  static const std::vector<uint8_t> file = [] {
    std::ifstream in(WD_IMAGE_EXE, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }();
  return file;
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(ImageExe, MzHeaderDescribesTheFixedLayout) {
  const std::vector<uint8_t>& f = ExeFile();
  ASSERT_GE(f.size(), 0x40u) << WD_IMAGE_EXE;
  EXPECT_EQ(f[0], 'M');
  EXPECT_EQ(f[1], 'Z');
  const size_t header = size_t{Word(f, 0x08)} * 16;
  EXPECT_EQ(f.size(), header + kImageBytes);
  // Pages of 512 bytes, the last one holding the file's size modulo 512.
  EXPECT_EQ(Word(f, 0x04), (f.size() + 511) / 512);
  EXPECT_EQ(Word(f, 0x02), f.size() % 512);
  EXPECT_EQ(Word(f, 0x0A), 0);  // no memory needed beyond the load module
  // DOS starts it at the head's jump, on the driver's own stack in its data segment.
  EXPECT_EQ(Word(f, 0x16), 0);
  EXPECT_EQ(Word(f, 0x14), 0);
  EXPECT_EQ(Word(f, 0x0E), kCodeSegParagraphs);
  EXPECT_EQ(Word(f, 0x10), kDataSegBytes);
  // Two relocations: the far pointer's segment word and the entry frame's data segment word.
  ASSERT_EQ(Word(f, 0x06), 2);
  const size_t table = Word(f, 0x18);
  ASSERT_LE(table + 8, header);
  EXPECT_EQ(Word(f, table), 5);
  EXPECT_EQ(Word(f, table + 2), 0);
  EXPECT_EQ(Word(f, table + 4), 0xE8);
  EXPECT_EQ(Word(f, table + 6), 0);
  // Both words hold the data segment's paragraph before the load adds its segment.
  EXPECT_EQ(Word(f, header + 5), kCodeSegParagraphs);
  EXPECT_EQ(Word(f, header + 0xE8), kCodeSegParagraphs);
}

TEST(ImageExe, HeadAndLoadTimeDataEqualTheHostedBuildsImage) {
  const host::LoadModule exe = host::ParseExe(ExeFile());
  const host::LoadModule native = host::NativeImage();
  ASSERT_EQ(exe.bytes.size(), native.bytes.size());
  EXPECT_EQ(exe.fixups, native.fixups);
  EXPECT_EQ(exe.ss, native.ss);
  EXPECT_EQ(exe.sp, native.sp);
  for (uint32_t i = 0; i < kCodeHeadBytes; ++i)
    ASSERT_EQ(exe.bytes[i], native.bytes[i]) << "code " << i;
  for (uint32_t i = 0; i < kDataHeadBytes; ++i)
    ASSERT_EQ(exe.bytes[kCodeSegBytes + i], native.bytes[kCodeSegBytes + i]) << "data " << i;
}

// Stub k: mov cs:[entry frame's ESP], esp; mov ax, k; jmp to the shared code; and at offset 12
// the far return that removes the slot's words (the handshake's: one far pointer).
TEST(ImageExe, EveryStubKeepsTheHostStackAndRemovesItsSlotsWords) {
  const host::LoadModule exe = host::ParseExe(ExeFile());
  const std::vector<uint8_t>& code = exe.bytes;
  uint32_t shared = 0;
  for (int k = 0; k <= kEntryCount; ++k) {
    SCOPED_TRACE(k);
    const uint16_t stub =
        k < kEntryCount ? Word(code, kEntryTableOffset + 2 * k) : kHandshakeOffset;
    EXPECT_EQ(stub, StubOffset(k));
    const std::vector<uint8_t> head(code.begin() + stub, code.begin() + stub + 9);
    EXPECT_EQ(head,
              (std::vector<uint8_t>{0x2E, 0x66, 0x89, 0x26, WD_FRAME_HOST_ESP & 0xFF,
                                    WD_FRAME_HOST_ESP >> 8, 0xB8, static_cast<uint8_t>(k), 0}));
    uint32_t target = 0;
    if (code[stub + 9] == 0xE9) {
      target = static_cast<uint16_t>(stub + 12 + Word(code, stub + 10));
    } else {
      ASSERT_EQ(code[stub + 9], 0xEB);
      target = static_cast<uint32_t>(stub + 11 + static_cast<int8_t>(code[stub + 10]));
    }
    if (k == 0) shared = target;
    EXPECT_EQ(target, shared);
    const uint16_t words = k < kEntryCount ? host::kEntryCatalog[k].Words() : 2;
    ASSERT_EQ(code[stub + kStubReturnOffset], 0xCA);
    EXPECT_EQ(Word(code, stub + kStubReturnOffset + 1), 2 * words);
  }
  EXPECT_GE(shared, kStubBase + kStubCount * kStubStride);
  // The head's jump reaches the handshake's stub.
  EXPECT_EQ(code[0], 0xE9);
  EXPECT_EQ(static_cast<uint16_t>(3 + Word(code, 1)), kHandshakeOffset);
}

class NoWayToRun final : public host::DriverRunner {
 public:
  void FarCall(machine::Pc&, uint16_t, uint16_t, uint16_t, uint16_t) override { Refuse(); }
  void RunProgram(machine::Pc&, uint16_t, uint16_t) override { Refuse(); }

 private:
  [[noreturn]] static void Refuse() {
    throw host::HostError("this test loads the image but runs none of it");
  }
};

// Loading is the reset: the data segment carries every variable's load-time value.
TEST(ImageExe, LoadedAsAHostLoadsItWithItsFixUpsApplied) {
  machine::Pc pc;
  host::Harness host(pc, host::ReadExe(WD_IMAGE_EXE), std::make_unique<NoWayToRun>());
  EXPECT_EQ(pc.memory.Read16(host.CodeSeg(), 5), host.DataSeg());
  EXPECT_EQ(pc.memory.Read16(host.CodeSeg(), kDataSegWordOffset), host.DataSeg());
  const DriverVariables& v = host.State();
  EXPECT_EQ(v.draw.Color, 15);
  EXPECT_EQ(v.draw.Scale, 1);
  EXPECT_EQ(v.draw.ScaleTableFactor, 0xFFFF);
  EXPECT_EQ(v.draw.CrosshairSize, 10);
  EXPECT_EQ(v.draw.SavedVideoMode, 2);
  EXPECT_EQ(v.draw.Saved.Color, 15);
  EXPECT_EQ(v.draw.Saved.Scale, 1);
  EXPECT_EQ(v.display.PlaneMask, 0xFF);
  EXPECT_EQ(v.display.RasterOp, 0x10);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(v.display.ColorMap[c], c);
  EXPECT_THROW(host.Handshake(), host::HostError);
}

}  // namespace
}  // namespace wd::test
