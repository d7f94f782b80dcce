// The driver as a host runs it for the benchmarks: a stand-in PC with the image loaded, the
// handshake run and the graphics mode open, and entry calls made with word arguments through
// the host harness.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bench/cell_screen.h"
#include "driver/entry_table.h"
#include "host/cpu_runner.h"
#include "host/harness.h"
#include "machine/pc.h"

namespace wd::bench {

using host::FarAddr;

class DriverRig {
 public:
  // Loads the driver, runs the handshake and OpenGraphics, and sets the full-screen window with
  // origin 0 and scale 1, so host coordinates are screen pixels. The driver runs natively, or
  // as WD1024.EXE on the stand-in PC's x86 processor.
  // The driver on a PC of `config`: the default board, or one whose second bank register does
  // not map (secondBank false).
  explicit DriverRig(host::DriverKind driver = host::DriverKind::kNative,
                     const machine::PcConfig& config = {});
  DriverRig(const DriverRig&) = delete;
  DriverRig& operator=(const DriverRig&) = delete;

  // One entry call with its words in declaration order, as the host makes it.
  void Call(Slot slot, std::initializer_list<uint16_t> words) {
    host_->Call(static_cast<int>(slot), words);
  }
  static uint16_t W(int v) { return static_cast<uint16_t>(v); }

  machine::Pc& pc() { return pc_; }
  machine::Adapter& adapter() { return pc_.adapter; }
  host::Harness& host() { return *host_; }
  // The image's processor, or nullptr for the native driver.
  machine::X86Cpu* cpu() { return host::ImageProcessor(*host_); }

 private:
  machine::Pc pc_;
  std::unique_ptr<host::Harness> host_;
};

// The runs of lit pixels of the visible screen, row by row from the top, which are then cleared
// to colour 0: what a figure drawn alone on a cleared screen covers.
std::vector<RowSpan> TakeInkSpans(machine::Adapter& adapter);

}  // namespace wd::bench
