// The call list a 16-bit DOS host loader replays: the calls of a call script as slot numbers and
// argument words, with the strings, point lists, bitmaps and out-arguments laid out one after
// the other in a data block whose far pointers the loader points at the block once it is in
// memory. All numbers are little-endian.
//
//   0   4  "WDCL"
//   4   2  format version (1)
//   6   2  HostMagic for the handshake
//   8   2  number of calls
//   10  2  bytes of call records
//   12  2  bytes of data
//   14  2  0
//   16     the call records, each: slot (1 byte), argument words (1 byte), relocation mask
//          (2 bytes), then the words in declaration order. Bit i of the mask marks word i as
//          the segment word of a far pointer into the data (written 0; the loader puts the
//          data's segment there); word i + 1 is then the pointer's offset within the data.
//   ..     the data
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/entry_catalog.h"
#include "tools/script/script.h"

namespace wd::dos {

inline constexpr char kCallListMagic[4] = {'W', 'D', 'C', 'L'};
inline constexpr uint16_t kCallListVersion = 1;
inline constexpr uint32_t kCallListHeaderBytes = 16;
// Both the records and the data must fit one real-mode segment, with room to spare.
inline constexpr uint32_t kCallListMaxSectionBytes = 0xFFF0;

// An out-argument's place in the data, which the loader writes back to a file after the calls.
struct OutPlace {
  std::string name;
  host::ArgKind kind = host::ArgKind::OutWord;
  size_t call = 0;  // index of the call among the list's calls
  uint16_t offset = 0;
  uint16_t size = 0;
};

struct CallList {
  uint16_t hostMagic = tools::kDefaultHostMagic;
  std::vector<int> slots;  // slot of each call
  std::vector<int> lines;  // script line of each call
  std::vector<OutPlace> outs;
  std::vector<uint8_t> data;   // the data as the loader receives it
  std::vector<uint8_t> bytes;  // the whole file
};

struct EncodeResult {
  CallList list;
  std::vector<tools::ScriptError> errors;
  bool ok() const { return errors.empty(); }
};

// Encodes the calls of a script that read without errors. `.handshake` before the first call
// sets the HostMagic and `.pause` is passed over; the loader reads the screen once, after the
// last call, so `.png` and `.dump` are refused, as is a second handshake, and it runs on the
// machine it is started on, so `.machine` is refused. Every refusal is a FILE:LINE error.
EncodeResult EncodeCallList(tools::ScriptText& script);

// The argument word counts of the slots as nasm definitions, for the loader and the stand-in
// image: `%assign SLOT_COUNT 52` and `%assign SLOT_WORDS_k n` for each slot k.
std::string SlotWordsNasm();

}  // namespace wd::dos
