#include "host/entry_catalog.h"

#include "driver/entry_table.h"
#include "driver/slot_table.h"

namespace wd::host {
namespace {

#define WD_CATALOG_KIND(kind, name) ArgKind::kind
#define WD_CATALOG_NAME(kind, name) #name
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

constexpr bool WordsMatchTheDriver() {
  for (int k = 0; k < kSlotCount; ++k)
    if (kCatalog[k].Words() != kSlotArgWords[k]) return false;
  return kSlotCount == kEntryCount;
}
static_assert(WordsMatchTheDriver());

}  // namespace

const std::array<EntryInfo, kSlotCount> kEntryCatalog = kCatalog;

std::optional<int> FindSlot(std::string_view name) {
  for (int k = 0; k < kSlotCount; ++k)
    if (kEntryCatalog[k].name == name) return k;
  return std::nullopt;
}

}  // namespace wd::host
