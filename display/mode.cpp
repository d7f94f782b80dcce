// OpenGraphics and CloseGraphics: the BIOS mode, the WD90C00's second bank register, the screen
// clear and the buffers.
#include "display/addressing.h"
#include "display/buffers.h"
#include "display/registers.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {
namespace {

constexpr uint8_t kGraphicsMode = 0x5D;
constexpr uint8_t kGraphicsOpen = 0xFF;

void BiosSetMode(uint8_t mode) {
  platform::Regs r;
  r.ax = mode;  // AH = 00h
  platform::Int10(r);
}

void BiosSelectPage(uint8_t page) {
  platform::Regs r;
  r.ax = static_cast<uint16_t>(0x0500 | page);
  platform::Int10(r);
}

void BiosHomeCursor(uint8_t page) {
  platform::Regs r;
  r.ax = 0x0200;
  r.bx = static_cast<uint16_t>(page << 8);
  r.dx = 0;  // row 0, column 0
  platform::Int10(r);
}

// BIOS function 0Fh: AL = mode, BH = active page.
platform::Regs BiosGetMode() {
  platform::Regs r;
  r.ax = 0x0F00;
  platform::Int10(r);
  return r;
}

void ClearWindowWords(uint16_t words) {
  uint16_t off = 0;
  for (uint32_t i = 0; i < words; ++i) {
    platform::WindowWrite(off, 0);
    platform::WindowWrite(static_cast<uint16_t>(off + 1), 0);
    off = static_cast<uint16_t>(off + 2);
  }
}

// Sets BIOS mode 5Dh and enables PR0B. Returns 1 on success, 0 when the BIOS does not report
// the mode afterwards, in which case no WD90C00 register is touched.
uint8_t SetAdapterMode() {
  BiosSetMode(kGraphicsMode);
  if (static_cast<uint8_t>(BiosGetMode().ax) != kGraphicsMode) return 0;
  WriteGc(kGcPR5, kPR5Unlock);
  platform::Out8(kGcIndexPort, kGcPR1);
  const uint8_t pr1 = platform::In8(kGcDataPort);
  platform::Out8(kGcDataPort, static_cast<uint8_t>(pr1 | kPR1EnablePR0B));
  ResetBanks();
  return 1;
}

void LeaveGraphicsMode() {
  BiosSetMode(DrawVars().SavedVideoMode);
  BiosSelectPage(DrawVars().SavedVideoPage);
  BiosHomeCursor(DrawVars().SavedVideoPage);
  FreeCaptureBuffer();
}

void EnterGraphicsMode(FarPtr capSeg, FarPtr status) {
  const platform::Regs mode = BiosGetMode();
  DrawVars().SavedVideoMode = static_cast<uint8_t>(mode.ax);
  DrawVars().SavedVideoPage = static_cast<uint8_t>(mode.bx >> 8);
  if (SetAdapterMode() == 0) {
    // No 1024 x 768 mode on this adapter: put the BIOS state back and tell the host through
    // *status. The buffers AllocBuffers took are kept; the screen is not touched.
    BiosSetMode(DrawVars().SavedVideoMode);
    BiosSelectPage(DrawVars().SavedVideoPage);
    DrawVars().GraphicsOpen = 0;
    status.SetByte(kStatusNoGraphicsMode);
    return;
  }
  if (AllocCaptureBuffer(capSeg, status) != 0) return;
  PresetErase();
  UnsetBank();
  SelectUpperHalf();
  ClearWindowWords((kScreenRows - kFirstUpperRow) * kRowBytes / 2);  // rows 512..767
  SelectLowerHalf();
  ClearWindowWords(kFirstUpperRow * kRowBytes / 2);  // rows 0..511
  PresetDefault();
  status.SetByte(0);
}

}  // namespace

uint16_t OpenGraphics(FarPtr capSeg, uint16_t maxScale, FarPtr status) {
  FarCall<AllocBuffers>(capSeg, maxScale, status);
  if (DrawVars().GraphicsOpen == kGraphicsOpen) {
    status.SetByte(0);
  } else {
    DrawVars().GraphicsOpen = kGraphicsOpen;
    EnterGraphicsMode(capSeg, status);
  }
  DrawVars().Scale = 1;
  FarCall<SetOrMode>();
  return 0;
}

void CloseGraphics() {
  if (DrawVars().GraphicsOpen != 0) {
    DrawVars().GraphicsOpen = 0;
    LeaveGraphicsMode();
  }
  FarCall<FreeBuffers>();
}

}  // namespace wd
