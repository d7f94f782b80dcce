#include "tests/fuzz/entry_decoder.h"

#include <array>
#include <span>
#include <vector>

#include "driver/entry_table.h"
#include "driver/interface_record.h"
#include "host/driver_block.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/driver_view.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/guarded_host.h"

namespace wd::fuzz {
namespace {

using host::ArgKind;

// The harness's own blocks end at this control block.
constexpr uint16_t kFirstFreeMcb = host::Harness::kFirstFreeMcb;
// Free paragraphs above the harness's blocks in the small-memory variants: none, a little, just
// too little and just enough for the CaptureBuffer (400h, its control block and the spacer's),
// for it and a 257-paragraph table (allocated first, at the high end), for it and the largest
// table, and some more.
constexpr uint16_t kFreeParagraphs[16] = {0,      1,      0x100,  0x401, 0x402,  0x403,
                                          0x502,  0x503,  0x504,  0x505, 0x1402, 0x1403,
                                          0x1404, 0x2000, 0x3FFF, 0x7E00};
static_assert(kFirstFreeMcb + 1 + 0x7E00 <= 0xA000, "the last variant must end below the window");
constexpr uint16_t kMagics[4] = {kHostMagicQuiet, kHostMagicAnnounced, 0x0000, kHostMagicQuiet};
constexpr uint32_t kPlaneSizes[4] = {0x18000, 0x180E6, 0x18150, 0x40000};
constexpr uint16_t kPadSizes[4] = {0, 200, 1500, 6000};
// maxScale of the first OpenGraphics: no table, tables of each kind of size, the largest table
// by its three spellings. Other values come through later OpenGraphics and AllocBuffers calls.
constexpr uint16_t kStartScales[16] = {1,  2,  3, 4,   8,    16,     31, 32,
                                       63, 64, 0, 100, 1000, 0xFFFF, 1,  2};

using Start = HostStart;

// One of the driver's blocks, for pointers into it: the CaptureBuffer, else the ScaleTable.
uint16_t DriverBlock(EntryHost& g) {
  const DriverFields f = ReadDriverFields(g.host());
  return f.display.CaptureBufferSeg ? f.display.CaptureBufferSeg : f.draw.ScaleTableSeg;
}

Start DecodeStart(FuzzInput& in) {
  const uint8_t b = in.Byte();
  Start s{};
  if ((b & 3) == 1 || (b & 3) == 2)
    s.config.memoryTop = static_cast<uint16_t>(kFirstFreeMcb + 1 + kFreeParagraphs[in.Byte() & 15]);
  switch ((b >> 2) & 3) {
    case 1:
      s.config.secondBank = false;  // DOSBox's Paradise adapter: one bank for the whole window
      break;
    case 2:
      s.config.hasMode5D = false;
      break;
    case 3:
      s.config.planeBytes = kPlaneSizes[in.Byte() & 3];
      break;
    default:
      break;
  }
  s.magic = kMagics[(b >> 4) & 3];
  s.open = !(b & 0x40);
  s.fullWindow = !(b & 0x80);
  if (s.open) s.maxScale = kStartScales[in.Byte() & 15];
  return s;
}

class EntryRun {
 public:
  EntryRun(FuzzInput& in, const Start& start, EntryHost& g) : in_(in), g_(g) { g_.Begin(start); }

  void Run() {
    for (int n = 0; n < kMaxCallsPerInput && !in_.Empty(); ++n) RandomCall();
  }

 private:
  void RandomCall() {
    const int slot = in_.Byte() % host::kSlotCount;
    const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(slot)];
    CallContext call(slot);
    words_ = info.Words();
    std::vector<uint16_t>& words = call.words;
    place_ = EntryHost::kPlaceBegin;
    wrap_ = EntryHost::kWrapZoneBegin;
    for (uint8_t i = 0; i < info.argCount; ++i) {
      const ArgKind kind = info.args[i];
      switch (kind) {
        case ArgKind::Word:
        case ArgKind::Int:
          words.push_back(in_.ArgWord());
          break;
        case ArgKind::OutWord:
          OutArg(words, 2);
          break;
        case ArgKind::OutByte:
          OutArg(words, 1);
          break;
        case ArgKind::OutCaptureInfo:
          OutArg(words, 6);
          break;
        default:
          InArg(kind, words);
          break;
      }
    }
    if (g_.ChecksPointers()) RefuseAsTheCheckDoes(slot, words);
    g_.Call(call);
  }

  // The raw pointers that the script check refuses, each replaced by a pointer to host memory.
  void RefuseAsTheCheckDoes(int slot, std::vector<uint16_t>& words) {
    const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(slot)];
    std::array<uint16_t, 8> args{};
    std::array<size_t, 8> at{};
    for (size_t i = 0, w = 0; i < info.argCount; ++i) {
      at[i] = w;
      args[i] = words[w];
      w += host::IsFarPointer(info.args[i]) ? 2 : 1;
    }
    for (uint8_t i = 0; i < info.argCount; ++i) {
      if (!host::IsFarPointer(info.args[i])) continue;
      const host::FarAddr p{words[at[i]], words[at[i] + 1]};
      const host::PointerReach reach =
          host::ReachOf(slot, i, std::span(args.data(), info.argCount));
      if (host::DriverBlockRefusal(p, reach, info.args[i], "").empty()) continue;
      words[at[i]] = g_.host().HostSeg();
      words[at[i] + 1] = place_;
    }
  }

  static void Push(std::vector<uint16_t>& words, uint16_t seg, uint16_t off) {
    words.push_back(seg);
    words.push_back(off);
  }

  // Zeroed host memory for an out-argument.
  void FreshOut(std::vector<uint16_t>& words, uint16_t bytes, bool odd = false) {
    if (odd) ++place_;
    const uint16_t off = place_;
    for (uint16_t i = 0; i < bytes; ++i)
      g_.HostWrite(g_.HostLinear(static_cast<uint16_t>(off + i)), 0);
    place_ = static_cast<uint16_t>(place_ + bytes + 1);
    Push(words, g_.host().HostSeg(), off);
  }

  void OutArg(std::vector<uint16_t>& words, uint16_t bytes) {
    const uint8_t kind = in_.Byte() & 7;
    uint16_t seg = 0, off = 0;
    switch (kind) {
      case 4:
        seg = in_.Word();
        off = in_.Word();
        break;
      case 5:
        seg = DriverBlock(g_);
        off = static_cast<uint16_t>(in_.Word() & 0x3FFF);
        break;
      case 6:
        off = in_.Byte();
        break;
      case 7:
        seg = machine::kWindowSegment;
        off = in_.Word();
        break;
      default:
        FreshOut(words, bytes, kind == 1);
        return;
    }
    if (kind == 5 && seg == 0) {
      FreshOut(words, bytes);
      return;
    }
    for (uint16_t i = 0; i < bytes; ++i) {
      if (g_.HostForbids(words_, machine::Linear(seg, static_cast<uint16_t>(off + i)))) {
        FreshOut(words, bytes);
        return;
      }
    }
    Push(words, seg, off);
  }

  // Bytes from the input, a run of a fill byte, and a terminator for C strings.
  std::vector<uint8_t> Data(bool terminate) {
    const uint8_t h = in_.Byte();
    std::vector<uint8_t> d;
    for (int i = 0; i < (h & 0x3F); ++i) d.push_back(in_.Byte());
    const uint16_t pad = kPadSizes[h >> 6];
    if (pad) d.insert(d.end(), pad, in_.Byte());
    if (terminate) d.push_back(0);
    return d;
  }

  void InArg(ArgKind kind, std::vector<uint16_t>& words) {
    const uint8_t how = in_.Byte() & 7;
    switch (how) {
      case 4: {
        const uint16_t seg = in_.Word();
        const uint16_t off = in_.Word();
        if (g_.ReadsMayDiffer(seg))
          Push(words, g_.host().HostSeg(), place_);
        else
          Push(words, seg, off);
        return;
      }
      case 5: {
        const uint16_t seg = DriverBlock(g_);
        Push(words, seg, static_cast<uint16_t>(in_.Word() & 0x3FFF));
        return;
      }
      case 6:
        Push(words, 0, in_.Byte());
        return;
      case 7: {
        const uint16_t off = in_.Word();
        Push(words, machine::kWindowSegment, off);
        return;
      }
      default:
        break;
    }
    const std::vector<uint8_t> d = Data(kind == ArgKind::CString && how != 3);
    if (how == 2) {
      // At the end of the wrap zone, so that reads run past offset FFFFh into offset 0.
      const uint16_t room = EntryHost::kWrapZoneEnd - wrap_;
      const uint16_t n = static_cast<uint16_t>(d.size() < room ? d.size() : room);
      const uint16_t at = static_cast<uint16_t>(EntryHost::kWrapZoneEnd - n);
      for (uint16_t i = 0; i < n; ++i)
        g_.HostWrite(g_.HostLinear(static_cast<uint16_t>(at + i)), d[i]);
      wrap_ = EntryHost::kWrapZoneEnd;
      Push(words, g_.WrapSegment(), static_cast<uint16_t>(at + 0x1000));
      return;
    }
    if (how == 1) ++place_;
    const uint16_t room = static_cast<uint16_t>(EntryHost::kPlaceEnd - place_);
    const uint16_t n = static_cast<uint16_t>(d.size() < room ? d.size() : room);
    const uint16_t at = place_;
    for (uint16_t i = 0; i < n; ++i)
      g_.HostWrite(g_.HostLinear(static_cast<uint16_t>(at + i)), d[i]);
    place_ = static_cast<uint16_t>(place_ + n);
    Push(words, g_.host().HostSeg(), at);
  }

  FuzzInput& in_;
  EntryHost& g_;
  uint16_t place_ = EntryHost::kPlaceBegin;
  uint16_t wrap_ = EntryHost::kWrapZoneBegin;
  uint16_t words_ = 0;  // the current call's word count
};

}  // namespace

void RunEntryInput(const uint8_t* data, size_t size) {
  RunEntryInput(GuardedHost::Instance(), data, size);
}

void RunEntryInput(EntryHost& host, const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Start start = DecodeStart(in);
  EntryRun run(in, start, host);
  run.Run();
}

}  // namespace wd::fuzz
