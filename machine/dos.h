// The stand-in DOS: memory management over a real chain of memory control blocks in
// conventional memory (first fit, merging of free neighbours, DOS's error numbers and the
// largest-free-block answer), print-string output captured for tests, and program exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/address_space.h"
#include "machine/regs.h"

namespace wd::machine {

namespace DosError {
inline constexpr uint16_t kMcbDestroyed = 7;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
}  // namespace DosError

struct McbInfo {
  uint16_t mcb;    // segment of the control block; the block's memory starts at mcb + 1
  uint16_t owner;  // 0 = free
  uint16_t size;   // paragraphs
  bool last;       // 'Z' block
  bool operator==(const McbInfo&) const = default;
};

struct DosCall {
  uint8_t function;
  uint16_t bx, es;     // arguments as given
  bool failed;         // carry set on return
  uint16_t ax, bxOut;  // answer
};

class Dos {
 public:
  static constexpr uint16_t kDefaultFirstMcb = 0x0100;
  static constexpr uint16_t kDefaultPsp = 0x0090;

  Dos(AddressSpace& mem, uint16_t firstMcb, uint16_t memoryTop);
  // A DOS that takes over the chain already in `mem` as it stands, writing nothing: a copy of
  // another DOS's memory then answers every call as that DOS would have.
  struct KeepChain {};
  Dos(AddressSpace& mem, uint16_t firstMcb, uint16_t memoryTop, KeepChain)
      : mem_(mem), firstMcb_(firstMcb), memoryTop_(memoryTop) {}

  void Int21(Regs& r);

  // The same services as direct calls. Each returns true on success; on failure `error` holds
  // DOS's error number and, for allocate and resize, `largest` the size DOS offers.
  bool Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& error, uint16_t& largest);
  bool Free(uint16_t segment, uint16_t& error);
  bool Resize(uint16_t segment, uint16_t paragraphs, uint16_t& error, uint16_t& largest);

  // The chain as it stands; stops at the first damaged block.
  std::vector<McbInfo> Chain() const;
  bool ChainIntact() const;
  uint16_t LargestFree() const;
  uint16_t FirstMcb() const { return firstMcb_; }
  uint16_t MemoryTop() const { return memoryTop_; }

  uint16_t CurrentPsp() const { return psp_; }
  void SetCurrentPsp(uint16_t psp) { psp_ = psp; }

  const std::string& Console() const { return console_; }
  void ClearConsole() { console_.clear(); }
  const std::vector<DosCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  bool Terminated() const { return terminated_; }
  uint8_t ExitCode() const { return exitCode_; }
  void ClearTerminated() { terminated_ = false; }

 private:
  struct Block {
    uint16_t mcb;
    uint8_t sig;
    uint16_t owner;
    uint16_t size;
  };
  Block ReadBlock(uint16_t mcb) const;
  void WriteBlock(const Block& b);
  // Folds each run of free blocks into one. Returns false if the chain is damaged.
  bool Coalesce();
  // Finds the block whose memory starts at `segment`; false if none.
  bool FindBlock(uint16_t segment, Block& out, bool& damaged) const;

  AddressSpace& mem_;
  uint16_t firstMcb_;
  uint16_t memoryTop_;
  uint16_t psp_ = kDefaultPsp;
  std::string console_;
  std::vector<DosCall> calls_;
  bool terminated_ = false;
  uint8_t exitCode_ = 0;
};

}  // namespace wd::machine
