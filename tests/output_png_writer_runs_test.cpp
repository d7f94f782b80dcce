// The PNG writer's run coder: what zlib inflates from it is the input, strip after strip, for
// the shapes of data that test its matching and its codes; and its bytes for a fixed input are
// pinned, so that a machine or build that codes differently fails here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tools/output/png_writer_runs.h"

namespace wd::tools {
namespace {

// Raw deflate back into bytes; empty with ok false when zlib finds a fault or the stream does
// not end.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& deflated, size_t size, bool& ok) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::vector<uint8_t> out(size + 16);
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  ok = status == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct Case {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {7}});
  cases.push_back({"a byte and a run of three", Bytes("abbbb")});
  cases.push_back({"runs too short to match", Bytes("aabbbcaabbbc")});
  cases.push_back({"a run at the very end", Bytes("xyzzzz")});
  // 258 is the longest match: runs of 258, 259, 261 and 1000 after their first byte.
  for (const int len : {259, 260, 262, 1001}) {
    std::vector<uint8_t> d(static_cast<size_t>(len), 0x5A);
    d.insert(d.begin(), 1);
    d.push_back(2);
    cases.push_back({"a long run", d});
  }
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
  cases.push_back({"every byte value once", all});
  std::mt19937 rng(5);
  std::vector<uint8_t> random(70000);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  cases.push_back({"random bytes", random});
  // Byte k about 1.6^k times: a Huffman code of these counts is deeper than 15 bits, the
  // longest a deflate code may be, so the coder must shorten it.
  std::vector<uint8_t> skewed;
  double count = 1;
  for (int k = 0; k < 26; ++k, count *= 1.6)
    skewed.insert(skewed.end(), static_cast<size_t>(count), static_cast<uint8_t>(k));
  std::shuffle(skewed.begin(), skewed.end(), rng);
  cases.push_back({"counts deeper than 15 bits", skewed});
  // Runs of every length from 1 to 300 of alternating bytes: every length code and its extra
  // bits.
  std::vector<uint8_t> lengths;
  for (int len = 1; len <= 300; ++len) lengths.insert(lengths.end(), len, len % 2 ? 0x11 : 0x22);
  cases.push_back({"runs of every length", lengths});
  return cases;
}

TEST(PngWriterRuns, InflatesToTheInputWholeAndInStrips) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> whole;
    DeflateRuns(c.data, true, whole);
    bool ok = false;
    EXPECT_EQ(Inflate(whole, c.data.size(), ok), c.data);
    EXPECT_TRUE(ok);

    // Three strips coded apart and put side by side, the cuts inside runs where there are any.
    const size_t n = c.data.size();
    const size_t cuts[] = {0, n / 3, n / 3 + n / 5, n};
    std::vector<uint8_t> joined;
    for (int s = 0; s < 3; ++s)
      DeflateRuns(std::span(c.data).subspan(cuts[s], cuts[s + 1] - cuts[s]), s == 2, joined);
    EXPECT_EQ(Inflate(joined, n, ok), c.data);
    EXPECT_TRUE(ok);
  }
}

TEST(PngWriterRuns, TheBytesArePinned) {
  // A literal, a run of 300 (a match of 258 and one of 42), two literals and a run of 3, as a
  // strip that is not the last: its block, then the empty stored block of a sync flush.
  std::vector<uint8_t> data = {9};
  data.insert(data.end(), 300, 9);
  data.insert(data.end(), {1, 2, 2, 2, 2});
  std::vector<uint8_t> out;
  DeflateRuns(data, false, out);
  const std::vector<uint8_t> expected = {0xEC, 0xC1, 0x41, 0x11, 0x00, 0x00, 0x00, 0x01, 0xC1,
                                         0xE1, 0xA7, 0x7F, 0x61, 0x22, 0x08, 0x70, 0xBB, 0xC1,
                                         0x4F, 0x9E, 0x02, 0x00, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace wd::tools
