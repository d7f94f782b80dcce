// Layout of the driver image: one code segment followed by one data segment.
//
// Code segment: at 0 a near jump to the handshake, at 3 a far pointer to DescriptionText (its
// segment word is a load-time fix-up), at 7 the notice ending CR LF "$", then the entry table.
// Data segment: the driver's constant texts, its colour count and the CStringBuffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wd {

inline constexpr uint16_t kCodeSegParagraphs = 0x35D;
inline constexpr uint16_t kCodeSegBytes = kCodeSegParagraphs * 16;
inline constexpr uint16_t kDataSegBytes = 0x1610;
inline constexpr uint32_t kImageBytes = uint32_t{kCodeSegBytes} + kDataSegBytes;

// The driver's memory need: the whole code segment, the whole data segment and two paragraphs.
inline constexpr uint16_t kResidentSize = (kDataSegBytes >> 4) + 2 + kCodeSegParagraphs;
static_assert(kResidentSize == 1216);

// Code segment offsets.
inline constexpr uint16_t kHeadJumpOffset = 0;
inline constexpr uint16_t kHeadDescriptionPtrOffset = 3;
inline constexpr uint16_t kHeadNoticeOffset = 7;
inline constexpr uint16_t kEntryTableOffset = 0x0080;
inline constexpr uint16_t kHandshakeOffset = 0x0100;
inline constexpr uint16_t kEntryCodeBase = 0x0200;
inline constexpr uint16_t kEntryCodeStride = 0x0040;

// Data segment offsets.
inline constexpr uint16_t kColorCountOffset = 0x0000;
inline constexpr uint16_t kDescriptionTextOffset = 0x0010;
inline constexpr uint16_t kVersionTextOffset = 0x0040;
// CStringBuffer: a length byte and up to 255 characters, the counted form of a C string that the
// C-string text entries draw from.
inline constexpr uint16_t kCStringBufferOffset = 0x0100;
inline constexpr uint16_t kCStringBufferBytes = 256;

inline constexpr char kDescriptionText[] = "Western Digital WD90C00 1024x768 16 color";
inline constexpr char kVersionText[] = "   V4.02   12-FEB-91\r\n";
inline constexpr char kNotice[] =
    "Western Digital WD90C00 1024x768 16 color display driver V4.02 - "
    "load it from the design program\r\n$";
inline constexpr uint16_t kColorCount = 16;

static_assert(kHeadNoticeOffset + sizeof(kNotice) <= kEntryTableOffset);
static_assert(kDescriptionTextOffset + sizeof(kDescriptionText) <= kVersionTextOffset);
static_assert(kVersionTextOffset + sizeof(kVersionText) <= kCStringBufferOffset);
static_assert(kCStringBufferOffset + kCStringBufferBytes <= kDataSegBytes);

// Offsets, within the image, of the segment words the loader must relocate by adding the load
// segment. Each holds a paragraph number relative to the image's start.
inline constexpr uint16_t kImageFixups[] = {kHeadDescriptionPtrOffset + 2};

// Writes the image (kImageBytes bytes) as it stands before loading.
void WriteImage(uint8_t* out);

}  // namespace wd
