// Colour → plane mask, with colours 7 and 8 exchanged, and the identity colour map.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr uint8_t kPlaneMaskMap[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08,
                                              0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
inline constexpr uint8_t kIdentityColorMap[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                  8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace wd
