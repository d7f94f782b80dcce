// The load handshake, the image head and the calling convention of every slot.
#include <gtest/gtest.h>

#include <string>

#include "driver/image.h"
#include "driver/interface_record.h"
#include "host/entry_catalog.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "support/bad_input.h"

namespace wd::test {
namespace {

using host::Harness;

struct MagicCase {
  uint16_t magic;
  bool colorCountWritten;
  bool resizedAndPrinted;
};

class HandshakeMagic : public ::testing::TestWithParam<MagicCase> {};

TEST_P(HandshakeMagic, RecordDosCallsAndResult) {
  const MagicCase c = GetParam();
  machine::Pc pc;
  Harness host(pc);
  host.SetRecordWord(0, 0x1111);
  host.SetRecordWord(2, 0x2222);
  host.SetRecordWord(4, 0x3333);
  host.SetRecordWord(8, 0x4444);
  pc.dos.ClearCalls();
  const uint16_t resident = host.Handshake(c.magic);

  EXPECT_EQ(resident, kResidentSize);
  EXPECT_EQ(host.RecordWord(0), 13);
  EXPECT_EQ(host.RecordWord(2), kEntryTableOffset);
  EXPECT_EQ(host.RecordWord(4), host.CodeSeg());
  EXPECT_EQ(host.RecordWord(6), c.magic);
  EXPECT_EQ(host.RecordWord(8), c.colorCountWritten ? 16 : 0x4444);

  const auto& calls = pc.dos.Calls();
  if (c.resizedAndPrinted) {
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, 0x4A);
    EXPECT_EQ(calls[0].es, host.CodeSeg());
    EXPECT_EQ(calls[0].bx, kResidentSize);
    EXPECT_FALSE(calls[0].failed);
    EXPECT_EQ(calls[1].function, 0x09);
    EXPECT_EQ(pc.dos.Console(), std::string(kNotice, sizeof(kNotice) - 2));
    // The image block now holds exactly the resident size.
    bool found = false;
    for (const auto& b : pc.dos.Chain())
      if (b.mcb + 1 == host.CodeSeg()) {
        found = true;
        EXPECT_EQ(b.size, kResidentSize);
      }
    EXPECT_TRUE(found);
  } else {
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(pc.dos.Console().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Magics, HandshakeMagic,
                         ::testing::Values(MagicCase{kHostMagicQuiet, true, false},
                                           MagicCase{kHostMagicAnnounced, true, true},
                                           MagicCase{0x0000, false, true},
                                           MagicCase{0xA55C, false, true}));

TEST(ImageHead, JumpDescriptionPointerAndNotice) {
  machine::Pc pc;
  Harness host(pc);
  const uint8_t* ram = pc.memory.Ram() + machine::Linear(host.CodeSeg(), 0);
  EXPECT_EQ(ram[0], 0xE9);
  const uint16_t target = static_cast<uint16_t>(3 + (ram[1] | (ram[2] << 8)));
  EXPECT_EQ(target, kHandshakeOffset);
  // The far pointer at offset 3, fixed up at load, addresses the description in the data segment.
  const uint16_t off = static_cast<uint16_t>(ram[3] | (ram[4] << 8));
  const uint16_t seg = static_cast<uint16_t>(ram[5] | (ram[6] << 8));
  EXPECT_EQ(seg, host.DataSeg());
  std::string text;
  for (uint16_t i = 0; pc.memory.Read8(seg, static_cast<uint16_t>(off + i)) != 0; ++i)
    text.push_back(static_cast<char>(pc.memory.Read8(seg, static_cast<uint16_t>(off + i))));
  EXPECT_EQ(text, "Western Digital WD90C00 1024x768 16 color");
  // The notice is one line ending CR LF "$".
  std::string notice;
  for (uint16_t i = 7; ram[i] != '$'; ++i) notice.push_back(static_cast<char>(ram[i]));
  ASSERT_GE(notice.size(), 2u);
  EXPECT_EQ(notice.substr(notice.size() - 2), "\r\n");
  EXPECT_EQ(notice.find('\n'), notice.size() - 1);
}

// The resident size covers the code segment, the data segment with the private stack, and two
// paragraphs: E42h = C00h + 2400h / 16 + 2 for the fixed layout of the compiled image.
TEST(ImageHead, BlockHoldsResidentSize) {
  EXPECT_EQ(kResidentSize, 0x0E42);
  EXPECT_LE(kImageBytes + 32, uint32_t{kResidentSize} * 16);
  EXPECT_GE(Harness::kImageBlockParagraphs, kResidentSize);
}

TEST(Standalone, PrintsNoticeAndExitsWithoutARecord) {
  machine::Pc pc;
  Harness host(pc);
  const MemoryGuard guard(pc, host);
  host.RunStandalone();
  EXPECT_TRUE(pc.dos.Terminated());
  EXPECT_EQ(pc.dos.ExitCode(), 0);
  EXPECT_EQ(pc.dos.Console(), std::string(kNotice, sizeof(kNotice) - 2));
  // Nothing but the stack may have changed: no record was written anywhere.
  guard.ExpectUnchangedOutside({});
}

// Every slot removes exactly twice its argument count in bytes; the counts are the interface.
TEST(EntryTable, EverySlotPopsItsArguments) {
  static constexpr uint8_t kCounts[52] = {5, 0, 5, 0, 0, 0, 4, 0, 1, 0, 1, 4, 2, 3, 2, 0, 0, 8,
                                          3, 4, 2, 5, 5, 4, 2, 1, 3, 3, 4, 2, 2, 2, 9, 5, 5, 6,
                                          6, 4, 4, 5, 5, 6, 4, 4, 4, 4, 0, 0, 0, 4, 0, 4};
  machine::Pc pc;
  Harness host(pc);
  host.Handshake(kHostMagicQuiet);
  for (int k = 0; k < 52; ++k) {
    SCOPED_TRACE(std::string(host::kEntryCatalog[k].name));
    EXPECT_EQ(host::kEntryCatalog[k].Words(), kCounts[k]);
    // Point every far pointer at zeroed host scratch so no entry writes anything that matters.
    const host::FarAddr scratch = host.Alloc(64);
    std::vector<uint16_t> words(kCounts[k], 0);
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
      words[i] = scratch.seg;
      words[i + 1] = scratch.off;
    }
    const uint16_t table = host.EntryTable().off;
    const uint16_t off =
        pc.memory.Read16(host.EntryTable().seg, static_cast<uint16_t>(table + 2 * k));
    const uint16_t sp = host.StackPointer();
    // Calls that draw are harmless before OpenGraphics: the window is display memory.
    EXPECT_EQ(host.RawCall(host.CodeSeg(), off, words), 2 * kCounts[k]);
    EXPECT_EQ(host.StackPointer(), sp);
    host.ResetScratch();
  }
}

TEST(EntryTable, NopEntry18RemovesThreeWordsAndDoesNothing) {
  machine::Pc pc;
  Harness host(pc);
  host.Handshake(kHostMagicQuiet);
  const MemoryGuard guard(pc, host);
  const uint64_t portWrites = pc.adapter.Counters().portWrites;
  host.Invoke(Slot::NopEntry18, 1, 2, 3);
  EXPECT_EQ(pc.adapter.Counters().portWrites, portWrites);
  guard.ExpectUnchangedOutside({});
}

TEST(EntryTable, WrongWordCountIsRefusedByTheHost) {
  machine::Pc pc;
  Harness host(pc);
  host.Handshake(kHostMagicQuiet);
  EXPECT_THROW(host.Invoke(Slot::MoveTo, 1), host::HostError);
}

}  // namespace
}  // namespace wd::test
