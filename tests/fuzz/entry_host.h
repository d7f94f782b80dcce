// Where the entry fuzzer's decoder sends what it decodes: how the host starts, the host memory
// its arguments point at, and the calls. The guarded host runs them on one driver under the
// guard; the parity test runs them on both drivers at once.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/interface_record.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "tests/fuzz/guard.h"

namespace wd::fuzz {

// How a host starts: the machine, the handshake, then optionally OpenGraphics with out-
// arguments in fresh host memory and a clip window and origin that cover the screen.
struct HostStart {
  machine::PcConfig config;
  uint16_t magic = kDefaultHostMagic;
  bool open = true;
  uint16_t maxScale = 1;
  bool fullWindow = true;
  bool operator==(const HostStart& o) const;
};

class EntryHost {
 public:
  // Host offsets of the host block that the fuzzers use: data placed for one call, a zone that
  // is also reached through a segment 1000h paragraphs lower (so offsets there run up to FFFFh
  // and wrap), and the stack.
  static constexpr uint16_t kPlaceBegin = 0x0100;
  static constexpr uint16_t kPlaceEnd = 0xE000;
  static constexpr uint16_t kWrapZoneBegin = 0xE000;
  static constexpr uint16_t kWrapZoneEnd = 0xF000;
  static constexpr uint16_t kStackZoneBegin = Guard::kStackZoneBegin;

  virtual ~EntryHost() = default;

  // A machine as at power-on, the driver loaded and its handshake run, then the start's calls.
  virtual void Begin(const HostStart& start) = 0;
  // The harness whose host block the arguments are placed in, and that block's segment.
  virtual host::Harness& host() = 0;
  virtual uint16_t HostSeg() const = 0;
  // A byte the host writes into its own memory before a call.
  virtual void HostWrite(uint32_t linear, uint8_t value) = 0;
  // See fuzz::HostForbids.
  virtual bool HostForbids(uint16_t words, uint32_t linear) const = 0;
  // Whether an entry reading through a far pointer with this segment could reach memory whose
  // bytes the host cannot know, where two drivers compared with each other may hold different
  // bytes (the image's entry frame and private stack): such a pointer is not handed out.
  virtual bool ReadsMayDiffer(uint16_t /*segment*/) const { return false; }
  // Whether raw pointers go through the script check's rule for the driver's own block: the two
  // drivers are compared on what a script can ask for, so a pointer the check refuses is
  // replaced by host memory. The single driver's guard takes them all.
  virtual bool ChecksPointers() const { return false; }
  virtual host::CallResult Call(const CallContext& call) = 0;

  // Linear address of a host-block offset.
  uint32_t HostLinear(uint16_t off) const { return (uint32_t{HostSeg()} << 4) + off; }
  // The segment through which the wrap zone is reached at offsets F000h..FFFFh.
  uint16_t WrapSegment() const { return static_cast<uint16_t>(HostSeg() - 0x100); }
};

// The calls a start makes after the handshake, with out-arguments at kPlaceBegin.
std::vector<CallContext> StartCalls(const HostStart& start, uint16_t hostSeg);

}  // namespace wd::fuzz
