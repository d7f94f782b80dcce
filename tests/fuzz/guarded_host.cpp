#include "tests/fuzz/guarded_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/finding.h"
#include "tests/fuzz/pc_snapshot.h"
#include "tests/fuzz/slot_rules.h"

namespace wd::fuzz {

GuardedHost& GuardedHost::Instance() {
  // The instance is never deleted, so the exit handler registered here can still read its
  // counters.
  static GuardedHost* instance = [] {
    auto* g = new GuardedHost();
    if (Stats()) std::atexit([] { Instance().PrintStats(); });
    return g;
  }();
  return *instance;
}

void GuardedHost::PrintStats() const {
  std::fprintf(stderr, "%-18s %10s %12s %12s\n", "slot", "calls", "max work", "bound");
  for (int k = 0; k < host::kSlotCount; ++k) {
    const SlotStats& st = stats_[static_cast<size_t>(k)];
    std::fprintf(stderr, "%-18s %10llu %12llu %12u\n",
                 std::string(host::kEntryCatalog[k].name).c_str(),
                 static_cast<unsigned long long>(st.calls),
                 static_cast<unsigned long long>(st.maxWork), RuleFor(k).maxAdapterWork);
  }
}

namespace {

constexpr size_t kMaxSnapshots = 64;

}  // namespace

// What a start leaves: all of memory, the driver's variables with it, the adapter and the
// processor's registers.
struct GuardedHost::Snapshot {
  Start start;
  PcSnapshot pc;
  std::vector<std::string> log;
  uint64_t lastUse;
};

// Begin reuses a snapshot only when this holds. A field that changes what a start leaves must be
// compared here, or one start would get another's memory.
bool HostStart::operator==(const HostStart& o) const {
  return config.planeBytes == o.config.planeBytes && config.hasMode5D == o.config.hasMode5D &&
         config.secondBank == o.config.secondBank && config.memoryTop == o.config.memoryTop &&
         config.firstMcb == o.config.firstMcb && config.initialMode == o.config.initialMode &&
         magic == o.magic && open == o.open && maxScale == o.maxScale && fullWindow == o.fullWindow;
}

void GuardedHost::Reset(const machine::PcConfig& config, uint16_t magic) {
  host_.reset();
  m_ = nullptr;
  // Only these two fields select a machine. The rest of config, such as memoryTop, goes to
  // RestartServices, so starts that differ only there share one.
  for (const auto& m : machines_)
    if (m->planeBytes == config.planeBytes && m->secondBank == config.secondBank) m_ = m.get();
  if (m_ == nullptr) {
    auto m = std::make_unique<Machine>();
    m->planeBytes = config.planeBytes;
    m->secondBank = config.secondBank;
    m->pc = std::make_unique<machine::Pc>(config);
    m->pristine = std::make_unique<machine::Adapter>(config.planeBytes, m->pc->adapter.BankModel());
    m->guard = std::make_unique<Guard>();
    m_ = m.get();
    machines_.push_back(std::move(m));
  }
  machine::Pc& pc = *m_->pc;
  pc.adapter = *m_->pristine;
  // Clearing comes before RestartServices, which lays DOS's first control block in this memory;
  // the other order would wipe it.
  std::fill(pc.memory.Ram(), pc.memory.Ram() + machine::kMemoryBytes, uint8_t{0});
  RestartServices(pc, config);
  log_.clear();
  host_ = std::make_unique<host::Harness>(pc);
  host_->Handshake(magic);
  // Taken last, so that what the handshake wrote belongs to the baseline.
  m_->guard->Rebase(pc, *host_);
}

void GuardedHost::Begin(const Start& start) {
  if (!start.open && !start.fullWindow) {
    Reset(start.config, start.magic);
    return;
  }
  Snapshot* snap = nullptr;
  for (const auto& s : snapshots_)
    if (s->start == start) snap = s.get();
  if (snap != nullptr) {
    snap->lastUse = ++clock_;
    // The harness is made and the handshake run as at every start, for the harness's own
    // record of the driver; then memory and state are those the start left.
    host_.reset();
    // This finds a machine every time: a snapshot is stored only after Reset has made its machine,
    // and machines are never removed.
    for (const auto& m : machines_)
      if (m->planeBytes == start.config.planeBytes && m->secondBank == start.config.secondBank)
        m_ = m.get();
    machine::Pc& pc = *m_->pc;
    RestartServices(pc, start.config);
    host_ = std::make_unique<host::Harness>(pc);
    host_->Handshake(start.magic);
    // Restoring follows the handshake because it overwrites what the handshake left in memory; the
    // guard's baseline must then follow the restore.
    snap->pc.Restore(pc);
    log_ = snap->log;
    m_->guard->Rebase(pc, *host_);
    return;
  }
  Reset(start.config, start.magic);
  // These go through Call, so they enter the log and the statistics. A start restored from its
  // snapshot adds nothing to the statistics.
  for (const CallContext& call : StartCalls(start, host_->HostSeg())) Call(call);
  // With 64 snapshots held, a 65th start evicts the one with the smallest lastUse.
  if (snapshots_.size() >= kMaxSnapshots) {
    auto oldest =
        std::min_element(snapshots_.begin(), snapshots_.end(),
                         [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    snapshots_.erase(oldest);
  }
  machine::Pc& pc = *m_->pc;
  snapshots_.push_back(std::make_unique<Snapshot>(Snapshot{start, PcSnapshot(pc), log_, ++clock_}));
}

bool GuardedHost::HostForbids(uint16_t words, uint32_t linear) const {
  return fuzz::HostForbids(*host_, words, linear);
}

void GuardedHost::Fail(const std::string& what) const { ReportFinding(what, log_); }

host::CallResult GuardedHost::Call(const CallContext& call) {
  const std::span<const uint16_t> words(call.words);
  // Logged before it runs, so a finding's log ends with the call that caused it.
  log_.push_back(DescribeCall(call.slot, words));
  if (Verbose()) std::fprintf(stderr, "call %s\n", log_.back().c_str());
  guard().BeforeCall(call);
  host::CallResult r{};
  try {
    r = host_->Call(call.slot, words);
  } catch (const host::HostError& e) {
    Fail(std::string("broke the calling convention: ") + e.what());
  } catch (const std::exception& e) {
    Fail(std::string("threw: ") + e.what());
  }
  // An empty verdict means the rule was kept. Fail does not return, so the statistics count only
  // calls that passed.
  const std::string v = guard().AfterCall();
  if (!v.empty()) Fail(v + "\n  state before the call: " + guard().StateBefore());
  if (Stats()) {
    SlotStats& st = stats_[static_cast<size_t>(call.slot)];
    ++st.calls;
    if (guard().LastCallWork() > st.maxWork) st.maxWork = guard().LastCallWork();
  }
  return r;
}

}  // namespace wd::fuzz
