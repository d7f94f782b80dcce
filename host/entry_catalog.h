// What the host knows of each slot: its name, its arguments in declaration order with the kind
// of memory a far pointer addresses and the name the entry's declaration gives them, and its
// result. Made from the driver's slot table (driver/slots.def).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wd::host {

enum class ArgKind : uint8_t {
  Word,            // unsigned word
  Int,             // signed word
  CountedString,   // far pointer: length byte, then characters
  CString,         // far pointer: characters up to a zero byte
  OutWord,         // far pointer to a word the entry writes
  OutByte,         // far pointer to a byte the entry writes
  OutCaptureInfo,  // far pointer to three words the entry writes
  Points,          // far pointer to a list of word pairs
  Bitmap,          // far pointer to bitmap rows
};

enum class ResultKind : uint8_t { None, Word, Byte, FarPointer };

inline constexpr bool IsFarPointer(ArgKind k) { return k != ArgKind::Word && k != ArgKind::Int; }

struct EntryInfo {
  std::string_view name;
  uint8_t argCount;
  std::array<ArgKind, 8> args;
  // The arguments' names as the entry declarations give them, in declaration order.
  std::array<std::string_view, 8> argNames;
  ResultKind result;

  constexpr uint16_t Words() const {
    uint16_t w = 0;
    for (uint8_t i = 0; i < argCount; ++i)
      w = static_cast<uint16_t>(w + (IsFarPointer(args[i]) ? 2 : 1));
    return w;
  }
};

inline constexpr int kSlotCount = 52;
extern const std::array<EntryInfo, kSlotCount> kEntryCatalog;

// The slot of an entry name, or nothing.
std::optional<int> FindSlot(std::string_view name);

}  // namespace wd::host
