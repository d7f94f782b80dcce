// The adapter's registers as the command line's register trace spells them out, over the names
// and fields the driver and the adapter share (driver/adapter_registers.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "driver/adapter_registers.h"

namespace wd::machine {

// The names the driver shares with the adapter.
using namespace wd::vga;

// The position is the sequencer index, so the order must stay: entry 2 is the Map Mask. Indices 5
// to 7 are spelled by number, which gives every three-bit index an entry.
inline constexpr std::array<std::string_view, 8> kSeqRegisterNames = {
    "Reset",       "Clocking Mode", "Map Mask",      "Character Map Select",
    "Memory Mode", "Sequencer 05h", "Sequencer 06h", "Sequencer 07h"};
// The position is the graphics controller index, 0 to 15. Entry 3 is the register the adapter
// decodes as kDataRotate, which holds the rotate count as well as the function. The standard VGA
// registers end at entry 8; the chip's own run from PR0A at 9 to PR5 at 15.
inline constexpr std::array<std::string_view, 16> kGcRegisterNames = {"Set/Reset",
                                                                      "Enable Set/Reset",
                                                                      "Color Compare",
                                                                      "Function Select",
                                                                      "Read Map Select",
                                                                      "Graphics Mode",
                                                                      "Miscellaneous",
                                                                      "Color Don't Care",
                                                                      "Bit Mask",
                                                                      "PR0A",
                                                                      "PR0B",
                                                                      "PR1",
                                                                      "PR2",
                                                                      "PR3",
                                                                      "PR4",
                                                                      "PR5"};

// Indexed by the two-bit function code, in the order CombineGeneral switches on it. The code sits
// in bits 3 and 4 of graphics controller register 3, so a value of 18h gives code 3, XOR.
inline constexpr std::array<std::string_view, 4> kFunctionNames = {"replace", "AND", "OR", "XOR"};

}  // namespace wd::machine
