// A stand-in PC with the driver loaded and its handshake run, as most tests start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/entry_table.h"
#include "driver/variables.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "support/reference_raster.h"

namespace wd::test {

using host::FarAddr;

class DriverTest : public ::testing::Test {
 protected:
  explicit DriverTest(const machine::PcConfig& config = {}) : pc_(config), host_(pc_) {
    host_.Handshake();
    host_.MakeCurrent();
  }

  machine::Pc& pc() { return pc_; }
  machine::Adapter& adapter() { return pc_.adapter; }
  host::Harness& host() { return host_; }

  template <class... A>
  host::CallResult Call(Slot slot, A... args) {
    return host_.Invoke(slot, args...);
  }

  struct OpenResult {
    uint8_t status;
    uint16_t capSeg;
    uint16_t result;
  };
  // OpenGraphics with out-arguments in host memory.
  OpenResult Open(uint16_t maxScale = 1);
  // Open, then the clip window on the whole screen, the origin at (0, 0) and colour 15, as most
  // drawing tests start.
  OpenResult OpenFullScreen(uint16_t maxScale = 1);

  // The driver's variables, as they stand in the loaded image's data segment.
  DriverVariables& Vars() { return host_.State(); }
  DrawState& DrawVars() { return host_.State().draw; }
  DisplayState& DisplayVars() { return host_.State().display; }
  CursorState& CursorVars() { return host_.State().cursor; }
  TextState& TextVars() { return host_.State().text; }
  const DrawState& DrawVars() const { return host_.State().draw; }
  const DisplayState& DisplayVars() const { return host_.State().display; }

  // Screen pixel 0-15 of the stand-in's display memory.
  uint8_t Pixel(int x, int y) const { return pc_.adapter.Pixel(x, y); }
  // The visible pixels whose colour is not `background`.
  PixelSet Lit(uint8_t background = 0) const { return test::Lit(pc_.adapter, background); }
  // Every pixel of rows 0..767 as colour indices, row-major.
  std::vector<uint8_t> Screen() const;
  // Clears all of display memory, visible and off-screen, directly (no driver call).
  void ClearScreen() { pc_.adapter.FillMemory(0); }

  machine::Pc pc_;
  host::Harness host_;
};

}  // namespace wd::test
