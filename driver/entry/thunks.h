// The thunks behind the entry stubs, as this build reaches them: each reads an entry's word
// arguments from the caller's stack, runs the entry and makes its far return.
#pragma once

#include <cstdint>

namespace wd {

using Thunk = void (*)();

// The thunk behind entry stub k: slot k for k below 52, then the image's start.
Thunk StubThunk(int stub);

// The thunk at a code offset of the driver's code segment, or nullptr when no routine starts
// there. Offset 0 (the image's start) and the handshake's stub both reach the image's start.
Thunk ResolveCodeOffset(uint16_t codeOffset);

}  // namespace wd
