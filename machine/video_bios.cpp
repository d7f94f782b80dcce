/*
 * Int10 picks a service by AH and works on the mode, column count, page and cursors held in guest
 * RAM. The class itself keeps only the call log. Each call is logged before dispatch and its
 * results filled in afterwards.
 */
#include "machine/video_bios.h"

namespace wd::machine {

VideoBios::VideoBios(AddressSpace& mem, Adapter& adapter, bool hasMode5D, uint8_t initialMode)
    : mem_(mem), adapter_(adapter), hasMode5D_(hasMode5D) {
  mem_.Ram()[kBdaMode] = initialMode;
  mem_.Ram()[kBdaColumns] = 80;
  mem_.Ram()[kBdaPage] = 0;
}

bool VideoBios::Supports(uint8_t mode) const {
  switch (mode) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x07:
    case 0x12:
      return true;
    case kMode1024x768x16:
      return hasMode5D_;
    default:
      return false;
  }
}

uint16_t VideoBios::Cursor(uint8_t page) const {
  // Two bytes per page; page 9 wraps to page 1, at 452h, so the access stays within the eight
  // words.
  const uint8_t* p = mem_.Ram() + kBdaCursor + 2 * (page & 7);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void VideoBios::SetCursor(uint8_t page, uint8_t row, uint8_t column) {
  uint8_t* p = mem_.Ram() + kBdaCursor + 2 * (page & 7);
  p[0] = column;
  p[1] = row;
}

void VideoBios::SetMode(uint8_t mode) {
  // An unsupported mode leaves everything as it was.
  if (!Supports(mode)) return;
  // The mode set programs the adapter's defaults. Display memory is left alone: the driver
  // clears what it shows itself.
  adapter_.ResetRegisters();
  mem_.Ram()[kBdaMode] = mode;
  mem_.Ram()[kBdaColumns] = mode == kMode1024x768x16 ? 128 : 80;
  mem_.Ram()[kBdaPage] = 0;
  for (uint8_t p = 0; p < 8; ++p) SetCursor(p, 0, 0);
}

void VideoBios::Int10(Regs& r) {
  calls_.push_back({r.ah(), r.ax, r.bx, r.dx, 0, 0});
  switch (r.ah()) {
    case 0x00:
      // Bit 7 is dropped before the mode is checked: AL = 83h sets mode 03h.
      SetMode(r.al() & 0x7F);
      break;
    case 0x02:
      SetCursor(r.bh(), r.dh(), r.dl());
      break;
    case 0x05:
      // A page above 7 is ignored here, not wrapped by SetPage's mask.
      if (r.al() < 8) SetPage(r.al());
      break;
    case 0x0F:
      // In mode 5Dh this gives AX = 805Dh, 128 columns in AH.
      r.ax = static_cast<uint16_t>((mem_.Ram()[kBdaColumns] << 8) | Mode());
      r.bx = static_cast<uint16_t>((r.bx & 0x00FF) | (Page() << 8));
      break;
    default:
      break;
  }
  calls_.back().axOut = r.ax;
  calls_.back().bxOut = r.bx;
}

}  // namespace wd::machine
