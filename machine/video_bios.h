// The stand-in video BIOS (int 10h): set mode, get mode and page, select page, set cursor
// position. It keeps its state in the BIOS data area at 0040h as a real BIOS does.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/adapter.h"
#include "machine/address_space.h"
#include "machine/regs.h"

namespace wd::machine {

inline constexpr uint8_t kModeText80x25 = 0x03;
inline constexpr uint8_t kMode1024x768x16 = 0x5D;

struct BiosCall {
  uint8_t function;
  uint16_t ax, bx, dx;    // as given
  uint16_t axOut, bxOut;  // as returned (function 0Fh answers in them)
};

class VideoBios {
 public:
  // BIOS data area fields (linear addresses).
  static constexpr uint32_t kBdaMode = 0x449;
  static constexpr uint32_t kBdaColumns = 0x44A;
  static constexpr uint32_t kBdaCursor = 0x450;  // 8 words, column low, row high
  static constexpr uint32_t kBdaPage = 0x462;

  VideoBios(AddressSpace& mem, Adapter& adapter, bool hasMode5D, uint8_t initialMode);

  void Int10(Regs& r);

  uint8_t Mode() const { return mem_.Ram()[kBdaMode]; }
  uint8_t Page() const { return mem_.Ram()[kBdaPage]; }
  // Cursor of a page: row in the high byte, column in the low byte.
  uint16_t Cursor(uint8_t page) const;
  void SetPage(uint8_t page) { mem_.Ram()[kBdaPage] = page & 7; }
  void SetCursor(uint8_t page, uint8_t row, uint8_t column);

  const std::vector<BiosCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  bool Supports(uint8_t mode) const;
  void SetMode(uint8_t mode);

  AddressSpace& mem_;
  Adapter& adapter_;
  bool hasMode5D_;
  std::vector<BiosCall> calls_;
};

}  // namespace wd::machine
