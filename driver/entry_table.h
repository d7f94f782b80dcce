// The slots of the entry table, made from the slot table: their numbers and argument words.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr int kEntryCount = 52;

enum class Slot : uint8_t {
#define WD_SLOT(slot, name, ...) name = slot,
#include "driver/slots.def"
#undef WD_SLOT
};

// Argument words of each slot, a far pointer counted as two. Part of the interface: a host
// that pushes another number of words corrupts its own stack.
inline constexpr uint8_t kSlotArgWords[kEntryCount] = {
#define WD_SLOT(slot, name, words, ...) words,
#include "driver/slots.def"
#undef WD_SLOT
};

}  // namespace wd
