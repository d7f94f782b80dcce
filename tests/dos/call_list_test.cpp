// The call list the DOS loader reads: its bytes for a small script, and the script steps it
// refuses with FILE:LINE reasons.
#include "tests/dos/call_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wd::dos {
namespace {

EncodeResult EncodeText(const std::string& text) {
  const tools::ReadResult read = tools::ParseScript(text, "t.calls");
  for (const tools::ScriptError& e : read.errors) ADD_FAILURE() << e.Message();
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::FromMemory(text, "t.calls");
  return EncodeCallList(*script);
}

TEST(CallList, ASmallScriptInBytes) {
  const EncodeResult r = EncodeText(
      ".handshake 0xA55B\n"
      ".pause\n"
      "OpenGraphics @cap 1 @status\n"
      "Text \"AB\" -2 3\n"
      "SetColor 9\n"
      "GetScreenSize B800:0010 @h\n");
  ASSERT_TRUE(r.ok());
  const std::vector<uint8_t> expected = {
      'W', 'D', 'C', 'L', 1, 0, 0x5B, 0xA5,  // magic, format 1, HostMagic
      4, 0, 44, 0, 10, 0, 0, 0,              // 4 calls, 44 bytes of records, 10 of data
      // OpenGraphics: pointers at words 0 and 3, to data offsets 0 (cap) and 2 (status).
      0, 5, 0x09, 0x00, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0,
      // Text: the counted string at data offset 4 (after a pad byte), then -2 and 3.
      37, 4, 0x01, 0x00, 0, 0, 4, 0, 0xFE, 0xFF, 3, 0,
      // SetColor 9.
      8, 1, 0, 0, 9, 0,
      // GetScreenSize: a raw pointer passed as written, then @h at data offset 8.
      6, 4, 0x04, 0x00, 0x00, 0xB8, 0x10, 0x00, 0, 0, 8, 0,
      // The data: cap, status, a pad, "AB" counted, a pad, h.
      0, 0, 0, 0, 2, 'A', 'B', 0, 0, 0};
  EXPECT_EQ(r.list.bytes, expected);
  EXPECT_EQ(r.list.hostMagic, 0xA55B);
  EXPECT_EQ(r.list.slots, (std::vector<int>{0, 37, 8, 6}));
  EXPECT_EQ(r.list.lines, (std::vector<int>{3, 4, 5, 6}));
  ASSERT_EQ(r.list.outs.size(), 3u);
  EXPECT_EQ(r.list.outs[1].name, "status");
  EXPECT_EQ(r.list.outs[1].offset, 2);
  EXPECT_EQ(r.list.outs[1].size, 1);
  EXPECT_EQ(r.list.outs[2].call, 3u);
  EXPECT_EQ(r.list.outs[2].offset, 8);
}

struct Refusal {
  const char* script;
  const char* message;
};

TEST(CallList, RefusesWhatTheLoaderCannotDo) {
  const std::string big(250, 'x');
  std::string tooMuchData;
  for (int i = 0; i < 261; ++i) tooMuchData += "Text \"" + big + "\" 0 0\n";
  const Refusal cases[] = {
      {"SetColor 1\n.png a.png\n",
       "t.calls:2: the DOS loader reads the screen once, after the last call: .png has no place "
       "in a call list"},
      {"SetColor 1\n.dump planes p.bin\nSetColor 2\n",
       "t.calls:2: the DOS loader reads the screen once, after the last call: .dump has no place "
       "in a call list"},
      {".machine planes=96\nSetColor 1\n",
       "t.calls:1: the DOS loader runs on the machine it is started on: .machine has no place in "
       "a call list"},
      {".handshake 0\n.handshake 1\n",
       "t.calls:2: the DOS loader runs one handshake, before the "
       "first call"},
      {"SetColor 1\n.handshake 0\n",
       "t.calls:2: the DOS loader runs one handshake, before the "
       "first call"},
      // Strings of 251 bytes, each word-aligned: 260 fill 65519 bytes, the 261st does not fit.
      {tooMuchData.c_str(),
       "t.calls:261: the call list's data passes 65520 bytes, what one "
       "segment of the DOS loader holds"},
  };
  for (const Refusal& c : cases) {
    const EncodeResult r = EncodeText(c.script);
    ASSERT_EQ(r.errors.size(), 1u) << c.message;
    EXPECT_EQ(r.errors[0].Message(), c.message);
    EXPECT_TRUE(r.list.bytes.empty());
  }
}

}  // namespace
}  // namespace wd::dos
