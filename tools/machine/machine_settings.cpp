/*
 * Turns KEY=VALUE text into optional machine settings, merges two sets of them and writes the
 * result into a PC configuration. A setting left empty means "not given", so merging and applying
 * pass over it and the value underneath stays. The two memory keys are two ways to give one limit,
 * the top of conventional memory, and at most one of them is kept set. Both are measured from the
 * free block found by a trial load on a scratch PC.
 */
#include "tools/machine/machine_settings.h"

#include "host/harness.h"
#include "tools/help/near_names.h"
#include "tools/script/number_syntax.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

constexpr uint16_t kConventionalTop = 0xA000;  // the display window starts here
// Used only to suggest a near name for an unknown key. A new key also needs its own branch in
// SetMachineKey and its place in the texts that list the keys.
constexpr std::string_view kKeys[] = {"planes",     "mode-5d",     "second-bank",
                                      "memory-top", "free-memory", "video-mode"};

// Text that does not parse, a negative number and one above 32 bits all come back empty, so
// callers need only one test and the cast loses nothing.
std::optional<uint32_t> Number(std::string_view s) {
  const std::optional<int64_t> v = ParseNumber(s);
  if (!v || *v < 0 || *v > 0xFFFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// Fills the four digits from the right, and bits above the low 16 are dropped: 9000h gives
// "9000h", 5 gives "0005h".
std::string Hex4(uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 15];
  return s + "h";
}

// The control block of the free block that follows the host's and the driver's blocks, which
// the harness takes from DOS in this order on loading (the harness itself is not built here: it
// resets the driver's variables).
uint16_t FreeBlockMcb() {
  // Worked out on the first call and kept, so the scratch PC is built once per run.
  static const uint16_t mcb = [] {
    machine::Pc pc;
    uint16_t seg = 0, error = 0, largest = 0;
    pc.dos.Allocate(host::Harness::kHostParagraphs, seg, error, largest);
    pc.dos.Allocate(host::Harness::kImageBlockParagraphs, seg, error, largest);
    const auto chain = pc.dos.Chain();
    // Owner 0 marks a free block in a DOS memory chain.
    return chain.empty() || chain.back().owner != 0 ? kConventionalTop : chain.back().mcb;
  }();
  return mcb;
}

}  // namespace

// Each branch checks the whole range before it stores, so a refused value leaves the settings as
// they were and the narrowing casts cannot cut a number.
std::string SetMachineKey(MachineSettings& s, std::string_view key, std::string_view value) {
  const std::optional<uint32_t> n = Number(value);
  const std::string quoted = QuoteForMessage(std::string(key) + "=" + std::string(value));
  // The keys that take any number in a range; the others list the values they take.
  if (!n && (key == "memory-top" || key == "free-memory"))
    return quoted + ": bad number: " + std::string(kNumberForms);
  if (key == "planes") {
    if (!n || (*n != 96 && *n != 128 && *n != kLargestPlaneKB))
      return quoted + ": display memory per plane is 96, 128 or 256 (KB)";
    s.planeKB = *n;
  } else if (key == "mode-5d") {
    if (value != "yes" && value != "no") return quoted + ": mode-5d is yes or no";
    s.mode5D = value == "yes";
  } else if (key == "second-bank") {
    if (value != "yes" && value != "no") return quoted + ": second-bank is yes or no";
    s.secondBank = value == "yes";
  } else if (key == "memory-top") {
    // The control block takes one paragraph itself, so the lowest top leaves a free block of 0
    // paragraphs.
    const uint32_t lowest = FreeBlockMcb() + 1u;
    if (!n || *n < lowest || *n > kConventionalTop)
      return quoted + ": the top of memory is a paragraph from " + Hex4(lowest) +
             " (past the host and the driver) to A000h";
    s.memoryTop = static_cast<uint16_t>(*n);
    // The later of the two memory keys wins, also within one script line.
    s.freeMemory.reset();
  } else if (key == "free-memory") {
    // With a control block at 2000h, for example, the most is A000h - 2000h - 1 = 7FFFh
    // paragraphs.
    const uint32_t most = kConventionalTop - FreeBlockMcb() - 1u;
    if (!n || *n > most)
      return quoted + ": free memory is 0 to " + ParagraphsText(most) + " paragraphs (" +
             std::to_string(most) + "; 16 bytes each)";
    s.freeMemory = static_cast<uint16_t>(*n);
    s.memoryTop.reset();
  } else if (key == "video-mode") {
    if (!n || (*n != 0 && *n != 1 && *n != 2 && *n != 3 && *n != 7 && *n != 0x12))
      return quoted + ": the video mode before OpenGraphics is 0, 1, 2, 3, 7 or 12h";
    s.videoMode = static_cast<uint8_t>(*n);
  } else {
    return "unknown machine key " + QuoteForMessage(key) + DidYouMean(key, kKeys) +
           " (there are planes, mode-5d, second-bank, memory-top, free-memory, video-mode)";
  }
  return "";
}

MachineSettings Overlay(const MachineSettings& base, const MachineSettings& over) {
  MachineSettings m = base;
  if (over.planeKB) m.planeKB = over.planeKB;
  // Tests whether the key was given, not its value, so an explicit "no" replaces a "yes".
  if (over.mode5D) m.mode5D = over.mode5D;
  if (over.secondBank) m.secondBank = over.secondBank;
  // Both fields are copied even though one is empty: a base free-memory left beside a new
  // memory-top would win in ApplyMachine.
  if (over.memoryTop || over.freeMemory) {
    m.memoryTop = over.memoryTop;
    m.freeMemory = over.freeMemory;
  }
  if (over.videoMode) m.videoMode = over.videoMode;
  return m;
}

machine::PcConfig ApplyMachine(machine::PcConfig pc, const MachineSettings& s) {
  if (s.planeKB) pc.planeBytes = *s.planeKB * 1024;
  if (s.mode5D) pc.hasMode5D = *s.mode5D;
  if (s.secondBank) pc.secondBank = *s.secondBank;
  if (s.memoryTop) pc.memoryTop = *s.memoryTop;
  // The reverse of the range check in SetMachineKey: a control block at 2000h and 1000h free
  // paragraphs put the top at 3001h.
  if (s.freeMemory) pc.memoryTop = static_cast<uint16_t>(FreeBlockMcb() + 1 + *s.freeMemory);
  if (s.videoMode) pc.initialMode = *s.videoMode;
  return pc;
}

// Repeats the ranges and defaults by hand, so a change to a check in SetMachineKey has to be made
// here too.
std::string_view MachineKeysHelp() {
  return "  planes=KB           display memory per plane: 96, 128 (the default) or 256\n"
         "  mode-5d=yes|no      whether the video BIOS has mode 5Dh (default yes)\n"
         "  second-bank=yes|no  whether the adapter's second bank register maps (default yes);\n"
         "                      no is DOSBox's Paradise adapter: one 64 KB bank through PR0A,\n"
         "                      which OpenGraphics finds out and draws the same screen with\n"
         "  memory-top=SEG      the first paragraph past conventional memory (default A000h)\n"
         "  free-memory=N       instead: N paragraphs (16 bytes each) of free DOS memory when\n"
         "                      the first call runs; the capture buffer takes 402h (1026),\n"
         "                      the scale table 80h s + 3 (128 s + 3) for a maxScale s of 2\n"
         "                      to 63, else 1003h (4099)\n"
         "  video-mode=N        the BIOS video mode before OpenGraphics: 0, 1, 2, 3 (default),\n"
         "                      7 or 12h\n"
         "  Numbers are decimal, 0x hexadecimal or hexadecimal ending in h: 9000h.\n";
}

}  // namespace wd::tools
