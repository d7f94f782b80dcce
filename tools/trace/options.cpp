// The trace's selections: --lines, --only and --entry.
#include <climits>

#include "host/entry_catalog.h"
#include "tools/help/entry_help.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"

namespace wd::tools {

// Reads the four forms of --lines into an inclusive range. On failure first and last may already
// have been changed, so the caller must not use them.
bool ParseLineRange(std::string_view text, int& first, int& last, std::string& error) {
  const auto number = [](std::string_view s, int& v) {
    // Nine digits at most keep the sum within an int: 999999999 fits, where ten digits could
    // overflow.
    if (s.empty() || s.size() > 9) return false;
    v = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    return v >= 1;
  };
  const size_t dash = text.find('-');
  bool ok;
  if (dash == std::string_view::npos) {
    ok = number(text, first);
    last = first;
  } else {
    // A missing end keeps its default, so "5-" is 5 to INT_MAX and "-9" is 1 to 9. A lone "-" is
    // refused, and so is "3-5-7", whose second half "5-7" is not a number.
    first = 1;
    last = INT_MAX;
    const std::string_view a = text.substr(0, dash), b = text.substr(dash + 1);
    ok = (a.empty() || number(a, first)) && (b.empty() || number(b, last)) &&
         !(a.empty() && b.empty());
  }
  if (!ok || first > last) {
    error = "takes A-B, A-, -B or N, lines counted from 1, not " + QuoteForMessage(text);
    return false;
  }
  return true;
}

bool ParseTraceParts(std::string_view text, unsigned& parts, std::string& error) {
  static constexpr std::pair<std::string_view, unsigned> kParts[] = {
      {"ports", kTracePorts}, {"banks", kTraceBanks},   {"dos", kTraceDos},
      {"bios", kTraceBios},   {"memory", kTraceMemory},
  };
  // Cleared first, so the result is only what this text names. Naming a part twice changes
  // nothing.
  parts = 0;
  size_t pos = 0;
  // The test is <= so that an empty text or a trailing comma still yields a last, empty word,
  // which is then refused: "ports," fails.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view word = text.substr(pos, comma - pos);
    unsigned found = 0;
    for (const auto& [name, bit] : kParts)
      if (word == name) found = bit;
    if (found == 0) {
      error = "takes ports, banks, dos, bios and memory, separated by commas, not " +
              QuoteForMessage(word);
      return false;
    }
    parts |= found;
    pos = comma + 1;
  }
  return true;
}

// Adds to slots without clearing it, so several --entry lists can build up. A bad name stops the
// reading with the slots before it already added. Repeats are kept, and EmptySelection drops them
// when it prints the names.
bool ParseEntryNames(std::string_view text, std::vector<int>& slots, std::string& error) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view word = text.substr(pos, comma - pos);
    const std::optional<int> slot = host::FindSlot(word);
    if (!slot) {
      error = "unknown entry " + QuoteForMessage(word) + EntryDidYouMean(word);
      return false;
    }
    slots.push_back(*slot);
    pos = comma + 1;
  }
  return true;
}

}  // namespace wd::tools
