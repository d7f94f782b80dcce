// What the host program does with the driver: load the image into a DOS block, fix up its
// segments, call the handshake, then call slots far with word arguments pushed on a stack in
// emulated memory, and place and read back the strings, lists and out-arguments entries use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry_table.h"
#include "host/entry_catalog.h"
#include "machine/pc.h"

namespace wd::host {

struct FarAddr {
  uint16_t seg = 0;
  uint16_t off = 0;
  bool operator==(const FarAddr&) const = default;
};

struct CallResult {
  uint16_t ax = 0;
  uint16_t dx = 0;
};

// A broken calling contract: unbalanced stack, an unknown code offset, a wrong word count.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Harness {
 public:
  static constexpr uint16_t kHostParagraphs = 0x1000;        // the host's data and stack, 64 KB
  static constexpr uint16_t kImageBlockParagraphs = 0x0600;  // the block the image is loaded into
  static constexpr uint16_t kRecordOffset = 0x0010;          // InterfaceRecord in the host block
  static constexpr uint16_t kScratchStart = 0x0100;
  static constexpr uint16_t kScratchEnd = 0xE000;
  static constexpr uint16_t kStackTop = 0xFFFE;
  static constexpr uint16_t kHostCodeSeg = 0xF000;  // where the host's far calls return to
  static constexpr uint16_t kReturnOffset = 0x1234;

  // Allocates the host's block and the image block from DOS, loads the image and applies its
  // fix-ups. The driver's variables take their load-time values.
  explicit Harness(machine::Pc& pc);

  machine::Pc& pc() { return pc_; }
  uint16_t HostSeg() const { return hostSeg_; }
  uint16_t CodeSeg() const { return codeSeg_; }
  uint16_t DataSeg() const;
  uint16_t ImageBlockParagraphs() const { return kImageBlockParagraphs; }
  FarAddr RecordAddr() const { return {hostSeg_, kRecordOffset}; }

  // Calls the handshake with an InterfaceRecord whose HostMagic is `magic`; other record words
  // keep what the host put there (see SetRecordWord). Returns the driver's result.
  uint16_t Handshake(uint16_t magic = 0xA55A);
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

  // A raw far call, for tests of the convention itself: pushes `words`, calls seg:off and
  // returns how many bytes beyond the return address the callee removed.
  uint16_t RawCall(uint16_t seg, uint16_t off, std::span<const uint16_t> words, CallResult* result = nullptr);

  // The image run as a program from the DOS prompt: no host, no record.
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
  uint16_t hostSeg_ = 0;
  uint16_t codeSeg_ = 0;
  FarAddr entryTable_{};
  uint16_t scratch_ = kScratchStart;
};

}  // namespace wd::host
