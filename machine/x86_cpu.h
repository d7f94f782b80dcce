// The stand-in PC's processor: a 386-class x86 in real mode, emulated by Unicorn, wired to the
// PC. RAM is the address space's own buffer; the A0000h-AFFFFh window goes to the adapter, a
// byte at a time in ascending address order; IN and OUT go to the adapter's ports; int 21h and
// int 10h go to the stand-in DOS and video BIOS. Anything else the guest does that the stand-in
// does not provide ends the run with a CpuFault, never a crash or a hang.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace wd::machine {

class Pc;

// Why a run ended before it reached its return address.
enum class CpuStop : uint8_t {
  kBudget,         // the call's instruction budget ran out
  kInvalidOpcode,  // an instruction the processor does not know
  kInterrupt,      // an interrupt or exception other than int 21h and int 10h
  kUnmapped,       // an access outside the 1 MB (and its wrap), or code fetched from the window
  kProtectedMode,  // the guest set CR0.PE
  kHalt,           // HLT
  kPortWidth,      // a 32-bit IN or OUT, which no stand-in port takes
  kWrongReturn,    // the return address's linear address reached through another segment
  kExit,           // int 21h function 4Ch in a far call
  kEngine,         // anything else the emulator reports
};

const char* CpuStopName(CpuStop stop);

class CpuFault : public std::runtime_error {
 public:
  CpuFault(CpuStop stop, const std::string& what) : std::runtime_error(what), stop_(stop) {}
  CpuStop stop() const { return stop_; }

 private:
  CpuStop stop_;
};

class X86Cpu {
 public:
  // Generous for any entry: the densest call the driver makes runs a few million instructions.
  static constexpr uint64_t kDefaultBudget = 200'000'000;

  // With `trackWrites` (the default) every guest store into RAM marks its page in the address
  // space's written pages, as the native driver's stores do. Without, stores are not tracked,
  // for a caller that compares all of memory itself: the tracking makes the emulator take its
  // slow path for every load and store.
  explicit X86Cpu(Pc& pc, bool trackWrites = true);
  ~X86Cpu();
  X86Cpu(const X86Cpu&) = delete;
  X86Cpu& operator=(const X86Cpu&) = delete;

  // A far call into seg:off. The caller has pushed the arguments and then the return address
  // retSeg:retOff on the stack at pc.cpu.ss:sp. The call starts from the PC's registers
  // (pc.cpu: DS, ES, SS, SP, AX, DX, flags; the other registers keep what the last call left)
  // and runs until execution reaches the return address. Then CS, DS, ES, SS, SP, AX, DX and
  // the flags are written back to pc.cpu, whatever the stack looks like: the caller checks it.
  // Throws CpuFault if the run ends any other way; pc.cpu then holds the registers as the
  // guest left them, with CS:IP at the instruction that stopped it. With `exitEnds`, the guest
  // ending the program through int 21h function 4Ch ends the call too, and FarCall returns
  // true; without, that is a fault.
  bool FarCall(uint16_t seg, uint16_t off, uint16_t retSeg, uint16_t retOff, bool exitEnds = false);

  // A program started by DOS at seg:off, run until it ends through int 21h function 4Ch.
  void RunProgram(uint16_t seg, uint16_t off);

  // Instructions one call may execute before it ends with CpuStop::kBudget. The budget is
  // checked at the start of each translated block, so a call stops within one block of it.
  void SetBudget(uint64_t instructions) { budget_ = instructions; }
  uint64_t Budget() const { return budget_; }

  // Guest instructions executed: in total since construction or ResetInstructions, and in the
  // last call. A REP-prefixed string instruction counts once per repetition, as it executes.
  uint64_t Instructions() const { return total_; }
  uint64_t LastCallInstructions() const { return lastCall_; }
  void ResetInstructions() { total_ = 0; }

  // The registers that pc.cpu does not hold, which keep what the last call left them: for a
  // caller that checks what a callee must preserve.
  enum class Reg : uint8_t { kBx, kCx, kSi, kDi, kBp };
  uint16_t Register(Reg reg) const;
  void SetRegister(Reg reg, uint16_t value);

  // Drops translated code. Needed only when the host, not the guest, changed code in RAM that
  // an earlier call executed (the guest's own stores are tracked by the emulator). The
  // registers that persist between calls start again from zero.
  void CodeChanged();

 private:
  struct Engine;
  friend struct Engine;
  [[noreturn]] void Stopped();

  Pc& pc_;
  const bool trackWrites_;
  std::unique_ptr<Engine> engine_;
  uint64_t budget_ = kDefaultBudget;
  uint64_t total_ = 0;
  uint64_t lastCall_ = 0;
};

}  // namespace wd::machine
