// Two stand-in PCs side by side, one running the driver natively and one running WD1024.EXE on
// the x86 processor, both loaded from the same image: every call the entry fuzzer's decoder
// makes goes to both, and after it the results, the calls' errors and everything the PCs hold
// must be equal up to what tests/support/parity.h allows. Optionally the image's calls run
// under the guard too, comparing all of memory after each (its stores reach RAM through the
// emulator, not through the address space's writes).
//
// The parity test and the differential fuzz target share it. Its PCs, the image's processor
// (with the code it has translated) and a snapshot of each start the decoder asks for are
// kept from input to input, so that an input costs only its own calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/entry_catalog.h"
#include "host/harness.h"
#include "host/load_module.h"
#include "machine/pc.h"
#include "tests/fuzz/entry_host.h"

namespace wd::fuzz {

class ParityHost final : public EntryHost {
 public:
  // What a difference does: recorded, the first one kept and later calls skipped (tests), or
  // reported as a finding that ends the process (the fuzz target).
  enum class OnDifference : uint8_t { kRecord, kReport };

  // Reads WD1024.EXE (host::ReadImage); a HostError when it cannot.
  ParityHost(OnDifference onDifference, bool guardImage);
  ~ParityHost() override;

  void Begin(const HostStart& start) override;
  host::Harness& host() override { return *native_; }
  uint16_t HostSeg() const override { return native_->HostSeg(); }
  void HostWrite(uint32_t linear, uint8_t value) override;
  bool HostForbids(uint16_t words, uint32_t linear) const override;
  bool ReadsMayDiffer(uint16_t segment) const override;
  bool ChecksPointers() const override { return true; }
  host::CallResult Call(const CallContext& call) override;

  // The first difference (or guard verdict) with the calls that led to it; empty while the two
  // drivers agree. Begin clears it.
  const std::string& Failure() const { return failure_; }
  // Calls made per slot since construction.
  const std::array<int, host::kSlotCount>& Calls() const { return calls_; }
  // The two PCs, for tests that plant a difference.
  machine::Pc& NativePc();
  machine::Pc& ImagePc();
  // Guest instructions the image has executed since construction.
  uint64_t ImageInstructions() const;

 private:
  struct Machine;
  struct Snapshot;

  // Both PCs as at power-on under `config` with fresh harnesses, the handshake run on both.
  void Reset(const machine::PcConfig& config, uint16_t magic);
  void Compare();
  void Fail(const std::string& what);

  const OnDifference onDifference_;
  const bool guardImage_;
  const host::LoadModule exe_;
  std::vector<std::unique_ptr<Machine>> machines_;
  Machine* m_ = nullptr;
  std::unique_ptr<host::Harness> native_, image_;
  std::vector<std::unique_ptr<Snapshot>> snapshots_;
  uint64_t clock_ = 0;
  std::vector<std::string> log_;
  std::string failure_;
  std::array<int, host::kSlotCount> calls_{};
};

}  // namespace wd::fuzz
