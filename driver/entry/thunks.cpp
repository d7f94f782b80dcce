#include "driver/entry/thunks.h"

#include "driver/entries.h"
#include "driver/entry/handshake.h"
#include "driver/entry_table.h"
#include "driver/far_call.h"
#include "driver/image.h"

namespace wd {
namespace {

// The rows of the slot table are in slot order, 0 to 51.
constexpr int kRowSlots[] = {
#define WD_SLOT(slot, ...) slot,
#include "driver/slots.def"
#undef WD_SLOT
};
constexpr bool RowsInSlotOrder() {
  if (sizeof(kRowSlots) / sizeof(kRowSlots[0]) != kEntryCount) return false;
  for (int k = 0; k < kEntryCount; ++k)
    if (kRowSlots[k] != k) return false;
  return true;
}
static_assert(RowsInSlotOrder(), "the slot table must list slots 0 to 51 in order");

// Each entry's signature takes exactly the words its slot declares, which the image's stub
// removes on return.
#define WD_SLOT(slot, name, words, ...) \
  static_assert(kEntryWords<name> == (words), #name " takes other words than its slot declares");
#include "driver/slots.def"
#undef WD_SLOT

constexpr Thunk kStubThunks[kStubCount] = {
#define WD_SLOT(slot, name, ...) &EntryThunk<name>,
#include "driver/slots.def"
#undef WD_SLOT
    &ImageStart,
};
static_assert(kHandshakeStub == kEntryCount && kStubCount == kEntryCount + 1);
static_assert(kStubBase + kStubCount * kStubStride <= kCodeSegBytes);

}  // namespace

Thunk StubThunk(int stub) { return kStubThunks[stub]; }

Thunk ResolveCodeOffset(uint16_t codeOffset) {
  if (codeOffset == kHeadJumpOffset) return &ImageStart;
  if (codeOffset < kStubBase) return nullptr;
  const uint16_t rel = static_cast<uint16_t>(codeOffset - kStubBase);
  if (rel % kStubStride != 0 || rel / kStubStride >= kStubCount) return nullptr;
  return kStubThunks[rel / kStubStride];
}

}  // namespace wd
