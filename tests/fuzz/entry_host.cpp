/*
 * Builds the list of calls that bring a started driver to the state an input asks for; nothing is
 * run here.
 */
#include "tests/fuzz/entry_host.h"

#include "driver/entry_table.h"

namespace wd::fuzz {

std::vector<CallContext> StartCalls(const HostStart& start, uint16_t hostSeg) {
  std::vector<CallContext> calls;
  if (start.open) {
    // Far pointers go segment first; the two out-arguments sit four bytes apart, at 0100h and
    // 0104h.
    const uint16_t words[] = {hostSeg, EntryHost::kPlaceBegin, start.maxScale, hostSeg,
                              EntryHost::kPlaceBegin + 4};
    calls.emplace_back(static_cast<int>(Slot::OpenGraphics), words);
  }
  if (start.fullWindow) {
    const uint16_t window[] = {0, 0, 1023, 767};
    calls.emplace_back(static_cast<int>(Slot::SetClipWindow), window);
    const uint16_t origin[] = {0, 0};
    calls.emplace_back(static_cast<int>(Slot::SetOrigin), origin);
  }
  return calls;
}

}  // namespace wd::fuzz
