// The adapter's runs of window accesses against the loops they stand for: two adapters start
// alike, one does the run and the other the plain accesses, and memory, latches and counters
// must end alike, under every write path, map mask, bank mapping and edge of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

namespace Port = machine::Port;

struct Setting {
  uint8_t graphicsMode, dataRotate, mapMask, bitMask, setReset, enableSetReset;
  uint8_t pr0a, pr0b, pr1;
};

void Program(Adapter& a, const Setting& s) {
  a.Out16(Port::kGcIndex, 0x050F);  // unlock the WD90C00 registers
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x09 | (s.pr0a << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x0A | (s.pr0b << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x0B | (s.pr1 << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x05 | (s.graphicsMode << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x03 | (s.dataRotate << 8)));
  a.Out16(Port::kSeqIndex, static_cast<uint16_t>(0x02 | (s.mapMask << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x08 | (s.bitMask << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x00 | (s.setReset << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x01 | (s.enableSetReset << 8)));
}

// Settings that reach each write path: the driver's own (write mode 0 under OR, XOR, AND and
// replace with the bit mask FFh, write mode 1) and random ones that take the general combine.
Setting RandomSetting(std::mt19937& rng, int kind, uint32_t planeBytes) {
  const uint8_t granules = static_cast<uint8_t>(planeBytes / 4096);
  auto granule = [&] { return static_cast<uint8_t>(rng() % (granules + 10u)); };
  // All four planes half the time: with OR of FFh, AND of 00h or replace, the result then does
  // not depend on the old cells.
  const uint8_t mapMask = static_cast<uint8_t>(rng() % 2 ? 0x0F : rng() & 15);
  Setting s{0,         0,         mapMask,
            0xFF,      0,         0,
            granule(), granule(), static_cast<uint8_t>(rng() % 2 ? 0x08 : 0x00)};
  switch (kind) {
    case 0:
      s.dataRotate = 0x00;
      break;
    case 1:
      s.dataRotate = 0x08;
      break;
    case 2:
      s.dataRotate = 0x10;
      break;
    case 3:
      s.dataRotate = 0x18;
      break;
    case 4:
      s.graphicsMode = 0x01;
      break;
    default:
      s.graphicsMode = static_cast<uint8_t>(rng() & 0x0B);
      s.dataRotate = static_cast<uint8_t>(rng() & 0x1F);
      s.bitMask = static_cast<uint8_t>(rng());
      s.setReset = static_cast<uint8_t>(rng() & 15);
      s.enableSetReset = static_cast<uint8_t>(rng() & 15);
      break;
  }
  return s;
}

// Different contents in every cell, from a cheap generator (xorshift).
void Fill(Adapter& a, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t addr = 0; addr < a.PlaneBytes(); ++addr) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    a.SetCell(addr, x);
  }
}

void ExpectAlike(Adapter& run, Adapter& loop) {
  ASSERT_EQ(run.Latches(), loop.Latches());
  ASSERT_EQ(run.Counters().windowReads, loop.Counters().windowReads);
  ASSERT_EQ(run.Counters().windowWrites, loop.Counters().windowWrites);
  ASSERT_TRUE(run.Memory() == loop.Memory());
  // The blocks marked written, which the tracer compares after a call.
  const std::span<uint8_t> runMarks = run.WrittenBlocks(), loopMarks = loop.WrittenBlocks();
  ASSERT_TRUE(std::equal(runMarks.begin(), runMarks.end(), loopMarks.begin(), loopMarks.end()));
}

// The run's adapter and the loop's start alike: the same cells and registers, counters at zero
// and no block marked written.
void StartAlike(Adapter& run, Adapter& loop, const Setting& s, uint32_t seed) {
  for (Adapter* a : {&run, &loop}) {
    Fill(*a, seed);
    Program(*a, s);
    a->ResetCounters();
    a->ClearWrittenBlocks();
  }
}

// The boards the runs are tried on: small memories put bank pieces partly and wholly past the
// end; the board whose second bank does not map has one bank for the whole window, and windows
// that run across its 128 KB wrap.
struct Board {
  uint32_t planeBytes;
  Adapter::Banks banks;
};
constexpr Board kBoards[] = {{0x20000u, Adapter::Banks::kDualBank},
                             {0x9000u, Adapter::Banks::kDualBank},
                             {0x20000u, Adapter::Banks::kSingleBank}};

// Starts near the half boundaries, so that runs cross 8000h and wrap past FFFFh.
constexpr uint16_t kNearHalves[] = {0x0000, 0x7F00, 0x8000, 0xFF00, 0x1234};

// The runs' vector loops, SSE2 and (where the processor has it) AVX2, each against the plain loop.
class AdapterRunsByIsa : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (Adapter::UseAvx2(GetParam()) != GetParam()) GTEST_SKIP() << "no AVX2 here";
  }
  void TearDown() override { Adapter::UseAvx2(true); }
};
INSTANTIATE_TEST_SUITE_P(Isa, AdapterRunsByIsa, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Avx2" : "Sse2"; });

// Mask bytes that make every result independent of the old cells under some write path, and any.
uint8_t RandomValue(std::mt19937& rng) {
  switch (rng() % 3) {
    case 0:
      return 0xFF;
    case 1:
      return 0x00;
    default:
      return static_cast<uint8_t>(rng());
  }
}

// Short spans' whole bytes, the runs the adapter does in a plain loop: every count up to past
// that loop's limit, under each write path, at offsets on and across block and half boundaries.
TEST_P(AdapterRunsByIsa, ShortSpansAreTheLoopOfLatchedWrites) {
  std::mt19937 rng(77);
  Adapter run(0x20000), loop(0x20000);
  static constexpr uint16_t kOffsets[] = {0x0000, 0x000C, 0x000F, 0x7FF9, 0x7FFC, 0xFFFA, 0x1238};
  for (int kind = 0; kind < 6; ++kind) {
    for (const uint16_t offset : kOffsets) {
      for (uint16_t count = 1; count <= 10; ++count) {
        const Setting s = RandomSetting(rng, kind, 0x20000);
        StartAlike(run, loop, s, static_cast<uint32_t>(count * 31 + kind));
        const uint8_t value = RandomValue(rng);
        run.LatchedWriteRun(offset, count, 1, value);
        for (uint32_t i = 0; i < count; ++i) {
          const uint16_t o = static_cast<uint16_t>(offset + i);
          (void)loop.WindowRead(o);
          loop.WindowWrite(o, value);
        }
        SCOPED_TRACE(::testing::Message()
                     << "kind " << kind << " offset " << offset << " count " << count);
        ExpectAlike(run, loop);
      }
    }
  }
}

// One family of runs, checked against the loop it stands for on every board: the seed and
// number of its random trials, the setting kind of a trial (RandomSetting), and a trial, which
// draws a case, does the run on `run` and the plain accesses on `loop` (both started alike under
// setting s), and names the case. `adjust` changes the setting before the adapters start.
struct RunFamily {
  const char* name;
  uint32_t seed;
  int trials;
  int (*kind)(int trial);
  std::string (*trial)(std::mt19937& rng, int trial, const Setting& s, uint32_t planeBytes,
                       Adapter& run, Adapter& loop);
  void (*adjust)(Setting& s) = nullptr;
};

// Every write path in turn; the copies mostly in write mode 1, their own mode.
int AnyPath(int trial) { return trial % 6; }
int MostlyLatches(int trial) { return trial % 3 == 2 ? 5 : 4; }

std::string Label(const ::testing::Message& m) { return m.GetString(); }

// The octants' writes as an outline's walk plots them: for each point of the midpoint walk (its
// decision term stepped by the east and south-east increments), its eight reflections, each
// addressed from scratch from the centre.
// `before(dy)` comes before each write, dy its row's from the centre's.
template <class Before>
void OctantsLoop(Adapter& a, uint16_t row, int x, int r, int sx, int sy, Before before) {
  const auto plot = [&](int dx, int dy) {
    before(dy);
    const int px = x + dx;
    const auto o = static_cast<uint16_t>(row + 128 * dy + (px >> 3));
    (void)a.WindowRead(o);
    a.WindowWrite(o, static_cast<uint8_t>(0x80 >> (px & 7)));
  };
  const auto eight = [&](int p, int q) {
    plot(p + sx, q + sy), plot(q + sx, p + sy), plot(q + sx, -p - sy), plot(-q - sx, -p - sy);
    plot(-q - sx, p + sy), plot(p + sx, -q - sy), plot(-p - sx, -q - sy), plot(-p - sx, q + sy);
  };
  int p = 0, q = r, decision = 1 - r, east = 1, southEast = 1 - 2 * r;
  for (;;) {
    eight(p, q);
    east += 2;
    if (decision < 0) {
      southEast += 2;
      decision += east;
    } else {
      southEast += 4;
      decision += southEast;
      --q;
    }
    if (++p < q) continue;
    if (p == q) eight(p, q);
    return;
  }
}

// The adapter a half selection reaches, and the PR0B value of each half.
Adapter* gSelecting = nullptr;
uint8_t gHalfGranules[2];
void SelectGranule(bool upper) {
  gSelecting->Out16(Port::kGcIndex, static_cast<uint16_t>(0x0A | gHalfGranules[upper] << 8));
}

const RunFamily kRunFamilies[] = {
    {"LatchedWriteRun", 2024, 400, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       static constexpr uint16_t kSteps[] = {1, 1, 128, 128, 3, 0, 0xFF80};
       const uint16_t step = kSteps[rng() % 7];
       const uint16_t offset = static_cast<uint16_t>(kNearHalves[rng() % 5] + rng() % 0x100);
       const uint16_t count = static_cast<uint16_t>(rng() % (step == 128 ? 600 : 700));
       const uint8_t value = RandomValue(rng);
       run.LatchedWriteRun(offset, count, step, value);
       for (uint32_t i = 0; i < count; ++i) {
         const uint16_t o = static_cast<uint16_t>(offset + i * step);
         (void)loop.WindowRead(o);
         loop.WindowWrite(o, value);
       }
       return Label(::testing::Message() << "trial " << trial << " offset " << offset << " count "
                                         << count << " step " << step);
     }},
    {"CopyRun", 77, 400, MostlyLatches,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       if (trial % 2 == 0) {
         run.Out16(Port::kSeqIndex, 0x0F02);
         loop.Out16(Port::kSeqIndex, 0x0F02);
       }
       const uint16_t from = static_cast<uint16_t>(rng());
       // Destinations just before, on and just after the source overlap it either way.
       uint16_t to = static_cast<uint16_t>(rng());
       if (trial % 4 == 1) to = static_cast<uint16_t>(from + rng() % 64);
       if (trial % 4 == 3) to = static_cast<uint16_t>(from - rng() % 64);
       const uint16_t count = static_cast<uint16_t>(rng() % 300);
       run.CopyRun(from, to, count);
       for (uint32_t i = 0; i < count; ++i)
         loop.WindowWrite(static_cast<uint16_t>(to + i),
                          loop.WindowRead(static_cast<uint16_t>(from + i)));
       return Label(::testing::Message()
                    << "trial " << trial << " from " << from << " to " << to << " count " << count);
     }},
    // Lines' and curves' pixels: offsets that walk as a line does (the same byte again, the next
    // byte, the next or previous row), or jump, across the halves and the end of memory.
    {"LatchedWriteList", 1989, 400, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       static constexpr int kSteps[] = {0, 0, 1, -1, 128, -128, 129, 127};
       std::vector<uint32_t> pixels;
       uint16_t o = static_cast<uint16_t>(kNearHalves[rng() % 5] + rng() % 0x100);
       const int count = static_cast<int>(rng() % 300);
       for (int k = 0; k < count; ++k) {
         o = rng() % 16 == 0 ? static_cast<uint16_t>(rng())
                             : static_cast<uint16_t>(o + kSteps[rng() % 8]);
         const uint8_t mask = static_cast<uint8_t>(rng() % 4 ? 0x80 >> (rng() % 8) : rng());
         // Bits above the mask are not part of the pixel.
         pixels.push_back(o | uint32_t{mask} << 16 | (rng() % 2 ? 0u : rng() & 0xFF000000u));
       }
       run.LatchedWriteList(pixels.data(), static_cast<uint16_t>(count));
       for (int k = 0; k < count; ++k) {
         (void)loop.WindowRead(static_cast<uint16_t>(pixels[k]));
         loop.WindowWrite(static_cast<uint16_t>(pixels[k]), static_cast<uint8_t>(pixels[k] >> 16));
       }
       return Label(::testing::Message() << "trial " << trial << " count " << count);
     }},
    // Lines' walks: Bresenham walks of every shape (x or y major, the minor step either way, the
    // error term and increments of a real line or any 16-bit words), with one-bit masks and any,
    // from near the halves' edges, so that walks leave a half, wrap past FFFFh and run past the
    // end of memory.
    {"LatchedLineRun", 1965, 600, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       run.ClearWrittenBlocks();
       loop.ClearWrittenBlocks();
       const bool alongX = rng() % 2, back = rng() % 2;
       const int major = static_cast<int>(1 + rng() % 1023);
       const int minor = static_cast<int>(rng() % (major + 1));
       int16_t error = static_cast<int16_t>(2 * minor - major);
       int16_t straight = static_cast<int16_t>(2 * minor);
       int16_t diagonal = static_cast<int16_t>(2 * minor - 2 * major);
       if (trial % 8 == 7) {
         error = static_cast<int16_t>(rng());
         straight = static_cast<int16_t>(rng());
         diagonal = static_cast<int16_t>(rng());
       }
       const uint16_t offset = static_cast<uint16_t>(kNearHalves[rng() % 5] + rng() % 0x100);
       const uint8_t mask = static_cast<uint8_t>(rng() % 4 ? 0x80 >> (rng() % 8) : rng());
       const uint16_t count = static_cast<uint16_t>(rng() % 8 == 0 ? rng() % 3 : rng() % 1100);
       run.LatchedLineRun(offset, mask, count, alongX, back, error, straight, diagonal);
       uint16_t o = offset;
       uint8_t m = mask;
       int16_t e = error;
       const auto right = [&] {
         const bool out = m & 0x01;
         m = static_cast<uint8_t>(m >> 1 | m << 7);
         if (out) ++o;
       };
       const auto left = [&] {
         const bool out = m & 0x80;
         m = static_cast<uint8_t>(m << 1 | m >> 7);
         if (out) --o;
       };
       for (uint32_t k = 0; k < count; ++k) {
         (void)loop.WindowRead(o);
         loop.WindowWrite(o, m);
         if (alongX) {
           right();
         } else {
           o = static_cast<uint16_t>(o + 128);
         }
         if (e > 0) {
           if (alongX) {
             o = static_cast<uint16_t>(back ? o - 128 : o + 128);
           } else if (back) {
             left();
           } else {
             right();
           }
           e = static_cast<int16_t>(e + diagonal);
         } else {
           e = static_cast<int16_t>(e + straight);
         }
       }
       return Label(::testing::Message()
                    << "trial " << trial << " offset " << offset << " count " << count << " alongX "
                    << alongX << " back " << back << " error " << error << " straight " << straight
                    << " diagonal " << diagonal);
     }},
    // Outlines of radius 0, 1, 2, small and large, some pushed apart into ovals, some of negative
    // radius or shift, centred near and across the window's halves and the end of memory, their
    // columns from left of byte 0 to past the row's end.
    {"LatchedOctantsRun", 1958, 500, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       static constexpr int16_t kRadii[] = {0, 1, 2, 3, 5, 40, 181, 255, 511};
       run.ClearWrittenBlocks();
       loop.ClearWrittenBlocks();
       const int16_t r = trial % 10 == 9 ? static_cast<int16_t>(static_cast<int>(rng() % 40) - 20)
                                         : kRadii[rng() % 9];
       const auto shift = [&] {
         const uint32_t k = rng() % 8;
         return static_cast<int16_t>(k < 5 ? 0 : k < 7 ? rng() % 40 : -static_cast<int>(rng() % 9));
       };
       const int16_t sx = shift(), sy = shift();
       const uint16_t row = static_cast<uint16_t>((kNearHalves[rng() % 5] + rng() % 0x800) &
                                                  ~(trial % 3 ? 127u : 0u));
       const auto x = static_cast<int16_t>(static_cast<int>(rng() % 1200) - 80);
       run.LatchedOctantsRun(row, x, r, sx, sy);
       OctantsLoop(loop, row, x, r, sx, sy, [](int) {});
       return Label(::testing::Message() << "trial " << trial << " row " << row << " x " << x
                                         << " r " << r << " shift " << sx << "," << sy);
     }},
    // The same outlines across a row where the half changes, the bank register written before
    // each write on the other side of it than the last: the port writes come in the same places
    // among the accesses (the traces must match), and each access goes through the bank base then
    // in force.
    {"LatchedOctantsAcrossRun", 1959, 400, AnyPath,
     [](std::mt19937& rng, int trial, const Setting& s, uint32_t planeBytes, Adapter& run,
        Adapter& loop) {
       static constexpr int16_t kRadii[] = {0, 1, 2, 3, 5, 40, 181, 383};
       for (Adapter* a : {&run, &loop}) {
         a->ClearWrittenBlocks();
         a->ClearTrace();
         a->EnableTrace(true);
       }
       gHalfGranules[0] = s.pr0b;
       gHalfGranules[1] = static_cast<uint8_t>(rng() % (planeBytes / 4096 + 8));
       const int16_t r = kRadii[rng() % 8];
       const int16_t sx = static_cast<int16_t>(rng() % 4 ? 0 : rng() % 30);
       const int16_t sy = static_cast<int16_t>(rng() % 4 ? 0 : rng() % 30);
       // Now and then just at or past the outline's top or bottom row.
       const int reach = r + sy;
       const int edges[] = {reach, reach + 1, -reach, 1 - reach};
       const auto upperFrom =
           static_cast<int16_t>(rng() % 2 ? edges[rng() % 4] : static_cast<int>(rng() % 900) - 450);
       const auto row = static_cast<uint16_t>((rng() % 512) * 128);
       const auto x = static_cast<int16_t>(static_cast<int>(rng() % 1200) - 80);
       gSelecting = &run;
       run.LatchedOctantsAcrossRun(row, x, r, sx, sy, upperFrom, SelectGranule);
       gSelecting = &loop;
       bool upper = r + sy >= upperFrom;
       OctantsLoop(loop, row, x, r, sx, sy, [&](int dy) {
         if ((dy >= upperFrom) == upper) return;
         upper = !upper;
         SelectGranule(upper);
       });
       return Label(::testing::Message()
                    << "trial " << trial << " row " << row << " x " << x << " r " << r << " shift "
                    << sx << "," << sy << " upper from " << upperFrom);
     },
     // the dual banks, PR0B mapping the lower 32 KB
     [](Setting& s) { s.pr1 = 0x08; }},
    // Boxes' rows: a masked first byte, middle bytes and a masked last byte per row, the rows 128
    // bytes apart (a box), one after another (the whole width), or any other step, across the
    // halves and the end of memory.
    {"LatchedRowsRun", 4096, 400, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       static constexpr uint16_t kBytes[] = {1, 2, 3, 17, 64, 127, 128};
       const uint16_t bytes =
           trial % 8 == 7 ? static_cast<uint16_t>(1 + rng() % 300) : kBytes[rng() % 7];
       const uint16_t rowStep = trial % 4 == 0   ? bytes
                                : trial % 4 == 3 ? static_cast<uint16_t>(rng() % 400)
                                                 : uint16_t{128};
       const uint16_t offset = static_cast<uint16_t>(kNearHalves[rng() % 5] + rng() % 0x100);
       const uint16_t rows = static_cast<uint16_t>(rng() % 300);
       const uint8_t middle = RandomValue(rng);
       // Edge bytes like the middle one half the time, so that whole rows make one run.
       const uint8_t first = rng() % 2 ? middle : RandomValue(rng);
       const uint8_t last = rng() % 2 ? middle : RandomValue(rng);
       run.LatchedRowsRun(offset, rows, rowStep, bytes, first, middle, last);
       for (uint32_t r = 0; r < rows; ++r) {
         for (uint32_t i = 0; i < bytes; ++i) {
           const uint16_t o = static_cast<uint16_t>(offset + r * rowStep + i);
           (void)loop.WindowRead(o);
           loop.WindowWrite(o, i == 0 ? first : i + 1 == bytes ? last : middle);
         }
       }
       return Label(::testing::Message() << "trial " << trial << " offset " << offset << " rows "
                                         << rows << " step " << rowStep << " bytes " << bytes);
     }},
    // Glyphs' rows: one byte a row at shift 0, two (the spill into the next byte) otherwise, rows
    // going up (FF80h), down or repeating, across the halves, the wrap past FFFFh and the end of
    // memory.
    {"LatchedBitRowsRun", 808, 400, AnyPath,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       static constexpr uint16_t kSteps[] = {0xFF80, 0xFF80, 128, 0, 1, 0x8000};
       const uint16_t rowStep = kSteps[rng() % 6];
       // FFFFh puts a row's spill byte on offset 0.
       const uint16_t offset = trial % 16 == 5
                                   ? uint16_t{0xFFFF}
                                   : static_cast<uint16_t>(kNearHalves[rng() % 5] + rng() % 0x100);
       const uint8_t shift = static_cast<uint8_t>(trial % 3 == 0 ? 0 : rng() % 8);
       std::vector<uint8_t> bits(rng() % 24);
       for (uint8_t& b : bits) b = RandomValue(rng);
       const auto rows = static_cast<uint16_t>(bits.size());
       run.LatchedBitRowsRun(offset, rows, rowStep, bits.data(), shift);
       for (uint32_t r = 0; r < rows; ++r) {
         const uint16_t o = static_cast<uint16_t>(offset + r * rowStep);
         (void)loop.WindowRead(o);
         loop.WindowWrite(o, static_cast<uint8_t>(bits[r] >> shift));
         if (shift == 0) continue;
         (void)loop.WindowRead(static_cast<uint16_t>(o + 1));
         loop.WindowWrite(static_cast<uint16_t>(o + 1),
                          static_cast<uint8_t>(bits[r] << (8 - shift)));
       }
       return Label(::testing::Message() << "trial " << trial << " offset " << offset << " rows "
                                         << rows << " step " << rowStep << " shift " << int{shift});
     }},
    {"CopyRowsRun", 512, 300, MostlyLatches,
     [](std::mt19937& rng, int trial, const Setting&, uint32_t, Adapter& run, Adapter& loop) {
       // The region's walk: screen rows 128 apart to packed store rows, and back. The last 100
       // trials are an arrow's save-under: 15 rows of one or two bytes, half of them with the
       // store at most a few bytes from the screen rows (so that the copies may overlap).
       const bool arrow = trial >= 200;
       const uint16_t count = static_cast<uint16_t>(arrow ? 1 + rng() % 2 : 1 + rng() % 128);
       const uint16_t screen = static_cast<uint16_t>(rng());
       const uint16_t store = static_cast<uint16_t>(
           arrow && trial % 4 >= 2 ? screen + static_cast<int>(rng() % 9) - 4 : rng());
       const bool toStore = trial % 2 == 0;
       const uint16_t from = toStore ? screen : store, to = toStore ? store : screen;
       const uint16_t fromStep = toStore ? 128 : count, toStep = toStore ? count : 128;
       const uint16_t rows = static_cast<uint16_t>(arrow ? 15 : rng() % 100);
       run.CopyRowsRun(from, fromStep, to, toStep, rows, count);
       for (uint32_t r = 0; r < rows; ++r)
         for (uint32_t i = 0; i < count; ++i)
           loop.WindowWrite(static_cast<uint16_t>(to + r * toStep + i),
                            loop.WindowRead(static_cast<uint16_t>(from + r * fromStep + i)));
       return Label(::testing::Message() << "trial " << trial << " from " << from << " to " << to
                                         << " rows " << rows << " count " << count);
     }},
};

// Each family under SSE2 and (where the processor has it) AVX2: memory, latches, counters,
// written-block marks and port traces end alike.
class AdapterRunIsItsLoop : public ::testing::TestWithParam<std::tuple<bool, size_t>> {
 protected:
  void SetUp() override {
    const bool avx2 = std::get<0>(GetParam());
    if (Adapter::UseAvx2(avx2) != avx2) GTEST_SKIP() << "no AVX2 here";
  }
  void TearDown() override { Adapter::UseAvx2(true); }
};

TEST_P(AdapterRunIsItsLoop, OnEveryBoardUnderEverySetting) {
  const RunFamily& family = kRunFamilies[std::get<1>(GetParam())];
  std::mt19937 rng(family.seed);
  for (const Board& board : kBoards) {
    const uint32_t planeBytes = board.planeBytes;
    Adapter run(planeBytes, board.banks), loop(planeBytes, board.banks);
    for (int trial = 0; trial < family.trials; ++trial) {
      Setting s = RandomSetting(rng, family.kind(trial), planeBytes);
      if (family.adjust != nullptr) family.adjust(s);
      StartAlike(run, loop, s, static_cast<uint32_t>(trial));
      SCOPED_TRACE(family.trial(rng, trial, s, planeBytes, run, loop));
      ExpectAlike(run, loop);
      ASSERT_EQ(run.Trace(), loop.Trace());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, AdapterRunIsItsLoop,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Range(size_t{0}, std::size(kRunFamilies))),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Avx2_" : "Sse2_") +
                                  kRunFamilies[std::get<1>(info.param)].name;
                         });

// The driver's span, worked by hand: OR of FFh into planes 0 and 2 of bytes 7FFEh..8001h, across
// the two halves of a dual-bank window, leaves the latches holding the last byte as it was.
TEST(AdapterRuns, SpanAcrossTheHalvesByHand) {
  Adapter a;
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x080B);  // dual bank
  a.Out16(Port::kGcIndex, 0x100A);  // PR0B = 10h: offsets below 8000h reach 10000h on
  a.Out16(Port::kGcIndex, 0x1003);  // OR
  a.Out16(Port::kSeqIndex, 0x0502);
  for (uint32_t addr : {0x17FFEu, 0x17FFFu, 0x8000u, 0x8001u}) a.SetCell(addr, 0x01020304);
  a.LatchedWriteRun(0x7FFE, 4, 1, 0xFF);
  for (uint32_t addr : {0x17FFEu, 0x17FFFu, 0x8000u, 0x8001u})
    EXPECT_EQ(a.Cell(addr), 0x01FF03FFu) << addr;
  EXPECT_EQ(a.Latches(), 0x01020304u);
  EXPECT_EQ(a.Counters().windowReads, 4u);
  EXPECT_EQ(a.Counters().windowWrites, 4u);
}

}  // namespace
}  // namespace wd::machine
