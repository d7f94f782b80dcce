/*
 * Maps a code offset of the driver back to the C++ thunk that runs there. Slots sit at evenly
 * spaced offsets from kEntryCodeBase: EntryCodeOffset turns a slot into its offset, and
 * ResolveCodeOffset inverts that and indexes kThunks. WriteImage stores the same offsets in the
 * image's entry table, so both directions must keep using one base and stride. Compile-time checks
 * compare the entries' signatures with the slot table's word counts.
 */
#include "driver/entry_table.h"

#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/handshake.h"
#include "driver/image.h"

namespace wd {
namespace {

// The index is the slot number, so the order must be the slot table's. kSignatureWords repeats the
// order by hand; change both together, since the assertion reads only that list.
constexpr Thunk kThunks[kEntryCount] = {
    &EntryThunk<OpenGraphics>, &EntryThunk<CloseGraphics>, &EntryThunk<AllocBuffers>,
    &EntryThunk<FreeBuffers>, &EntryThunk<GetCaptureBuffer>, &EntryThunk<ShowBanner>,
    &EntryThunk<GetScreenSize>, &EntryThunk<GetColor>, &EntryThunk<SetColor>,
    &EntryThunk<GetScale>, &EntryThunk<SetScale>, &EntryThunk<SetClipWindow>,
    &EntryThunk<SetOrigin>, &EntryThunk<ShowCursor>, &EntryThunk<SetCursorStyle>,
    &EntryThunk<SaveState>, &EntryThunk<RestoreState>, &EntryThunk<DrawArc>,
    &EntryThunk<NopEntry18>, &EntryThunk<BusLine>, &EntryThunk<BusLineRel>,
    &EntryThunk<DrawOval>, &EntryThunk<DrawOvalRel>, &EntryThunk<DashedLine>,
    &EntryThunk<DashedLineRel>, &EntryThunk<DrawGrid>, &EntryThunk<DrawGridOffset>,
    &EntryThunk<PlotPoints>, &EntryThunk<Line>, &EntryThunk<LineRel>, &EntryThunk<MoveTo>,
    &EntryThunk<MoveRel>, &EntryThunk<DrawBitmapRel>, &EntryThunk<TextCStr>,
    &EntryThunk<TextCStrRel>, &EntryThunk<StrokeTextCStr>, &EntryThunk<StrokeTextCStrRel>,
    &EntryThunk<Text>, &EntryThunk<TextRel>, &EntryThunk<StrokeText>, &EntryThunk<StrokeTextRel>,
    &EntryThunk<WideLine>, &EntryThunk<WideLineRel>, &EntryThunk<EraseBox>,
    &EntryThunk<FillBox>, &EntryThunk<InvertBox>, &EntryThunk<SetXorMonoMode>,
    &EntryThunk<SetOrMode>, &EntryThunk<SetXorMode>, &EntryThunk<SaveRegion>,
    &EntryThunk<RestoreRegion>, &EntryThunk<CaptureRows>,
};

// Each entry's signature must take exactly the words its slot declares.
constexpr uint16_t kSignatureWords[kEntryCount] = {
    kEntryWords<OpenGraphics>, kEntryWords<CloseGraphics>, kEntryWords<AllocBuffers>,
    kEntryWords<FreeBuffers>, kEntryWords<GetCaptureBuffer>, kEntryWords<ShowBanner>,
    kEntryWords<GetScreenSize>, kEntryWords<GetColor>, kEntryWords<SetColor>,
    kEntryWords<GetScale>, kEntryWords<SetScale>, kEntryWords<SetClipWindow>,
    kEntryWords<SetOrigin>, kEntryWords<ShowCursor>, kEntryWords<SetCursorStyle>,
    kEntryWords<SaveState>, kEntryWords<RestoreState>, kEntryWords<DrawArc>,
    kEntryWords<NopEntry18>, kEntryWords<BusLine>, kEntryWords<BusLineRel>,
    kEntryWords<DrawOval>, kEntryWords<DrawOvalRel>, kEntryWords<DashedLine>,
    kEntryWords<DashedLineRel>, kEntryWords<DrawGrid>, kEntryWords<DrawGridOffset>,
    kEntryWords<PlotPoints>, kEntryWords<Line>, kEntryWords<LineRel>, kEntryWords<MoveTo>,
    kEntryWords<MoveRel>, kEntryWords<DrawBitmapRel>, kEntryWords<TextCStr>,
    kEntryWords<TextCStrRel>, kEntryWords<StrokeTextCStr>, kEntryWords<StrokeTextCStrRel>,
    kEntryWords<Text>, kEntryWords<TextRel>, kEntryWords<StrokeText>, kEntryWords<StrokeTextRel>,
    kEntryWords<WideLine>, kEntryWords<WideLineRel>, kEntryWords<EraseBox>,
    kEntryWords<FillBox>, kEntryWords<InvertBox>, kEntryWords<SetXorMonoMode>,
    kEntryWords<SetOrMode>, kEntryWords<SetXorMode>, kEntryWords<SaveRegion>,
    kEntryWords<RestoreRegion>, kEntryWords<CaptureRows>,
};

// EntryThunk removes two bytes per signature word on return, so a differing count would leave the
// host's stack pointer wrong.
constexpr bool SignaturesMatchSlots() {
  for (int k = 0; k < kEntryCount; ++k)
    if (kSignatureWords[k] != kSlotArgWords[k]) return false;
  return true;
}
static_assert(SignaturesMatchSlots(), "an entry's arguments differ from its slot's word count");
// The last entry's full stride must fit in the code segment, which also keeps the 16-bit cast in
// EntryCodeOffset lossless.
static_assert(kEntryCodeBase + kEntryCount * kEntryCodeStride <= kCodeSegBytes);

}  // namespace

// The slot is not range-checked; callers pass 0 to kEntryCount - 1.
uint16_t EntryCodeOffset(int slot) {
  return static_cast<uint16_t>(kEntryCodeBase + slot * kEntryCodeStride);
}

Thunk ResolveCodeOffset(uint16_t codeOffset) {
  if (codeOffset == kHeadJumpOffset || codeOffset == kHandshakeOffset) return &HandshakeStart;
  // Must come before the subtraction, which would wrap a lower offset to a large unsigned value.
  if (codeOffset < kEntryCodeBase) return nullptr;
  const uint16_t rel = static_cast<uint16_t>(codeOffset - kEntryCodeBase);
  // Only the first byte of an entry counts: base + 2 * stride yields kThunks[2], AllocBuffers,
  // while base + 52 * stride is past the last slot and yields nullptr.
  if (rel % kEntryCodeStride != 0 || rel / kEntryCodeStride >= kEntryCount) return nullptr;
  return kThunks[rel / kEntryCodeStride];
}

}  // namespace wd
