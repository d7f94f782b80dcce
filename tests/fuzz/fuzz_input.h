// A forward-only reader over a fuzzer's input bytes. Reading past the end yields zeros, so every
// input, however short, decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wd::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}

  bool Empty() const { return n_ == 0; }
  size_t Remaining() const { return n_; }

  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint16_t Word() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }

  // An argument word, shaped so that most values are ones an entry treats specially: small
  // offsets, screen coordinates, the boundaries of 8, 16 and the screen, and any raw word.
  uint16_t ArgWord() {
    static constexpr uint16_t kInteresting[32] = {
        0,     1,      2,      7,      8,      15,     16,     127,    128,    255,        256,
        511,   512,    767,    768,    1023,   1024,   2047,   4096,   8191,   16383,      16384,
        32767, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0xFC00, 0xFD00, 0xFF00, 0x7FF0, 0x4000 + 1,
    };
    const uint8_t b = Byte();
    if (b < 0x40) return static_cast<uint16_t>(static_cast<int16_t>(b) - 0x20);  // -32..31
    if (b < 0x80) return static_cast<uint16_t>(((b & 0x0F) << 8) | Byte());      // 0..4095
    if (b < 0xA0) return kInteresting[b & 0x1F];
    if (b < 0xB0) return static_cast<uint16_t>(-static_cast<int16_t>(((b & 0x0F) << 8) | Byte()));
    return Word();
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace wd::fuzz
