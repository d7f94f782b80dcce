/*
 * Expands the driver's slot table at compile time into one descriptive record per slot, and finds
 * a slot from an entry's name. The same constant array feeds a static check against the driver's
 * own argument counts, the exported catalog and a hash table of names. A lookup hashes the name,
 * then walks that table until it meets the name or an empty cell.
 */
#include "host/entry_catalog.h"

#include <array>
#include <cstdint>

#include "driver/entry_table.h"
#include "driver/slot_table.h"

namespace wd::host {
namespace {

#define WD_CATALOG_KIND(kind, name) ArgKind::kind
#define WD_CATALOG_NAME(kind, name) #name
// A row with no arguments gives count 0 and empty braces; places past the count stay
// value-initialized, and Words() does not read them.
#define WD_SLOT(slot, name, words, result, ...)           \
  EntryInfo{#name,                                        \
            WD_SLOT_ARG_COUNT(__VA_ARGS__),               \
            {WD_SLOT_ARGS(WD_CATALOG_KIND, __VA_ARGS__)}, \
            {WD_SLOT_ARGS(WD_CATALOG_NAME, __VA_ARGS__)}, \
            ResultKind::result},
constexpr std::array<EntryInfo, kSlotCount> kCatalog = {{
#include "driver/slots.def"
}};
#undef WD_SLOT
#undef WD_CATALOG_NAME
#undef WD_CATALOG_KIND

// A far pointer counts as two words, so a Word and a CString must match 3 in kSlotArgWords.
constexpr bool WordsMatchTheDriver() {
  for (int k = 0; k < kSlotCount; ++k)
    if (kCatalog[k].Words() != kSlotArgWords[k]) return false;
  return kSlotCount == kEntryCount;
}
static_assert(WordsMatchTheDriver());

}  // namespace

const std::array<EntryInfo, kSlotCount> kEntryCatalog = kCatalog;

namespace {

constexpr uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// The slots by name in an open-addressed table: a call script names an entry on every line.
constexpr size_t kNameTableSize = 128;  // a power of two, over twice the slots
constexpr std::array<int8_t, kNameTableSize> kNameTable = [] {
  std::array<int8_t, kNameTableSize> t{};
  t.fill(-1);
  for (int k = 0; k < kSlotCount; ++k) {
    // Linear probing with wrap-around: if cell 127 is taken, cell 0 is tried next.
    size_t i = NameHash(kCatalog[k].name) & (kNameTableSize - 1);
    while (t[i] >= 0) i = (i + 1) & (kNameTableSize - 1);
    t[i] = static_cast<int8_t>(k);
  }
  return t;
}();

}  // namespace

std::optional<int> FindSlot(std::string_view name) {
  // The walk ends because 52 slots leave empty cells among the 128.
  for (size_t i = NameHash(name) & (kNameTableSize - 1); kNameTable[i] >= 0;
       i = (i + 1) & (kNameTableSize - 1))
    if (kCatalog[kNameTable[i]].name == name) return kNameTable[i];
  return std::nullopt;
}

}  // namespace wd::host
