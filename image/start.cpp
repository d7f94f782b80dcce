// What only the 16-bit image holds: the head and the load-time data placed by the linker script
// at the start of each segment, and the entry stubs' way into the thunks.
#include <array>
#include <cstdint>

#include "driver/entry/image_bytes.h"
#include "driver/entry/thunks.h"

namespace wd {

[[gnu::section(".head"), gnu::used]] constinit const std::array<uint8_t, kCodeHeadBytes>
    kImageCodeHead = CodeHead();
[[gnu::section(".load_time_data"), gnu::used]] constinit const std::array<uint8_t, kDataHeadBytes>
    kImageDataHead = DataHead();

}  // namespace wd

// Called by every entry stub on the driver's own stack, with the caller's registers in the
// entry frame: runs the thunk behind stub `stub`.
extern "C" void WdEnter(uint32_t stub) { wd::StubThunk(static_cast<int>(stub))(); }
