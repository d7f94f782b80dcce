// Runs of window accesses: a span's latched writes, a column's, and the copies through the
// latches. Each run is cut into pieces that stay inside one 32 KB half of the window, so that
// one bank base serves the whole piece; a piece wholly inside display memory is done on the
// cells directly, with the write path chosen once for the piece and, for spans, four cells at a
// time.
#include <algorithm>
#include <cstring>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

constexpr uint32_t kHalfWindow = 0x8000;

// Four cells as one SSE2 word (a GCC/Clang vector extension).
using Cells4 = uint32_t __attribute__((vector_size(16)));

// Applies op to n cells from p, step cells apart.
template <class Op>
void ForEachCell(uint32_t* p, uint32_t n, uint32_t step, Op op) {
  if (step == 1) {
    uint32_t* const end = p + n;
    for (; end - p >= 4; p += 4) {
      Cells4 c;
      std::memcpy(&c, p, sizeof c);
      c = op(c);
      std::memcpy(p, &c, sizeof c);
    }
    for (; p != end; ++p) *p = op(*p);
    return;
  }
  for (; n > 0; --n, p += step) *p = op(*p);
}

// Steps of `step` from `offset` that stay in its 32 KB half, at most `count`. Offsets wrap at
// 64 KB, and the halves end at 7FFFh and FFFFh, so a piece never wraps.
uint32_t PieceLength(uint16_t offset, uint32_t count, uint32_t step) {
  const uint32_t room = kHalfWindow - 1 - (offset & (kHalfWindow - 1));
  return std::min(count, room / step + 1);
}

}  // namespace

void Adapter::LatchedPiece(uint32_t* p, uint32_t n, uint32_t step, uint8_t value) {
  // Every byte is read before it is written, and no byte is written twice, so the latches end
  // holding the last byte as it was.
  const uint32_t last = p[(n - 1) * step];
  const uint32_t d = Spread(value);
  const uint32_t mm = Bits(mapMask32_);
  switch (writePath_) {
    case WritePath::kLatches:
      break;  // each byte gets back what it held
    case WritePath::kReplace:
      ForEachCell(p, n, step, [d, mm](auto c) { return c ^ ((d ^ c) & mm); });
      break;
    case WritePath::kAnd:
      ForEachCell(p, n, step, [m = d | ~mm](auto c) { return c & m; });
      break;
    case WritePath::kOr:
      ForEachCell(p, n, step, [m = d & mm](auto c) { return c | m; });
      break;
    case WritePath::kXor:
      ForEachCell(p, n, step, [m = d & mm](auto c) { return c ^ m; });
      break;
    default:
      for (; n > 0; --n, p += step) {
        latch_ = AsWord(*p);
        *p ^= (CombineGeneral(value) ^ *p) & mm;
      }
      break;
  }
  latch_ = AsWord(last);
}

void Adapter::LatchedWriteRun(uint16_t offset, uint16_t count, uint16_t step, uint8_t value) {
  if (step == 0 || step >= kHalfWindow) {
    // The same byte again and again, or steps that go backwards through the window: one access
    // pair at a time.
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t o = static_cast<uint16_t>(offset + i * step);
      (void)WindowRead(o);
      WindowWrite(o, value);
    }
    return;
  }
  uint32_t left = count;
  while (left > 0) {
    const uint32_t n = PieceLength(offset, left, step);
    const uint32_t addr = WindowToDisplay(offset);
    if (addr + (n - 1) * step < planeBytes_) {
      counters_.windowReads += n;
      counters_.windowWrites += n;
      LatchedPiece(mem_.data() + addr, n, step, value);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        const uint16_t o = static_cast<uint16_t>(offset + i * step);
        (void)WindowRead(o);
        WindowWrite(o, value);
      }
    }
    offset = static_cast<uint16_t>(offset + n * step);
    left -= n;
  }
}

void Adapter::LatchCopyPiece(const uint32_t* from, uint32_t* to, uint32_t n) {
  const uint32_t mm = Bits(mapMask32_);
  if (to > from && to < from + n) {
    // The copy runs forward into bytes it has yet to read: byte by byte, as the loop does.
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t l = from[i];
      to[i] ^= (l ^ to[i]) & mm;
      latch_ = AsWord(l);
    }
    return;
  }
  // Every byte is read before anything overwrites it.
  const uint32_t last = from[n - 1];
  if (mm == 0xFFFFFFFFu) {
    std::memmove(to, from, n * sizeof(uint32_t));
  } else {
    for (uint32_t i = 0; i < n; ++i) to[i] ^= (from[i] ^ to[i]) & mm;
  }
  latch_ = AsWord(last);
}

void Adapter::CopyRun(uint16_t from, uint16_t to, uint16_t count) {
  uint32_t left = count;
  while (left > 0) {
    const uint32_t n = std::min(PieceLength(from, left, 1), PieceLength(to, left, 1));
    const uint32_t src = WindowToDisplay(from);
    const uint32_t dst = WindowToDisplay(to);
    if (writePath_ == WritePath::kLatches && src + n <= planeBytes_ && dst + n <= planeBytes_) {
      counters_.windowReads += n;
      counters_.windowWrites += n;
      LatchCopyPiece(mem_.data() + src, mem_.data() + dst, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        WindowWrite(static_cast<uint16_t>(to + i), WindowRead(static_cast<uint16_t>(from + i)));
      }
    }
    from = static_cast<uint16_t>(from + n);
    to = static_cast<uint16_t>(to + n);
    left -= n;
  }
}

}  // namespace wd::machine
