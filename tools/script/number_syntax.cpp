/*
 * Converts between integers and the written number forms, refusing a word with a foreign digit or
 * with no digits left after its sign, prefix or suffix.
 */
#include "tools/script/number_syntax.h"

namespace wd::tools {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above both bases, so the digit check in ParseNumber refuses it.
  return 99;
}

}  // namespace

std::optional<int64_t> ParseNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && (s.back() == 'h' || s.back() == 'H')) {
    base = 16;
    s.remove_suffix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (const char c : s) {
    const int d = DigitValue(c);
    // Checked even after the value stops growing, so a bad digit late in a long number still
    // fails.
    if (d >= base) return std::nullopt;
    // Past a hundred million the value is out of range anyway; stop growing to avoid overflow.
    if (v < 100000000) v = v * base + d;
  }
  return negative ? -v : v;
}

std::string ParagraphsText(uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "h";
  do {
    // Digits come out lowest first, hence the insertion at the front: 2, 4, E gives E42h.
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

}  // namespace wd::tools
