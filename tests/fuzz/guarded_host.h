// A stand-in PC with the driver loaded, whose every entry call runs under the guard: a call that
// breaks its slot's rule, leaves the stack unbalanced or throws is reported as a finding.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "tests/fuzz/entry_host.h"
#include "tests/fuzz/guard.h"

namespace wd::fuzz {

class GuardedHost final : public EntryHost {
 public:
  using Start = HostStart;

  // The one instance a fuzz target runs its inputs on. Its PC and the guard's copies of memory
  // are allocated once and reset for each input, which keeps an input's cost to the calls it
  // makes.
  static GuardedHost& Instance();

  // A stand-in PC as it is at power-on under `config`, the driver loaded into it as at load
  // time and its handshake run with `magic`, the guard's baseline taken, the log emptied.
  void Reset(const machine::PcConfig& config, uint16_t magic);

  // Reset, then the start's calls under the guard. The machine and driver state a start leaves
  // is the same every time, so it is kept after the first time and later copied back instead of
  // running the calls again (clearing the screen alone costs 196,608 window writes).
  void Begin(const Start& start) override;

  machine::Pc& pc() { return *m_->pc; }
  host::Harness& host() override { return *host_; }
  uint16_t HostSeg() const override { return host_->HostSeg(); }
  void HostWrite(uint32_t linear, uint8_t value) override { guard().HostWrite(linear, value); }
  Guard& guard() { return *m_->guard; }
  const std::vector<std::string>& Log() const { return log_; }

  // Calls a slot with its argument words under the guard; a finding ends the process.
  host::CallResult Call(const CallContext& call) override;
  host::CallResult Call(Slot slot, std::span<const uint16_t> words) {
    return Call(CallContext(static_cast<int>(slot), words));
  }
  [[noreturn]] void Fail(const std::string& what) const;

  // Calls and the largest adapter work per slot, printed at exit when WD_FUZZ_STATS=1.
  void PrintStats() const;

  // See fuzz::HostForbids.
  bool HostForbids(uint16_t words, uint32_t linear) const override;

 private:
  GuardedHost() = default;

  // One machine per display memory size and bank mapping met so far, each with the guard that
  // watches it.
  struct Machine {
    uint32_t planeBytes;
    bool secondBank;
    std::unique_ptr<machine::Pc> pc;
    std::unique_ptr<machine::Adapter> pristine;  // the adapter at power-on
    std::unique_ptr<Guard> guard;
  };
  std::vector<std::unique_ptr<Machine>> machines_;
  Machine* m_ = nullptr;
  std::unique_ptr<host::Harness> host_;
  std::vector<std::string> log_;

  struct SlotStats {
    uint64_t calls = 0;
    uint64_t maxWork = 0;
  };
  std::array<SlotStats, host::kSlotCount> stats_{};

  struct Snapshot;
  std::vector<std::unique_ptr<Snapshot>> snapshots_;
  uint64_t clock_ = 0;
};

}  // namespace wd::fuzz
