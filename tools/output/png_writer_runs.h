// The PNG writer's own deflate coder for paletted rows: runs of one byte become matches at
// distance 1 (what zlib's Z_RLE finds), every other byte a literal, in one block of Huffman
// codes made for the strip. Written here rather than taken from a library because the
// libraries that are fast enough choose their matching by the processor they run on, and the
// file must be the same on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wd::tools {

// Appends `data` to `out` as raw deflate: one block, then, unless `last`, an empty stored block
// (a sync flush, which brings the stream to a byte boundary) so that strips coded apart follow
// each other byte for byte; the last strip's block is the final one, padded to a byte. The
// bytes depend on `data` and `last` alone.
void DeflateRuns(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out);

}  // namespace wd::tools
