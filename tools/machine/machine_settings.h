// The machine a script runs on: the conditions of the stand-in PC that the driver's failure
// paths depend on, set by a script's `.machine KEY=VALUE ...` lines (before its first call) and
// by the matching command-line flags, which win key by key.
//
//   planes=KB            display memory per plane: 96, 128 (the default) or 256
//   mode-5d=yes|no       whether the video BIOS has mode 5Dh
//   second-bank=yes|no   whether the adapter's second bank register maps (no: DOSBox's
//                        Paradise adapter, one 64 KB bank through PR0A)
//   memory-top=SEG       the first paragraph past conventional memory (default A000h)
//   free-memory=N        instead: N paragraphs of free DOS memory when the first call runs
//   video-mode=N         the BIOS video mode before OpenGraphics: 0, 1, 2, 3 (the default), 7
//                        or 12h
//
// Numbers are decimal, 0x hexadecimal, or hexadecimal with a trailing h (9000h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/pc.h"

namespace wd::tools {

// The most display memory per plane that planes= gives, in KB.
inline constexpr uint32_t kLargestPlaneKB = 256;

struct MachineSettings {
  std::optional<uint32_t> planeKB;
  std::optional<bool> mode5D;
  std::optional<bool> secondBank;
  std::optional<uint16_t> memoryTop;
  std::optional<uint16_t> freeMemory;  // paragraphs
  std::optional<uint8_t> videoMode;

  bool Empty() const {
    return !planeKB && !mode5D && !secondBank && !memoryTop && !freeMemory && !videoMode;
  }
};

// Sets one key from its text. Returns "" or why the key or value is refused.
std::string SetMachineKey(MachineSettings& settings, std::string_view key, std::string_view value);

// `over` replaces `base` key by key; memory-top and free-memory replace each other.
MachineSettings Overlay(const MachineSettings& base, const MachineSettings& over);

// The PC configuration `base` with the settings applied.
machine::PcConfig ApplyMachine(machine::PcConfig base, const MachineSettings& settings);

// The keys, one a line, for the help.
std::string_view MachineKeysHelp();

}  // namespace wd::tools
