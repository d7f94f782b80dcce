#include "tests/fuzz/guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/variables.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/slot_rules.h"

namespace wd::fuzz {
namespace {

constexpr uint32_t kBdaBegin = 0x400;
constexpr uint32_t kBdaEnd = 0x500;
constexpr uint16_t kCaptureParagraphs = 0x400;
constexpr uint8_t kGraphicsModeNumber = 0x5D;

std::string Hex(uint32_t v, int digits = 4) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

uint32_t Paragraphs(uint16_t seg) { return uint32_t{seg} << 4; }

void AddBlock(std::vector<LinearRange>& r, uint16_t seg, uint32_t paragraphs) {
  if (seg != 0) r.push_back({Paragraphs(seg), Paragraphs(seg) + paragraphs * 16});
}

// First byte in [begin, end) where a and b differ, or end.
template <class T>
uint32_t FirstDifference(const T* a, const T* b, uint32_t begin, uint32_t end) {
  if (begin >= end) return end;
  if (std::memcmp(a + begin, b + begin, (end - begin) * sizeof(T)) == 0) return end;
  for (uint32_t i = begin; i < end; ++i)
    if (a[i] != b[i]) return i;
  return end;
}

}  // namespace

void AddWritable(CallContext& call, uint16_t seg, uint16_t off, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t a = machine::Linear(seg, static_cast<uint16_t>(off + i));
    call.writable.push_back({a, a + 1});
    if ((a & 0xF0000) == machine::kWindowLinear) call.outArgInWindow = true;
  }
}

Guard::DriverBlocks Guard::CurrentBlocks() const {
  const DriverVariables& v = host_->State();
  return {v.display.CaptureBufferSeg, v.display.CaptureBufferUpperSeg, v.draw.ScaleTableSeg,
          v.draw.ScaleTableParagraphs};
}

void Guard::Rebase(machine::Pc& pc, const host::Harness& host) {
  pc_ = &pc;
  host_ = &host;
  const uint8_t* ram = pc_->memory.Ram();
  ram_.assign(ram, ram + machine::kMemoryBytes);
  display_ = pc_->adapter.Memory();
  visibleStale_ = false;
  pc_->memory.ClearWrittenPages();
}

void Guard::HostWrite(uint32_t linear, uint8_t value) {
  linear &= machine::kMemoryBytes - 1;
  pc_->memory.Ram()[linear] = value;
  ram_[linear] = value;
}

void Guard::AdoptHostWrites() {
  const auto& written = pc_->memory.WrittenPages();
  constexpr uint32_t kPage = machine::AddressSpace::kPageBytes;
  for (uint32_t p = 0; p < written.size(); ++p)
    if (written[p]) std::memcpy(ram_.data() + p * kPage, pc_->memory.Ram() + p * kPage, kPage);
  pc_->memory.ClearWrittenPages();
}

void Guard::BeforeCall(const CallContext& call) {
  const SlotRule& rule = RuleFor(call.slot);
  counters_ = pc_->adapter.Counters();
  dosCalls_ = pc_->dos.Calls().size();
  biosCalls_ = pc_->bios.Calls().size();
  blocks_ = CurrentBlocks();
  if (rule.permissions & kMayCallDos) chain_ = pc_->dos.Chain();
  // Only an entry that writes off the screen but must not draw needs the visible baseline.
  if (visibleStale_ && !(rule.permissions & kMayDraw)) {
    const std::vector<uint32_t>& mem = pc_->adapter.Memory();
    const uint32_t n = std::min<uint32_t>(kVisibleBytes, static_cast<uint32_t>(mem.size()));
    std::copy(mem.begin(), mem.begin() + n, display_.begin());
    visibleStale_ = false;
  }
}

std::vector<LinearRange> Guard::AllowedHostRanges(const CallContext& call) const {
  const uint16_t permissions = RuleFor(call.slot).permissions;
  std::vector<LinearRange> r = call.writable;
  // The call's frame on the host's stack, which the harness pushes: the words and the far
  // return address. No entry stores below it.
  const uint32_t hostBase = Paragraphs(host_->HostSeg());
  const uint32_t frameBytes =
      2u * (host::kEntryCatalog[static_cast<size_t>(call.slot)].Words() + 2u);
  r.push_back(
      {hostBase + host::Harness::kStackTop - frameBytes, hostBase + host::Harness::kStackTop});
  // The driver's own variables and stack.
  for (const host::LinearRange& own : {host_->VariablesRange(), host_->PrivateStackRange()})
    r.push_back({own.begin, own.end});
  const DriverBlocks now = CurrentBlocks();
  if (permissions & kMayWriteCapture) AddBlock(r, blocks_.captureSeg, kCaptureParagraphs);
  if (permissions & kMayWriteScaleTable) {
    AddBlock(r, blocks_.tableSeg, blocks_.tableParagraphs);
    AddBlock(r, now.tableSeg, now.tableParagraphs);
  }
  if (permissions & kMayCallDos) {
    // Allocating and freeing rewrites control blocks and may leave stale ones in free memory;
    // the chain check below tells whether the result is sound.
    auto addChain = [&r](const std::vector<machine::McbInfo>& chain) {
      for (const machine::McbInfo& b : chain) {
        r.push_back({Paragraphs(b.mcb), Paragraphs(b.mcb) + 16});
        if (b.owner == 0) AddBlock(r, static_cast<uint16_t>(b.mcb + 1), b.size);
      }
    };
    addChain(chain_);
    addChain(pc_->dos.Chain());
    AddBlock(r, blocks_.captureSeg, kCaptureParagraphs);
    AddBlock(r, now.captureSeg, kCaptureParagraphs);
    AddBlock(r, blocks_.tableSeg, blocks_.tableParagraphs);
    AddBlock(r, now.tableSeg, now.tableParagraphs);
  }
  if (permissions & kMayCallBios) r.push_back({kBdaBegin, kBdaEnd});
  if (permissions & kMayWriteCStringBuffer) {
    const host::LinearRange buffer = host_->CStringBufferRange();
    r.push_back({buffer.begin, buffer.end});
  }
  for (LinearRange& x : r) x.end = std::min(x.end, machine::kMemoryBytes);
  std::sort(r.begin(), r.end(),
            [](const LinearRange& a, const LinearRange& b) { return a.begin < b.begin; });
  return r;
}

std::string Guard::Describe(uint32_t linear) const {
  const uint32_t host = Paragraphs(host_->HostSeg());
  std::string where;
  if (linear >= host && linear < host + 0x10000) {
    where = "host block offset " + Hex(linear - host);
  } else if (linear >= Paragraphs(host_->CodeSeg()) &&
             linear < Paragraphs(host_->CodeSeg()) + host::Harness::kImageBlockParagraphs * 16u) {
    where = "driver image offset " + Hex(linear - Paragraphs(host_->CodeSeg()));
  } else if (blocks_.captureSeg && linear >= Paragraphs(blocks_.captureSeg) &&
             linear < Paragraphs(blocks_.captureSeg) + 0x4000) {
    where = "CaptureBuffer offset " + Hex(linear - Paragraphs(blocks_.captureSeg));
  } else if (blocks_.tableSeg && linear >= Paragraphs(blocks_.tableSeg) &&
             linear < Paragraphs(blocks_.tableSeg) + blocks_.tableParagraphs * 16u) {
    where = "ScaleTable offset " + Hex(linear - Paragraphs(blocks_.tableSeg));
  } else {
    for (const machine::McbInfo& b : pc_->dos.Chain()) {
      if (linear >= Paragraphs(b.mcb) && linear < Paragraphs(b.mcb) + 16)
        where = "MCB " + Hex(b.mcb);
      if (linear >= Paragraphs(b.mcb) + 16 && linear < Paragraphs(b.mcb) + 16 + b.size * 16u)
        where = (b.owner ? "block owned by " + Hex(b.owner) : std::string("free memory")) + " at " +
                Hex(b.mcb + 1);
    }
    if (where.empty())
      where = linear < 0x500 ? "interrupt table or BIOS data" : "memory outside DOS";
  }
  return where;
}

std::string Guard::CheckHostMemory(bool servicesCalled, const std::vector<LinearRange>& allowed) {
  uint8_t* ram = pc_->memory.Ram();
  // What to compare: everything after a DOS or BIOS call, which write memory directly;
  // otherwise the pages written through the address space, which every driver write goes to.
  std::vector<LinearRange> spans;
  if (servicesCalled) {
    spans.push_back({0, machine::kMemoryBytes});
  } else {
    const auto& written = pc_->memory.WrittenPages();
    constexpr uint32_t kPage = machine::AddressSpace::kPageBytes;
    for (uint32_t p = 0; p < written.size(); ++p) {
      if (!written[p]) continue;
      if (!spans.empty() && spans.back().end == p * kPage)
        spans.back().end += kPage;
      else
        spans.push_back({p * kPage, (p + 1) * kPage});
    }
  }
  for (const LinearRange& span : spans) {
    uint32_t at = span.begin;
    for (const LinearRange& r : allowed) {
      if (r.end <= at) continue;
      if (r.begin >= span.end) break;
      const uint32_t d = FirstDifference(ram, ram_.data(), at, std::min(r.begin, span.end));
      if (d < std::min(r.begin, span.end)) {
        at = d;
        break;
      }
      at = std::max(at, r.end);
    }
    const uint32_t d = FirstDifference(ram, ram_.data(), std::min(at, span.end), span.end);
    if (d < span.end)
      return "host memory " + Hex(d, 5) + " (" + Describe(d) + ") changed from " + Hex(ram_[d], 2) +
             " to " + Hex(ram[d], 2);
  }
  // Outside the allowed places the compared spans equal the baseline, so they can be taken whole.
  for (const LinearRange& span : spans)
    std::memcpy(ram_.data() + span.begin, ram + span.begin, span.end - span.begin);
  pc_->memory.ClearWrittenPages();
  return {};
}

std::string Guard::CheckDisplayMemory(const CallContext& call, uint64_t windowWrites) {
  const uint16_t permissions = RuleFor(call.slot).permissions;
  const std::vector<uint32_t>& mem = pc_->adapter.Memory();
  const uint32_t size = static_cast<uint32_t>(mem.size());
  if (windowWrites == 0) return {};
  if (call.outArgInWindow) {
    // The host pointed an out-argument at the window; where that lands is the host's affair.
    display_ = mem;
    visibleStale_ = false;
    return {};
  }
  if (!(permissions & (kMayDraw | kMayUseCursorArea | kMayUseRegionStore)))
    return std::to_string(windowWrites) +
           " writes to display memory from an entry that draws nothing";
  auto check = [&](uint32_t begin, uint32_t end) -> std::string {
    end = std::min(end, size);
    const uint32_t d = FirstDifference(mem.data(), display_.data(), begin, end);
    if (d >= end) return {};
    return "display memory " + Hex(d, 5) +
           (d < kVisibleBytes ? " (visible row " : " (off-screen row ") + std::to_string(d / 128) +
           ") changed from " + Hex(display_[d], 8) + " to " + Hex(mem[d], 8);
  };
  std::string v;
  if (!(permissions & kMayDraw) && (v = check(0, kVisibleBytes)).size()) return v;
  const uint32_t cursorEnd = (permissions & kMayUseCursorArea) ? kCursorAreaBegin : kCursorAreaEnd;
  const uint32_t regionBegin =
      (permissions & kMayUseRegionStore) ? kRegionStoreBegin : kRegionStoreEnd;
  if ((v = check(kVisibleBytes, cursorEnd)).size()) return v;
  if ((v = check(kCursorAreaEnd, regionBegin)).size()) return v;
  if ((v = check(kRegionStoreEnd, size)).size()) return v;
  auto adopt = [&](uint32_t begin, uint32_t end) {
    end = std::min(end, size);
    if (begin < end) std::copy(mem.begin() + begin, mem.begin() + end, display_.begin() + begin);
  };
  if (permissions & kMayUseCursorArea) adopt(kCursorAreaBegin, kCursorAreaEnd);
  if (permissions & kMayUseRegionStore) adopt(kRegionStoreBegin, kRegionStoreEnd);
  if (permissions & kMayDraw) visibleStale_ = true;
  return {};
}

std::string Guard::CheckChain() {
  if (!pc_->dos.ChainIntact()) return "the MCB chain is damaged";
  const DriverBlocks now = CurrentBlocks();
  auto isDriver = [](const machine::McbInfo& b, const DriverBlocks& d) {
    const uint16_t seg = static_cast<uint16_t>(b.mcb + 1);
    return (d.captureSeg != 0 && seg == d.captureSeg) || (d.tableSeg != 0 && seg == d.tableSeg);
  };
  auto others = [&](const std::vector<machine::McbInfo>& chain, const DriverBlocks& d) {
    std::vector<machine::McbInfo> r;
    for (const machine::McbInfo& b : chain)
      if (b.owner != 0 && !isDriver(b, d)) r.push_back(b);
    return r;
  };
  const std::vector<machine::McbInfo> after = pc_->dos.Chain();
  const std::vector<machine::McbInfo> kept = others(after, now);
  const std::vector<machine::McbInfo> before = others(chain_, blocks_);
  if (kept != before) {
    std::string v = "blocks other than the driver's changed:";
    for (const auto& b : before) v += " was " + Hex(b.mcb) + "/" + Hex(b.size);
    for (const auto& b : kept) v += " now " + Hex(b.mcb) + "/" + Hex(b.size);
    return v;
  }
  auto held = [&](uint16_t seg, uint16_t paragraphs) {
    for (const machine::McbInfo& b : after)
      if (b.mcb + 1 == seg) return b.owner != 0 && b.size == paragraphs;
    return false;
  };
  if (now.captureSeg != 0 && !held(now.captureSeg, kCaptureParagraphs))
    return "the CaptureBuffer at " + Hex(now.captureSeg) +
           " is not a held block of 400h paragraphs";
  if (now.tableSeg != 0 && !held(now.tableSeg, now.tableParagraphs))
    return "the ScaleTable at " + Hex(now.tableSeg) + " is not a held block of its size";
  return {};
}

std::string Guard::CheckAdapterAtRest() const {
  const machine::Adapter& a = pc_->adapter;
  const DisplayState& display = host_->State().display;
  // Only in the driver's own mode, with the chip unlocked, are the bank registers the driver's.
  if (host_->State().draw.GraphicsOpen == 0 || pc_->bios.Mode() != kGraphicsModeNumber ||
      !a.Unlocked())
    return {};
  if ((a.GcRegister(machine::Gc::kGraphicsMode) & machine::kGraphicsModeWriteMask) != 0)
    return "left the adapter in write mode " +
           std::to_string(a.GcRegister(machine::Gc::kGraphicsMode) &
                          machine::kGraphicsModeWriteMask);
  if (a.GcRegister(machine::Gc::kPR0A) != 0)
    return "left PR0A at " + Hex(a.GcRegister(machine::Gc::kPR0A), 2);
  const uint8_t pr0b = a.GcRegister(machine::Gc::kPR0B);
  if (display.BankState == kBankLower && pr0b != 0) return "BankState 0 with PR0B " + Hex(pr0b, 2);
  if (display.BankState == kBankUpper && pr0b != 0x10)
    return "BankState 1 with PR0B " + Hex(pr0b, 2);
  if (display.BankState > kBankUnset) return "BankState " + std::to_string(display.BankState);
  return {};
}

std::string Guard::AfterCall(const CallContext& call) {
  const SlotRule& rule = RuleFor(call.slot);
  const machine::AdapterCounters& c = pc_->adapter.Counters();
  lastWork_ = (c.windowReads - counters_.windowReads) + (c.windowWrites - counters_.windowWrites) +
              (c.portWrites - counters_.portWrites);
  if (lastWork_ > rule.maxAdapterWork)
    return "ran " + std::to_string(lastWork_) +
           " window accesses and port writes, more than the bound of " +
           std::to_string(rule.maxAdapterWork);
  if (!(rule.permissions & kMayCallDos) && pc_->dos.Calls().size() != dosCalls_)
    return "called DOS";
  if (!(rule.permissions & kMayCallBios) && pc_->bios.Calls().size() != biosCalls_)
    return "called the video BIOS";
  const DriverBlocks now = CurrentBlocks();
  if (now.captureSeg != now.captureUpperSeg) return "CaptureBuffer and CaptureBufferUpper differ";
  if (!(rule.permissions & kMayCallDos) &&
      (now.captureSeg != blocks_.captureSeg || now.tableSeg != blocks_.tableSeg ||
       now.tableParagraphs != blocks_.tableParagraphs))
    return "changed its blocks without DOS";
  std::string v;
  if ((rule.permissions & kMayCallDos) && (v = CheckChain()).size()) return v;
  const bool servicesCalled =
      pc_->dos.Calls().size() != dosCalls_ || pc_->bios.Calls().size() != biosCalls_;
  if ((v = CheckHostMemory(servicesCalled, AllowedHostRanges(call))).size()) return v;
  if ((v = CheckDisplayMemory(call, c.windowWrites - counters_.windowWrites)).size()) return v;
  return CheckAdapterAtRest();
}

bool HostRelies(const machine::Pc& pc, const host::Harness& host, uint32_t linear) {
  const uint32_t hostBase = Paragraphs(host.HostSeg());
  if (linear >= hostBase + Guard::kStackZoneBegin && linear < hostBase + 0x10000) return true;
  const uint32_t image = Paragraphs(host.CodeSeg());
  if (linear >= image && linear < image + host::Harness::kImageBlockParagraphs * 16u) return true;
  for (const machine::McbInfo& b : pc.dos.Chain()) {
    const uint32_t mcb = Paragraphs(b.mcb);
    if (linear >= mcb && linear < mcb + 16) return true;
    // Free memory is no host's: a block allocated during the call puts its control block there.
    if (b.owner == 0 && linear >= mcb + 16 && linear < mcb + 16 + b.size * 16u) return true;
  }
  return false;
}

}  // namespace wd::fuzz
