// The entry fuzzer's input language: a machine configuration, the host's handshake and start-up,
// then a sequence of calls, each a slot and its arguments decoded from the input bytes.
//
//   byte   configuration: bits 0-1 memory size (0, 3 plenty; 1, 2 one of 16 small sizes),
//          bits 2-3 board (2 without mode 5Dh, 3 another display memory size),
//          bits 4-5 HostMagic (A55Ah, A55Bh, 0, A55Ah), bit 6 no OpenGraphics first,
//          bit 7 no full-screen clip window and origin first
//   [byte] memory size or display memory size detail, when those variants are chosen
//   [byte] maxScale of the first OpenGraphics, one of 16 values by the low 4 bits
//   then per call: a slot byte (taken modulo 52), and per argument as the slot declares it:
//     word argument     FuzzInput::ArgWord
//     out-argument      a kind byte: 0-3 fresh host memory, 4 raw SEG OFF words (anywhere but
//                       the call's own frame and the driver's code: control blocks, free
//                       memory, the image's data and the stack below the frame are kept),
//                       5 into the driver's own block, 6 the interrupt table, 7 the display
//                       window
//     input data        a kind byte: 0 placed in host memory, 1 placed at an odd offset, 2
//                       placed at a segment's end so reads wrap, 3 as 0 without a C string's
//                       terminator, 4 raw, 5 the driver's own block, 6 the interrupt table,
//                       7 the display window. Placed data: a byte whose low 6 bits count the
//                       bytes that follow and whose top 2 bits add 0, 200, 1500 or 6000 bytes
//                       of a fill byte that comes next.
//   The differential fuzzer hands out only what a script may: a raw pointer that the script
//   check refuses, one that reaches the driver's own block, points at host memory instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wd::fuzz {

inline constexpr int kMaxCallsPerInput = 1000;

class EntryHost;

// Decodes and runs one input on the guarded host; a finding ends the process.
void RunEntryInput(const uint8_t* data, size_t size);
// The same on another host.
void RunEntryInput(EntryHost& host, const uint8_t* data, size_t size);

}  // namespace wd::fuzz
