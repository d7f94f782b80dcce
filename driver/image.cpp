#include "driver/image.h"

#include "driver/entry_table.h"

namespace wd {
namespace {
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

void WriteImage(uint8_t* out) {
  for (uint32_t i = 0; i < kImageBytes; ++i) out[i] = 0;
  // Head: jmp near handshake (E9 rel16, relative to the next instruction).
  out[kHeadJumpOffset] = 0xE9;
  PutWord(out + 1, static_cast<uint16_t>(kHandshakeOffset - 3));
  PutWord(out + kHeadDescriptionPtrOffset, kDescriptionTextOffset);
  PutWord(out + kHeadDescriptionPtrOffset + 2, kCodeSegParagraphs);
  for (size_t i = 0; i + 1 < sizeof(kNotice); ++i) out[kHeadNoticeOffset + i] = static_cast<uint8_t>(kNotice[i]);
  for (int k = 0; k < kEntryCount; ++k) PutWord(out + kEntryTableOffset + 2 * k, EntryCodeOffset(k));
  // Every routine's first byte is a far return, so the image reads sensibly in a dump.
  out[kHandshakeOffset] = 0xCB;
  for (int k = 0; k < kEntryCount; ++k) out[EntryCodeOffset(k)] = 0xCB;

  uint8_t* data = out + kCodeSegBytes;
  PutWord(data + kColorCountOffset, kColorCount);
  for (size_t i = 0; i < sizeof(kDescriptionText); ++i) data[kDescriptionTextOffset + i] = static_cast<uint8_t>(kDescriptionText[i]);
  for (size_t i = 0; i < sizeof(kVersionText); ++i) data[kVersionTextOffset + i] = static_cast<uint8_t>(kVersionText[i]);
}

}  // namespace wd
