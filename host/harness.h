// What the host program does with the driver: load the image into a DOS block, fix up its
// segments, call the handshake, then call slots far with word arguments pushed on a stack in
// emulated memory, and place and read back the strings, lists and out-arguments entries use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry_table.h"
#include "driver/interface_record.h"
#include "driver/variables.h"
#include "host/driver_runner.h"
#include "host/entry_catalog.h"
#include "host/host_error.h"
#include "host/load_module.h"
#include "machine/pc.h"

namespace wd::host {

struct FarAddr {
  uint16_t seg = 0;
  uint16_t off = 0;
  bool operator==(const FarAddr&) const = default;
};

// Linear addresses [begin, end).
struct LinearRange {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct CallResult {
  uint16_t ax = 0;
  uint16_t dx = 0;
};

class Harness {
 public:
  static constexpr uint16_t kHostParagraphs = 0x1000;        // the host's data and stack, 64 KB
  static constexpr uint16_t kImageBlockParagraphs = 0x1000;  // the block the image is loaded into
  static constexpr uint16_t kRecordOffset = 0x0010;          // InterfaceRecord in the host block
  static constexpr uint16_t kScratchStart = 0x0100;
  static constexpr uint16_t kScratchEnd = 0xE000;
  static constexpr uint16_t kStackTop = 0xFFFE;
  static constexpr uint16_t kHostCodeSeg = 0xF000;  // where the host's far calls return to
  static constexpr uint16_t kReturnOffset = 0x1234;
  // With DOS's default first control block, free memory starts at this control block, after
  // the host's block and the image block.
  static constexpr uint16_t kFirstFreeMcb =
      machine::Dos::kDefaultFirstMcb + 1 + kHostParagraphs + 1 + kImageBlockParagraphs;

  // Allocates the host's block and the image block from DOS, loads the image at the start of
  // the image block and applies its fix-ups; the load gives the driver's variables their
  // load-time values. Calls into the driver go to `runner`. The first form loads the hosted
  // build's own image and runs its entries natively.
  explicit Harness(machine::Pc& pc);
  Harness(machine::Pc& pc, const LoadModule& image, std::unique_ptr<DriverRunner> runner);

  machine::Pc& pc() { return pc_; }
  // What runs the driver's code: natively, or the image on the x86 processor.
  DriverRunner& Runner() { return *runner_; }
  uint16_t HostSeg() const { return hostSeg_; }
  uint16_t CodeSeg() const { return codeSeg_; }
  uint16_t DataSeg() const;
  uint16_t ImageBlockParagraphs() const { return kImageBlockParagraphs; }
  FarAddr RecordAddr() const { return {hostSeg_, kRecordOffset}; }

  // The driver's variables, in the loaded image's data segment in the PC's memory: what tests
  // and the fuzzers read and set, in either way of running the driver.
  DriverVariables& State();
  const DriverVariables& State() const;

  // Makes this PC and the driver loaded into it the ones the hosted build's driver routines
  // reach, for tests that call those routines directly rather than through a slot. Every call
  // through the harness does the same for itself.
  void MakeCurrent();

  // The driver's own memory in its data segment, which its calls change as they run: the
  // variables before the CStringBuffer, the CStringBuffer, and the private stack (which only
  // the 16-bit image uses).
  LinearRange VariablesRange() const;
  LinearRange CStringBufferRange() const;
  LinearRange PrivateStackRange() const;
  // The entry frame in the code segment, where the 16-bit image's stubs keep the caller's
  // registers while an entry runs; the data segment word before it is a load-time constant.
  LinearRange EntryFrameRange() const;

  // Calls the handshake with an InterfaceRecord whose HostMagic is `magic`; other record words
  // keep what the host put there (see SetRecordWord). Returns the driver's result.
  uint16_t Handshake(uint16_t magic = kDefaultHostMagic);
  void SetRecordWord(uint16_t byteOffset, uint16_t value);
  uint16_t RecordWord(uint16_t byteOffset);
  // Far address of the entry table as the handshake reported it.
  FarAddr EntryTable() const { return entryTable_; }

  // Calls slot k with its words in declaration order (a far pointer as segment, then offset).
  // Throws HostError if the count is not the slot's or the callee leaves the stack unbalanced.
  CallResult Call(int slot, std::span<const uint16_t> words);
  CallResult Call(int slot, std::initializer_list<uint16_t> words) {
    return Call(slot, std::span<const uint16_t>(words.begin(), words.size()));
  }
  // Calls a slot with its arguments as the host declares them: integers become words, a
  // FarAddr becomes its segment word and then its offset word.
  template <class... A>
  CallResult Invoke(Slot slot, A... args) {
    std::vector<uint16_t> w;
    (Append(w, args), ...);
    return Call(static_cast<int>(slot), w);
  }

  // A raw far call, for tests of the convention itself: pushes `words`, calls seg:off through
  // the runner and returns how many bytes beyond the return address the callee removed.
  uint16_t RawCall(uint16_t seg, uint16_t off, std::span<const uint16_t> words,
                   CallResult* result = nullptr);

  // The image run as a program from the DOS prompt: no host, no record; DS and ES on a PSP
  // below the image, CS:IP and SS:SP from the image's start.
  void RunStandalone();

  // --- Host memory (the scratch area of the host's block) ---
  FarAddr Alloc(uint16_t bytes);  // zeroed
  FarAddr PlaceBytes(std::span<const uint8_t> bytes);
  FarAddr PlaceCounted(std::string_view text);
  FarAddr PlaceCString(std::string_view text);
  FarAddr PlaceWords(std::span<const uint16_t> words);
  void ResetScratch() { scratch_ = kScratchStart; }

  uint8_t ReadByte(FarAddr a);
  uint16_t ReadWord(FarAddr a, uint16_t byteOffset = 0);
  std::vector<uint8_t> ReadBytes(FarAddr a, uint32_t count);
  void WriteBytes(FarAddr a, std::span<const uint8_t> bytes);

  uint16_t StackPointer() const { return pc_.cpu.sp; }

 private:
  static void Append(std::vector<uint16_t>& w, FarAddr a) {
    w.push_back(a.seg);
    w.push_back(a.off);
  }
  static void Append(std::vector<uint16_t>& w, int v) { w.push_back(static_cast<uint16_t>(v)); }

  machine::Pc& pc_;
  std::unique_ptr<DriverRunner> runner_;
  // Where DOS would start the image as a program, relative to the load segment.
  uint16_t startCs_ = 0, startIp_ = 0, startSs_ = 0, startSp_ = 0;
  uint16_t hostSeg_ = 0;
  uint16_t codeSeg_ = 0;
  FarAddr entryTable_{};
  uint16_t scratch_ = kScratchStart;
};

}  // namespace wd::host
