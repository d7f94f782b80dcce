// The InterfaceRecord a host passes to the load handshake, as word offsets, and the HostMagic
// values the handshake tells apart: the one interface both the driver and a host are built to.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr uint16_t kRecordDriverCode = 0;
inline constexpr uint16_t kRecordEntryTableOff = 2;
inline constexpr uint16_t kRecordEntryTableSeg = 4;
inline constexpr uint16_t kRecordHostMagic = 6;
inline constexpr uint16_t kRecordColorCount = 8;

inline constexpr uint16_t kDriverCode = 13;

// A host with either magic gets the ColorCount; with the quiet one the handshake neither resizes
// the driver's block nor prints the notice. The host program passes the quiet one, and so do
// the harness, the command line and the tests unless they say otherwise.
inline constexpr uint16_t kHostMagicQuiet = 0xA55A;
inline constexpr uint16_t kHostMagicAnnounced = 0xA55B;
inline constexpr uint16_t kDefaultHostMagic = kHostMagicQuiet;

}  // namespace wd
