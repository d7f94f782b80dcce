// The 16-bit host loader's own checks, in DOSBox with a small stand-in image: a bad call list,
// a bad image or an entry that breaks the calling convention ends the run with a message and an
// exit code, never a crash, and a good list runs to the end. Every case runs in one DOSBox
// session. Skipped only when dosbox is not installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/entry_catalog.h"
#include "tests/dos/call_list.h"
#include "tests/dos/dosbox_fixture.h"
#include "tools/script/script.h"

namespace wd::dos {
namespace {

// A copy of `bytes` with the word at `at` set to `value`.
std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
  return bytes;
}

struct BadInput {
  const char* what;
  std::vector<uint8_t> calls;
  std::vector<uint8_t> image;
  const char* message;  // the loader's line after "WDHOST: "
  int exitCode;
};

TEST_F(DosboxTest, TheLoaderStopsOnABadFileOrABrokenConventionWithAMessage) {
  // Three calls: SetColor 3 (one word), Text (a pointer into the data and two words) and
  // NopEntry18 (three words), on the stand-in image.
  const char* text = "SetColor 3\nText \"AB\" 10 20\nNopEntry18 1 2 3\n";
  ASSERT_TRUE(tools::ParseScript(text, "t.calls").ok());
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::FromMemory(text, "t.calls");
  const EncodeResult good = EncodeCallList(*script);
  ASSERT_TRUE(good.ok());
  const std::vector<uint8_t>& c = good.list.bytes;
  // Offsets in the file: the header, then SetColor's record (4 + 2 bytes) at 16, Text's (4 + 8)
  // at 22, NopEntry18's (4 + 6) at 34, the data (3 bytes) at 44.
  ASSERT_EQ(c.size(), 47u);
  const std::vector<uint8_t> e = ReadBytes(STANDIN_PATH);
  ASSERT_GT(e.size(), 64u);
  const size_t header = 16 * WordAt(e, 8);

  std::vector<uint8_t> truncated(c.begin(), c.end() - 1);
  std::vector<uint8_t> notMz = e;
  notMz[0] = 'X';
  std::vector<uint8_t> shortImage(e.begin(), e.begin() + static_cast<long>(e.size() / 2));
  // The one relocation entry (at 1Ch) moved past the load module's end.
  const std::vector<uint8_t> relocPast = WithWord(e, 0x1E, 0x1000);
  // NopEntry18 removes 4 bytes instead of its 6: its RETF 6 (CA 06 00) made RETF 4.
  std::vector<uint8_t> wrongPop = e;
  {
    // The entry table follows the notice, which ends in "$".
    size_t entryTable = header + 7;
    while (entryTable < e.size() && e[entryTable] != '$') ++entryTable;
    ++entryTable;
    ASSERT_LT(entryTable + 2 * 19, e.size());
    const size_t nop = header + WordAt(e, entryTable + 2 * 18);
    ASSERT_EQ(e.at(nop), 0xCA);
    ASSERT_EQ(WordAt(e, nop + 1), 6);
    wrongPop[nop + 1] = 4;
  }

  const std::vector<BadInput> cases = {
      {"a good list", c, e, "3 calls replayed", 0},
      {"no call list", WithWord(c, 0, 0x5A4D), e, "CASE.BIN: not a call list (WDCL, format 1)", 3},
      {"format 2", WithWord(c, 4, 2), e, "CASE.BIN: not a call list (WDCL, format 1)", 3},
      {"a section past one segment", WithWord(c, 12, 0xFFF1), e,
       "CASE.BIN: its header gives sections larger than 65520 bytes", 3},
      {"a byte short", truncated, e, "CASE.BIN: its size does not match its header", 3},
      {"one call fewer in the header", WithWord(c, 8, 2), e,
       "CASE.BIN: it holds 3 calls where its header gives 2", 3},
      {"slot 52", WithWord(c, 16, 0x0134), e, "CASE.BIN: call 1 names slot 52, there are 52", 3},
      {"a word short", WithWord(c, 16, 0x0008), e,
       "CASE.BIN: call 1 gives 0 argument words, slot 8 takes 1", 3},
      {"a pointer at the last word", WithWord(c, 24, 0x0008), e,
       "CASE.BIN: call 2 marks a far pointer that is not a segment and offset word pair", 3},
      {"two pointers overlapping", WithWord(c, 24, 0x0003), e,
       "CASE.BIN: call 2 marks a far pointer that is not a segment and offset word pair", 3},
      {"a pointer past the data", WithWord(c, 28, 4), e,
       "CASE.BIN: call 2 points past the call list data", 3},
      {"no MZ image", c, notMz, "CASE.EXE: not an MZ executable", 2},
      {"half an image", c, shortImage,
       "CASE.EXE: the MZ header gives a size the file does not have", 2},
      {"a relocation past the load module", c, relocPast,
       "CASE.EXE: a relocation lies outside the load module", 2},
      {"an entry that removes too little", c, wrongPop,
       "call 3 (slot 18) removed 4 bytes of arguments, not 6", 4},
  };
  folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
  std::vector<std::string> commands;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    folder_->Put("CASE" + n + ".BIN", cases[i].calls);
    folder_->Put("CASE" + n + ".EXE", cases[i].image);
    commands.push_back("WDHOST CASE" + n + ".BIN CASE" + n + ".EXE > CASE" + n + ".TXT");
    for (std::string& cmd : ExitCodeCommands("CASE" + n + ".RC", kLoaderMaxExit))
      commands.push_back(cmd);
  }
  Run("svga_paradise", commands);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    std::string expected = std::string("WDHOST: ") + cases[i].message + "\r\n";
    for (const char* name : {"CASE.BIN", "CASE.EXE"}) {
      const size_t at = expected.find(name);
      if (at != std::string::npos) expected.replace(at, 4, "CASE" + n);
    }
    EXPECT_EQ(folder_->GetText("CASE" + n + ".TXT"), expected) << cases[i].what;
    EXPECT_EQ(ExitCodeOf(folder_->GetText("CASE" + n + ".RC")), cases[i].exitCode) << cases[i].what;
  }
}

// The stand-in image's OpenGraphics sets mode 5Dh and fills each plane's 128 KB with runs of 512
// bytes that tell their plane and place; the dump must hold each of them where it lies.
TEST_F(DosboxTest, TheLoaderDumpsAll128KBOfEachPlane) {
  const char* text = "OpenGraphics @capseg 1 @status\n";
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::FromMemory(text, "t.calls");
  const EncodeResult list = EncodeCallList(*script);
  ASSERT_TRUE(list.ok());
  const LoaderRun run = RunLoader("svga_paradise", STANDIN_PATH, list.list);
  ASSERT_EQ(run.log, "WDHOST: 1 calls replayed\r\n");
  ASSERT_TRUE(run.results);
  EXPECT_EQ(run.results->modeCalls & 0xFF, 0x5D);
  EXPECT_EQ(run.results->planes, 1);
  ASSERT_TRUE(run.planes);
  constexpr size_t kPlane = 128 * 1024;
  ASSERT_EQ(run.planes->size(), 4 * kPlane);
  for (size_t p = 0; p < 4; ++p) {
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < kPlane; ++i) {
      const uint8_t expected = static_cast<uint8_t>((i >> 9) + 0x40 * p);
      if ((*run.planes)[p * kPlane + i] != expected && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "plane " << p << ": first wrong byte at display byte " << first
                         << " (row " << first / 128
                         << "): " << int((*run.planes)[p * kPlane + first]) << ", not "
                         << int(static_cast<uint8_t>((first >> 9) + 0x40 * p));
  }
}

}  // namespace
}  // namespace wd::dos
