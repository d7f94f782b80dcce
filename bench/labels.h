// Part labels for the text cases: reference designators and values as a schematic shows them.
#pragma once

#include <string>

#include "bench/workload.h"

namespace wd::bench {

// A label of about `length` characters, e.g. "R104 4K7 1%" or "U12 74HC245".
inline std::string Label(Dice& dice, int length) {
  static const char kPrefix[] = "RCULQDJT";
  static const char kBody[] = "0123456789ABCDEFHKNPSVXZ%-";
  std::string s(1, kPrefix[dice.Uniform(0, 7)]);
  s += std::to_string(dice.Uniform(1, 299));
  s += ' ';
  while (static_cast<int>(s.size()) < length) s += kBody[dice.Uniform(0, sizeof kBody - 2)];
  return s;
}

}  // namespace wd::bench
