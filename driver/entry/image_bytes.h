// The bytes both builds lay at the start of each segment of the image, made once here: the code
// segment's head, entry table and entry frame, and the data segment's constants and the load-
// time values of the driver's variables. The 16-bit build places them with its linker script;
// the hosted build's harness writes them into the image it lays itself.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "driver/image.h"
#include "driver/variables.h"

namespace wd {

inline constexpr uint16_t kCodeHeadBytes = kStubBase;
inline constexpr uint16_t kDataHeadBytes = kVariablesOffset + kVariablesBytes;

namespace detail {
template <size_t N>
constexpr void PutWord(std::array<uint8_t, N>& a, uint16_t at, uint16_t v) {
  a[at] = static_cast<uint8_t>(v);
  a[at + 1] = static_cast<uint8_t>(v >> 8);
}
template <size_t N, size_t M>
constexpr void PutText(std::array<uint8_t, N>& a, uint16_t at, const char (&text)[M],
                       size_t length) {
  for (size_t i = 0; i < length; ++i) a[at + i] = static_cast<uint8_t>(text[i]);
}
}  // namespace detail

// Code segment offsets 0 to kStubBase: the near jump to the handshake's stub (E9 rel16, relative
// to the next instruction), the far pointer to DescriptionText with the data segment's paragraph
// relative to the image (a fix-up), the notice up to its "$", the EntryTable, and the entry frame
// whose first word is the data segment's paragraph again (a fix-up).
constexpr std::array<uint8_t, kCodeHeadBytes> CodeHead() {
  std::array<uint8_t, kCodeHeadBytes> h{};
  h[kHeadJumpOffset] = 0xE9;
  detail::PutWord(h, kHeadJumpOffset + 1, static_cast<uint16_t>(kHandshakeOffset - 3));
  detail::PutWord(h, kHeadDescriptionPtrOffset, kDescriptionTextOffset);
  detail::PutWord(h, kHeadDescriptionPtrOffset + 2, kCodeSegParagraphs);
  detail::PutText(h, kHeadNoticeOffset, kNotice, sizeof(kNotice) - 1);
  for (uint16_t k = 0; k < kHandshakeStub; ++k)
    detail::PutWord(h, static_cast<uint16_t>(kEntryTableOffset + 2 * k), StubOffset(k));
  detail::PutWord(h, kDataSegWordOffset, kCodeSegParagraphs);
  return h;
}

// Data segment offsets 0 to kDataHeadBytes: ColorCount, DescriptionText and the version text,
// each zero-terminated, then the driver's variables with their load-time values.
constexpr std::array<uint8_t, kDataHeadBytes> DataHead() {
  std::array<uint8_t, kDataHeadBytes> d{};
  detail::PutWord(d, kColorCountOffset, kColorCount);
  detail::PutText(d, kDescriptionTextOffset, kDescriptionText, sizeof(kDescriptionText));
  detail::PutText(d, kVersionTextOffset, kVersionText, sizeof(kVersionText));
  const auto variables = std::bit_cast<std::array<uint8_t, kVariablesBytes>>(DriverVariables{});
  for (uint16_t i = 0; i < kVariablesBytes; ++i) d[kVariablesOffset + i] = variables[i];
  return d;
}

}  // namespace wd
