// The driver's own DOS block as the harness loads it, and the rule that keeps a script's raw far
// pointers out of it: the block holds the driver's code, its entry frame, its variables and its
// private stack, which no argument may make it read or write. The two ways of running the
// driver hold different bytes there (the hosted build lays no code), so a call that read them
// would draw differently on each, and one that wrote them would break the driver. Only the head
// and the data segment's first bytes (the notice, the entry table, DescriptionText, the
// version), the same on both and never written, may be read: the head's pointer leads a host to
// DescriptionText.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/image.h"
#include "host/harness.h"

namespace wd::host {

// Where the harness loads the image: the block after the host's, both the first DOS hands out.
inline constexpr uint16_t kImageSeg =
    machine::Dos::kDefaultFirstMcb + 1 + Harness::kHostParagraphs + 1;
inline constexpr uint16_t kImageDataSeg = kImageSeg + kCodeSegParagraphs;

// The bytes an entry reads or writes through one far pointer argument, from its offset on
// (wrapping within the segment), at most: out-arguments their size, a counted string its
// length byte and up to 255 characters, a C string maxLen + 1 characters up to 255, a point
// list 4 bytes a point, a bitmap its rows times its row bytes.
struct PointerReach {
  uint32_t bytes = 0;
  bool writes = false;
};
// `words` holds one word for each of the slot's declared arguments, in order (a far pointer's
// own word is not read).
PointerReach ReachOf(int slot, int arg, std::span<const uint16_t> words);

// Why the far pointer `at` (of kind `kind`, the argument `where` names), reaching `reach`, is
// refused, or "".
std::string DriverBlockRefusal(FarAddr at, PointerReach reach, ArgKind kind,
                               std::string_view where);

}  // namespace wd::host
