// The entry table: 52 slots, each a code offset in the driver's code segment, and the thunks
// behind the entry stubs, as this build reaches them.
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

using Thunk = void (*)();

// The thunk behind entry stub k: slot k for k below 52, then the image's start.
Thunk StubThunk(int stub);

// The thunk at a code offset of the driver's code segment, or nullptr when no routine starts
// there. Offset 0 (the image's start) and the handshake's stub both reach the image's start.
Thunk ResolveCodeOffset(uint16_t codeOffset);

}  // namespace wd
