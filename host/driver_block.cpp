/*
 * Decides whether a far pointer argument would touch the memory block the driver is loaded into,
 * and words the refusal if so. ReachOf turns an argument's kind and its sibling arguments into a
 * byte count and a direction; DriverBlockRefusal then walks those bytes as linear addresses. Reads
 * that stay within the constant heads are let through, and for strings the real length is taken
 * from a relocated copy of the image.
 */
#include "host/driver_block.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "host/load_module.h"

namespace wd::host {
namespace {

// The longest string an entry reads.
constexpr int32_t kLongestString = 255;

constexpr uint32_t kBlockBegin = (uint32_t{kImageSeg} - 1) * 16;  // its control block
constexpr uint32_t kBlockEnd = (uint32_t{kImageSeg} + Harness::kImageBlockParagraphs) * 16;
// The bytes both drivers hold alike and no call writes.
constexpr uint32_t kCodeHeadBegin = uint32_t{kImageSeg} * 16;
constexpr uint32_t kCodeHeadEnd = kCodeHeadBegin + WD_FRAME_DATA_SEG;
constexpr uint32_t kDataHeadBegin = uint32_t{kImageDataSeg} * 16;
constexpr uint32_t kDataHeadEnd = kDataHeadBegin + WD_DATA_VARIABLES;

bool InHead(uint32_t linear) {
  return (linear >= kCodeHeadBegin && linear < kCodeHeadEnd) ||
         (linear >= kDataHeadBegin && linear < kDataHeadEnd);
}

// The image's bytes as loaded, fix-ups applied.
const std::vector<uint8_t>& LoadedImage() {
  // Built on the first call and kept, so the fix-ups are applied once.
  static const std::vector<uint8_t> bytes = [] {
    LoadModule m = NativeImage();
    // Each fix-up names a little-endian word to which the load segment is added: bytes 10 00
    // become kImageSeg + 0x10, low byte first.
    for (const uint32_t fix : m.fixups) {
      const uint16_t v =
          static_cast<uint16_t>((m.bytes[fix] | (m.bytes[fix + 1] << 8)) + kImageSeg);
      m.bytes[fix] = static_cast<uint8_t>(v);
      m.bytes[fix + 1] = static_cast<uint8_t>(v >> 8);
    }
    return m.bytes;
  }();
  return bytes;
}

// Call only for an address InHead accepts. One index serves both heads because the data segment
// lies in the same module, kCodeSegParagraphs after the code.
uint8_t HeadByte(uint32_t linear) { return LoadedImage()[linear - kCodeHeadBegin]; }

// The offset wraps within its segment as on the processor: 1000:FFFF with i = 1 gives linear
// 0x10000, not 0x20000.
uint32_t LinearOf(FarAddr at, uint32_t i) {
  return uint32_t{at.seg} * 16 + static_cast<uint16_t>(at.off + i);
}

std::string Far(uint32_t seg, uint32_t off) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", seg & 0xFFFF, off & 0xFFFF);
  return buf;
}

}  // namespace

PointerReach ReachOf(int slot, int arg, std::span<const uint16_t> words) {
  const EntryInfo& info = kEntryCatalog[static_cast<size_t>(slot)];
  // Looks a sibling argument up by its declared name; a name the slot lacks reads as 0.
  const auto word = [&](std::string_view name) -> uint16_t {
    for (uint8_t i = 0; i < info.argCount; ++i)
      if (info.argNames[i] == name) return words[i];
    return 0;
  };
  switch (info.args[static_cast<size_t>(arg)]) {
    case ArgKind::OutWord:
      return {2, true};
    case ArgKind::OutByte:
      return {1, true};
    case ArgKind::OutCaptureInfo:
      return {6, true};
    case ArgKind::CountedString:
      return {1 + static_cast<uint32_t>(kLongestString), false};
    case ArgKind::CString: {
      const int32_t maxLen = static_cast<int16_t>(word("maxLen"));
      // maxLen is signed: 10 gives 11 bytes, 300 is held at 255, and -1 or less gives 0, which is
      // never refused.
      return {static_cast<uint32_t>(std::clamp<int32_t>(maxLen + 1, 0, kLongestString)), false};
    }
    case ArgKind::Points: {
      const int32_t count = static_cast<int16_t>(word("count"));
      // A count of 0 or less is taken as one point, 4 bytes. 20000 points would be 80000 bytes,
      // capped at 65536 because wrapping offsets reach no new bytes beyond that.
      return {std::min<uint32_t>(4u * static_cast<uint32_t>(std::max(count, 1)), 0x10000), false};
    }
    case ArgKind::Bitmap:
      return {std::min<uint32_t>(uint32_t{word("rows")} * word("rowBytes"), 0x10000), false};
    default:
      return {};
  }
}

// An empty result means accepted. Writes get no exemption for the heads.
std::string DriverBlockRefusal(FarAddr at, PointerReach reach, ArgKind kind,
                               std::string_view where) {
  if (reach.bytes == 0) return "";
  const uint32_t first = LinearOf(at, 0);
  // A string that starts in the head is read as far as its bytes say, which are known.
  if (!reach.writes && InHead(first)) {
    uint32_t n = reach.bytes;
    if (kind == ArgKind::CountedString) {
      // At least one character is counted even for length 0, so an empty string needs two bytes in
      // the head.
      n = 1u + std::max<uint32_t>(HeadByte(first), 1);
    } else if (kind == ArgKind::CString) {
      for (uint32_t i = 0; i < reach.bytes; ++i)
        if (!InHead(LinearOf(at, i)) || HeadByte(LinearOf(at, i)) == 0) {
          // Counts the terminating zero, or the first byte outside the head, which then makes the
          // test below fail.
          n = i + 1;
          break;
        }
    }
    bool inHead = true;
    for (uint32_t i = 0; i < n && inHead; ++i) inHead = InHead(LinearOf(at, i));
    if (inHead) return "";
  }
  bool reaches = false;
  // Tests every byte, since a reach that wraps in its segment is not one linear range and checking
  // its ends could miss the block.
  for (uint32_t i = 0; i < reach.bytes && !reaches; ++i) {
    const uint32_t linear = LinearOf(at, i);
    reaches = linear >= kBlockBegin && linear < kBlockEnd;
  }
  if (!reaches) return "";
  return "the far pointer " + Far(at.seg, at.off) + std::string(where) + " " +
         (reach.writes ? "writes" : "reads") + " into the driver's own memory, " +
         Far(kImageSeg - 1, 0) + " to " + Far(kImageSeg + Harness::kImageBlockParagraphs - 1, 0xF) +
         ": its code, entry frame, variables and stack; of it only the head and DescriptionText "
         "may be read";
}

}  // namespace wd::host
