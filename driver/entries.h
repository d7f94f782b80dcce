// The 52 entries the host calls through the entry table, declared from the slot table with their
// word arguments in declaration order. Each is defined in the folder of its subsystem.
#pragma once

#include <cstdint>

#include "driver/far_ptr.h"
#include "driver/slot_table.h"

namespace wd {

// The C++ type of each argument and result kind of the slot table.
namespace slot_kind {
using Word = uint16_t;
using Int = int16_t;
using CountedString = FarPtr;
using CString = FarPtr;
using OutWord = FarPtr;
using OutByte = FarPtr;
using OutCaptureInfo = FarPtr;
using Points = FarPtr;
using Bitmap = FarPtr;
using None = void;
using Byte = uint8_t;
using FarPointer = FarPtr;
}  // namespace slot_kind

#define WD_ENTRY_PARAMETER(kind, name) slot_kind::kind name
#define WD_SLOT(slot, name, words, result, ...) \
  slot_kind::result name(WD_SLOT_ARGS(WD_ENTRY_PARAMETER, __VA_ARGS__));
#include "driver/slots.def"
#undef WD_SLOT
#undef WD_ENTRY_PARAMETER

// The load handshake, at image offset 0.
uint16_t Handshake(FarPtr record);

}  // namespace wd
