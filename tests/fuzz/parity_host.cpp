#include "tests/fuzz/parity_host.h"

#include <algorithm>
#include <cstring>

#include "host/cpu_runner.h"
#include "host/host_error.h"
#include "tests/fuzz/finding.h"
#include "tests/fuzz/guard.h"
#include "tests/fuzz/pc_snapshot.h"
#include "tests/fuzz/slot_rules.h"
#include "tests/support/parity.h"

namespace wd::fuzz {
namespace {

constexpr size_t kMaxSnapshots = 32;
// Guest instructions the image may spend on each window access and port write its slot's rule
// allows, besides the processor's default budget for computing: its densest drawing takes
// about 12. A call that needs more loops where it must not, as the rule's bound says for the
// adapter.
constexpr uint64_t kInstructionsPerAccess = 16;

// A harness's way of running the image on a processor that outlives it: each input gets a
// fresh harness, and the processor keeps the code it has translated.
class SharedRunner final : public host::DriverRunner {
 public:
  explicit SharedRunner(host::CpuRunner& runner) : runner_(runner) {}
  void FarCall(machine::Pc& pc, uint16_t seg, uint16_t off, uint16_t retSeg,
               uint16_t retOff) override {
    runner_.FarCall(pc, seg, off, retSeg, retOff);
  }
  void RunProgram(machine::Pc& pc, uint16_t seg, uint16_t off) override {
    runner_.RunProgram(pc, seg, off);
  }

 private:
  host::CpuRunner& runner_;
};

bool SameResult(host::ResultKind kind, const host::CallResult& a, const host::CallResult& b) {
  switch (kind) {
    case host::ResultKind::None:
      return true;
    case host::ResultKind::Byte:
      return (a.ax & 0xFF) == (b.ax & 0xFF);
    case host::ResultKind::Word:
      return a.ax == b.ax;
    default:
      return a.ax == b.ax && a.dx == b.dx;
  }
}

}  // namespace

// The two PCs of one display memory size and bank mapping, the image's processor and the guard
// that watches it.
struct ParityHost::Machine {
  explicit Machine(const machine::PcConfig& config)
      : planeBytes(config.planeBytes),
        secondBank(config.secondBank),
        native(config),
        image(config),
        pristine(config.planeBytes, native.adapter.BankModel()),
        cpu(image, /*trackWrites=*/false) {}
  uint32_t planeBytes;
  bool secondBank;
  machine::Pc native, image;
  machine::Adapter pristine;  // at power-on
  host::CpuRunner cpu;
  Guard guard;
};

// Both PCs as a start leaves them.
struct ParityHost::Snapshot {
  HostStart start;
  PcSnapshot native, image;
  uint64_t lastUse;
};

ParityHost::ParityHost(OnDifference onDifference, bool guardImage)
    : onDifference_(onDifference), guardImage_(guardImage), exe_(host::ReadImage()) {}

ParityHost::~ParityHost() = default;

machine::Pc& ParityHost::NativePc() { return m_->native; }
machine::Pc& ParityHost::ImagePc() { return m_->image; }
uint64_t ParityHost::ImageInstructions() const {
  uint64_t n = 0;
  for (const auto& m : machines_) n += m->cpu.cpu().Instructions();
  return n;
}

void ParityHost::Fail(const std::string& what) {
  if (!failure_.empty()) return;
  if (onDifference_ == OnDifference::kReport) ReportFinding(what, log_);
  failure_ = what + "\n after the calls:";
  for (const std::string& call : log_) failure_ += "\n  " + call;
}

void ParityHost::Compare() {
  if (!failure_.empty()) return;
  if (std::string d = test::FirstDifference(m_->native, m_->image, test::DriverAllowance(*native_));
      !d.empty())
    Fail(d);
  // The port writes are compared; those of later calls are compared afresh.
  m_->native.adapter.ClearTrace();
  m_->image.adapter.ClearTrace();
}

void ParityHost::Reset(const machine::PcConfig& config, uint16_t magic) {
  native_.reset();
  image_.reset();
  m_ = nullptr;
  for (const auto& m : machines_)
    if (m->planeBytes == config.planeBytes && m->secondBank == config.secondBank) m_ = m.get();
  if (m_ == nullptr) {
    machines_.push_back(std::make_unique<Machine>(config));
    m_ = machines_.back().get();
  }
  for (machine::Pc* pc : {&m_->native, &m_->image}) {
    pc->adapter = m_->pristine;
    pc->adapter.EnableTrace(true);
    std::fill(pc->memory.Ram(), pc->memory.Ram() + machine::kMemoryBytes, uint8_t{0});
    RestartServices(*pc, config);
  }
  // The registers a call neither takes nor must keep start alike for every input, so that an
  // image that read them would do so the same way each time.
  m_->cpu.cpu().SetRegister(machine::X86Cpu::Reg::kBx, 0);
  m_->cpu.cpu().SetRegister(machine::X86Cpu::Reg::kCx, 0);
  native_ = host::MakeHarness(m_->native, host::DriverKind::kNative, &exe_);
  image_ =
      std::make_unique<host::Harness>(m_->image, exe_, std::make_unique<SharedRunner>(m_->cpu));
  log_.clear();
  failure_.clear();
  uint16_t a = 0, b = 0;
  try {
    a = native_->Handshake(magic);
    b = image_->Handshake(magic);
  } catch (const host::HostError& e) {
    Fail(std::string("the handshake failed: ") + e.what());
  }
  if (a != b)
    Fail("the handshake's result: native " + std::to_string(a) + ", image " + std::to_string(b));
  Compare();
}

void ParityHost::Begin(const HostStart& start) {
  Snapshot* snap = nullptr;
  if (start.open || start.fullWindow)
    for (const auto& s : snapshots_)
      if (s->start == start) snap = s.get();
  Reset(start.config, start.magic);
  if (snap != nullptr) {
    snap->lastUse = ++clock_;
    snap->native.Restore(m_->native);
    snap->image.Restore(m_->image);
  } else {
    const bool guarded = guardImage_;
    if (guarded) m_->guard.Rebase(m_->image, *image_);
    for (const CallContext& call : StartCalls(start, native_->HostSeg())) Call(call);
    if ((start.open || start.fullWindow) && failure_.empty()) {
      if (snapshots_.size() >= kMaxSnapshots) {
        auto oldest =
            std::min_element(snapshots_.begin(), snapshots_.end(),
                             [](const auto& x, const auto& y) { return x->lastUse < y->lastUse; });
        snapshots_.erase(oldest);
      }
      snapshots_.push_back(std::make_unique<Snapshot>(
          Snapshot{start, PcSnapshot(m_->native), PcSnapshot(m_->image), ++clock_}));
    }
  }
  if (guardImage_) {
    m_->guard.SetFullCompare(true);
    m_->guard.Rebase(m_->image, *image_);
  }
}

void ParityHost::HostWrite(uint32_t linear, uint8_t value) {
  m_->native.memory.Ram()[linear & (machine::kMemoryBytes - 1)] = value;
  if (guardImage_)
    m_->guard.HostWrite(linear, value);
  else
    m_->image.memory.Ram()[linear & (machine::kMemoryBytes - 1)] = value;
}

bool ParityHost::ReadsMayDiffer(uint16_t segment) const {
  // Reads through the segment stay within its 64 KB, offsets wrapping.
  const uint32_t begin = uint32_t{segment} << 4;
  const uint32_t end = begin + 0x10000;
  for (const test::LinearSpan& span : test::DriverAllowance(*native_).ram)
    if (begin < span.end && span.begin < end) return true;
  return false;
}

bool ParityHost::HostForbids(uint16_t words, uint32_t linear) const {
  return fuzz::HostForbids(*native_, words, linear);
}

host::CallResult ParityHost::Call(const CallContext& call) {
  if (!failure_.empty()) return {};
  log_.push_back(DescribeCall(call.slot, call.words));
  ++calls_[static_cast<size_t>(call.slot)];
  const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(call.slot)];
  host::CallResult a{}, b{};
  std::string errorA, errorB;
  try {
    a = native_->Call(call.slot, call.words);
  } catch (const host::HostError& e) {
    errorA = e.what();
  }
  if (guardImage_) m_->guard.BeforeCall(call);
  m_->cpu.cpu().SetBudget(machine::X86Cpu::kDefaultBudget +
                          kInstructionsPerAccess * RuleFor(call.slot).maxAdapterWork);
  try {
    b = image_->Call(call.slot, call.words);
  } catch (const host::HostError& e) {
    errorB = e.what();
  }
  if (errorA != errorB)
    Fail("the call failed differently: native \"" + errorA + "\", image \"" + errorB + "\"");
  else if (!errorB.empty() && guardImage_)
    Fail("broke the calling convention: " + errorB);
  else if (!SameResult(info.result, a, b))
    Fail("the result: native " + std::to_string(a.ax) + "/" + std::to_string(a.dx) + ", image " +
         std::to_string(b.ax) + "/" + std::to_string(b.dx));
  if (guardImage_ && failure_.empty())
    if (const std::string v = m_->guard.AfterCall(); !v.empty())
      Fail("the image: " + v + "\n  state before the call: " + m_->guard.StateBefore());
  Compare();
  return a;
}

}  // namespace wd::fuzz
