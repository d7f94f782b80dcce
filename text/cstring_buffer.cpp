#include "text/cstring_buffer.h"

#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {
namespace {
constexpr int32_t kMaxCountedLength = 255;
}  // namespace

FarPtr CStringBuffer() { return FarPtr{kCStringBufferOffset, platform::SegData()}; }

FarPtr ConvertToCStringBuffer(int16_t maxLen, FarPtr string) {
  const FarPtr buffer = CStringBuffer();
  int32_t limit = int32_t{maxLen} + 1;
  if (maxLen < 0) limit = 0;
  if (limit > kMaxCountedLength) limit = kMaxCountedLength;
  int32_t n = 0;
  while (n < limit && string.Byte(static_cast<uint16_t>(n)) != 0) {
    buffer.Plus(static_cast<uint16_t>(1 + n)).SetByte(string.Byte(static_cast<uint16_t>(n)));
    ++n;
  }
  buffer.SetByte(static_cast<uint8_t>(n));
  // An empty result must not read as the selector string (length 0, then FFh) through a
  // character left over from an earlier conversion.
  if (n == 0) buffer.Plus(1).SetByte(0);
  return buffer;
}

}  // namespace wd
