// Layout of the driver image: one code segment followed by one data segment, both of a fixed
// size (driver/image_layout.h), so that both builds report the same resident size and entry
// table and lay out the same head and load-time data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/image_layout.h"

namespace wd {

inline constexpr uint16_t kCodeSegParagraphs = WD_CODE_PARAGRAPHS;
inline constexpr uint32_t kCodeSegBytes = uint32_t{kCodeSegParagraphs} * 16;
inline constexpr uint16_t kDataSegBytes = WD_DATA_BYTES;
inline constexpr uint16_t kStackBytes = WD_STACK_BYTES;
inline constexpr uint32_t kImageBytes = kCodeSegBytes + kDataSegBytes;
static_assert(kCodeSegBytes <= 0x10000 && kDataSegBytes < 0x10000 && kDataSegBytes % 16 == 0);

// The driver's memory need: the whole code segment, the whole data segment with the private
// stack, and two paragraphs.
inline constexpr uint16_t kResidentSize = (kDataSegBytes >> 4) + 2 + kCodeSegParagraphs;

// Code segment offsets.
inline constexpr uint16_t kHeadJumpOffset = WD_HEAD_JUMP;
inline constexpr uint16_t kHeadDescriptionPtrOffset = WD_HEAD_DESCRIPTION_PTR;
inline constexpr uint16_t kHeadNoticeOffset = WD_HEAD_NOTICE;
inline constexpr uint16_t kEntryTableOffset = WD_ENTRY_TABLE;
inline constexpr uint16_t kDataSegWordOffset = WD_FRAME_DATA_SEG;
inline constexpr uint16_t kStubBase = WD_STUB_BASE;
inline constexpr uint16_t kStubStride = WD_STUB_STRIDE;
inline constexpr int kStubCount = WD_STUB_COUNT;
inline constexpr int kHandshakeStub = WD_HANDSHAKE_STUB;
inline constexpr uint16_t kStubReturnOffset = WD_STUB_RETURN;
// Code offset of entry stub k: slot k's for k below 52, where the EntryTable points, then the
// handshake's.
constexpr uint16_t StubOffset(int stub) {
  return static_cast<uint16_t>(kStubBase + stub * kStubStride);
}
inline constexpr uint16_t kHandshakeOffset = StubOffset(kHandshakeStub);

// Data segment offsets.
inline constexpr uint16_t kColorCountOffset = WD_DATA_COLOR_COUNT;
inline constexpr uint16_t kDescriptionTextOffset = WD_DATA_DESCRIPTION;
inline constexpr uint16_t kVersionTextOffset = WD_DATA_VERSION;
inline constexpr uint16_t kVariablesOffset = WD_DATA_VARIABLES;
// The private stack's top, where an entry's stack starts and where DOS starts the image.
inline constexpr uint16_t kStackTop = kDataSegBytes;

inline constexpr char kDescriptionText[] = "Western Digital WD90C00 1024x768 16 color";
inline constexpr char kVersionText[] = "   V4.02   12-FEB-91\r\n";
inline constexpr char kNotice[] =
    "Western Digital WD90C00 1024x768 16 color display driver V4.02 - "
    "load it from the design program\r\n$";
inline constexpr uint16_t kColorCount = 16;

static_assert(kHeadNoticeOffset + sizeof(kNotice) <= kEntryTableOffset);
static_assert(kDescriptionTextOffset + sizeof(kDescriptionText) <= kVersionTextOffset);
static_assert(kVersionTextOffset + sizeof(kVersionText) <= kVariablesOffset);

// Offsets, within the image, of the segment words the loader must relocate by adding the load
// segment. Each holds a paragraph number relative to the image's start.
inline constexpr uint16_t kImageFixups[] = {kHeadDescriptionPtrOffset + 2, kDataSegWordOffset};

}  // namespace wd
