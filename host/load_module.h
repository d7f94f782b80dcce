// A driver image as a host loads it: the load module (the code segment, then the data segment),
// the segment words to fix up, and where DOS would start it as a program. It comes either from
// the hosted build's own image or from the 16-bit executable, WD1024.EXE.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wd::host {

struct LoadModule {
  std::vector<uint8_t> bytes;
  // Offsets, within the load module, of the segment words a loader relocates by adding the
  // segment it loaded the module at.
  std::vector<uint32_t> fixups;
  // The program's start and stack, segments relative to the load module.
  uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
};

// The image the hosted build lays itself: the head, the entry table, the entry frame and the
// data segment's load-time bytes, exactly as the 16-bit image has them; no code, since the
// hosted build runs its entries natively.
LoadModule NativeImage();

// The load module of an MZ executable. Throws HostError, saying why, for a file that is not
// one: too short, no "MZ", a header or relocation table past the file's end, a relocation
// outside the load module.
LoadModule ParseExe(std::span<const uint8_t> file);
// The same for a file on disk; a file that cannot be read is a HostError too.
LoadModule ReadExe(const std::string& path);

}  // namespace wd::host
