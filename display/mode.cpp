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

// `words` 16-bit writes of 0 from window offset `off`.
void ClearWindowWords(uint16_t off, uint16_t words) {
  for (uint32_t i = 0; i < words; ++i) {
    platform::WindowWrite(off, 0);
    platform::WindowWrite(static_cast<uint16_t>(off + 1), 0);
    off = static_cast<uint16_t>(off + 2);
  }
}

// Whether the second bank register maps: with PR0B = 10h and PR0A = 08h, window offsets 0000h
// (through PR0B) and 8000h (through PR0A) both reach display byte 10000h where it does. A byte
// written through one is read through the other, twice, and the byte ends 0. The BIOS mode set
// has left write mode 0, replace, all planes and read map 0.
bool SecondBankMaps() {
  constexpr uint8_t kProbe[2] = {0x5A, 0xA5};
  constexpr uint16_t kThroughB = 0x0000;
  constexpr uint16_t kThroughA = 0x8000;
  SetBankRegisterB(kUpperHalfGranule);
  SetBankRegisterA(kSingleBankUpperGranule);
  bool maps = true;
  for (const uint8_t value : kProbe) {
    platform::WindowWrite(kThroughB, value);
    if (platform::WindowRead(kThroughA) != value) maps = false;
  }
  platform::WindowWrite(kThroughB, 0);
  return maps;
}

// Sets BIOS mode 5Dh and enables PR0B. Returns 1 on success, 0 when the BIOS does not report
// the mode afterwards, in which case no WD90C00 register is touched. Where PR0B turns out not to
// map (DOSBox's Paradise adapter), PR1 is put back and the window is banked through PR0A alone
// until CloseGraphics.
uint8_t SetAdapterMode() {
  BiosSetMode(kGraphicsMode);
  if (static_cast<uint8_t>(BiosGetMode().ax) != kGraphicsMode) return 0;
  WriteGc(Gc::kPR5, kPR5UnlockValue);
  platform::Out8(Port::kGcIndex, Gc::kPR1);
  const uint8_t pr1 = platform::In8(Port::kGcData);
  platform::Out8(Port::kGcData, static_cast<uint8_t>(pr1 | kPR1DualBank));
  const bool twoBanks = SecondBankMaps();
  if (!twoBanks) WriteGc(Gc::kPR1, static_cast<uint8_t>(pr1 & ~kPR1DualBank));
  DisplayVars().SingleBank = twoBanks ? 0 : kSingleBank;
  ResetBanks();
  return 1;
}

void LeaveGraphicsMode() {
  DisplayVars().SingleBank = 0;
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
  ForgetBankHalf();
  ClearWindowWords(AddressPixel(0, kFirstUpperRow).Offset(),
                   (kScreenRows - kFirstUpperRow) * kRowBytes / 2);               // rows 512..767
  ClearWindowWords(AddressPixel(0, 0).Offset(), kFirstUpperRow * kRowBytes / 2);  // rows 0..511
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
