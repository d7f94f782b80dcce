// `wd1024 planes2png PLANES.BIN -o OUT.png`: a plane dump as a picture, the same PNG that
// `render` writes of the same display memory. A dump is what the DOS host loader writes, and
// what a script's `.dump planes` and `.dump offscreen` give together: planes 0, 1, 2 and 3 in
// turn, each whole (128 bytes a row, bit 7 the leftmost pixel).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "tools/output/picture.h"

namespace wd::tools {

struct Planes2PngOptions {
  std::string dump;  // "-" for standard input
  std::string output;
  PictureRows rows = PictureRows::Screen;
  int zoom = 1;
};

// The plane size of a dump of `bytes` bytes: one of the sizes the stand-in's planes come in
// (96, 128 or 256 KB), four of them; nothing when there is no such size.
std::optional<uint32_t> DumpPlaneBytes(uint64_t bytes);

// Reads the dump, writes the PNG; reports errors on `err` as "wd1024 planes2png: ...". Returns
// the exit status: 0, 1 when the PNG cannot be written, 2 for a dump that is no plane dump or
// has no such rows.
int RunPlanes2Png(const Planes2PngOptions& options, std::ostream& err);

}  // namespace wd::tools
