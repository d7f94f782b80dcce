// A deflate coder made for screens: a zlib stream whose only matches are a run of the byte before
// (distance 1) and the same bytes one row up (distance: the row's length). A drawing is mostly
// background, long runs of one byte, and rows that repeat the row above them but for a few bytes;
// those two kinds of match find nearly all of what a general coder finds, at a few comparisons a
// byte instead of a hash search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wd::tools {

// The zlib stream of `data`, taken as rows of `rowBytes` bytes each (the last may be short;
// `rowBytes` is 1 to 32768): the header, a block with codes of its own for each of four strips of
// rows (one for less than 64 KB), and the Adler-32. The strips are coded on up to `threads`
// threads, 0 for one a processor; the bytes do not depend on it.
std::vector<uint8_t> DeflateRows(std::span<const uint8_t> data, size_t rowBytes,
                                 unsigned threads = 0);

}  // namespace wd::tools
