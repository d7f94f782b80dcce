#include "tests/support/parity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace wd::test {
namespace {

// digits is a least width, padded with zeros: Hex(10, 2) gives "0A", and a larger value simply
// prints longer. Eight digits are enough for any 32-bit value, so the buffer holds every width
// used here.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The value takes four digits for a 16-bit write and two otherwise, so a 16-bit write of 0205h to
// port 3CEh reads "out16 3CE 0205".
std::string Port(const machine::PortWrite& w) {
  return "out" + std::to_string(w.width) + " " + Hex(w.port, 3) + " " +
         Hex(w.value, w.width == 16 ? 4 : 2);
}

// Every register a call record holds: the two drivers give the stand-in's services the same
// registers, those the function does not read included.
auto Fields(const machine::DosCall& c) {
  // A field missing from this tuple is never compared. DosText prints the same six, so whichever
  // one differs can be seen in the message; keep the two in step.
  return std::make_tuple(c.function, c.bx, c.es, c.failed, c.ax, c.bxOut);
}
auto Fields(const machine::BiosCall& c) {
  return std::make_tuple(c.function, c.ax, c.bx, c.dx, c.axOut, c.bxOut);
}

std::string DosText(const machine::DosCall& c) {
  return "int 21h " + Hex(c.function, 2) + "h bx " + Hex(c.bx, 4) + " es " + Hex(c.es, 4) +
         (c.failed ? " failed" : "") + " -> ax " + Hex(c.ax, 4) + " bx " + Hex(c.bxOut, 4);
}

std::string BiosText(const machine::BiosCall& c) {
  return "int 10h " + Hex(c.function, 2) + "h ax " + Hex(c.ax, 4) + " bx " + Hex(c.bx, 4) + " dx " +
         Hex(c.dx, 4) + " -> ax " + Hex(c.axOut, 4) + " bx " + Hex(c.bxOut, 4);
}

// Works for both record types, as Fields is picked by overload and the matching text function is
// passed in. The shared length is compared first, so a differing call is reported before a
// differing count: with 3 calls against 5, the count is named only if the first 3 agree.
template <class T, class Text>
std::string CompareCalls(const char* what, const std::vector<T>& a, const std::vector<T>& b,
                         Text text) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (Fields(a[i]) != Fields(b[i]))
      return std::string(what) + " " + std::to_string(i) + ": native " + text(a[i]) + ", image " +
             text(b[i]);
  if (a.size() != b.size())
    return std::string(what) + ": native made " + std::to_string(a.size()) + ", image " +
           std::to_string(b.size());
  return {};
}

std::string CompareRam(const machine::Pc& native, const machine::Pc& image,
                       const ParityAllowance& allow) {
  const uint8_t* a = native.memory.Ram();
  const uint8_t* b = image.memory.Ram();
  // The stretches between the allowed spans, each compared whole first.
  std::vector<LinearSpan> spans = allow.ram;
  // The walk below only moves forward, so the spans must be in order of their start; out of order,
  // bytes before a later span would be passed over uncompared.
  std::sort(spans.begin(), spans.end(),
            [](const LinearSpan& x, const LinearSpan& y) { return x.begin < y.begin; });
  // An empty span at the end of memory makes the loop also compare the stretch after the last real
  // span, or all of RAM when nothing is allowed.
  spans.push_back({machine::kMemoryBytes, machine::kMemoryBytes});
  uint32_t from = 0;
  for (const LinearSpan& skip : spans) {
    const uint32_t to = std::min(skip.begin, machine::kMemoryBytes);
    // The whole stretch is compared at once, and the bytes are searched one by one only to find
    // the address to report.
    if (from < to && std::memcmp(a + from, b + from, to - from) != 0)
      for (uint32_t i = from; i < to; ++i)
        if (a[i] != b[i])
          return "RAM " + Hex(i, 5) + "h: native " + Hex(a[i], 2) + ", image " + Hex(b[i], 2);
    // The larger end is kept because spans may overlap: after 100-200, a span 150-180 must not
    // pull the start back to 180.
    from = std::max(from, skip.end);
  }
  return {};
}

std::string CompareAdapter(const machine::Adapter& a, const machine::Adapter& b) {
  for (uint8_t i = 0; i < 16; ++i)
    if (a.GcRegister(i) != b.GcRegister(i))
      return "graphics controller register " + Hex(i, 2) + "h: native " + Hex(a.GcRegister(i), 2) +
             ", image " + Hex(b.GcRegister(i), 2);
  for (uint8_t i = 0; i < 8; ++i)
    if (a.SeqRegister(i) != b.SeqRegister(i))
      return "sequencer register " + Hex(i, 2) + "h: native " + Hex(a.SeqRegister(i), 2) +
             ", image " + Hex(b.SeqRegister(i), 2);
  if (a.GcIndex() != b.GcIndex() || a.SeqIndex() != b.SeqIndex())
    return "register indices: native " + Hex(a.GcIndex(), 2) + "/" + Hex(a.SeqIndex(), 2) +
           ", image " + Hex(b.GcIndex(), 2) + "/" + Hex(b.SeqIndex(), 2);
  if (a.Latches() != b.Latches())
    return "latches: native " + Hex(a.Latches(), 8) + ", image " + Hex(b.Latches(), 8);
  const std::vector<uint32_t>& ma = a.Memory();
  const std::vector<uint32_t>& mb = b.Memory();
  if (ma.size() != mb.size()) return "display memory sizes differ";
  // Each element holds the four planes' bytes at one address. A row is 128 bytes of 8 pixels, 1024
  // columns, so address 18000h is reported as row 768, the first below the screen. Equal memories
  // end the loop before its first step.
  for (uint32_t addr = 0; ma != mb && addr < ma.size(); ++addr)
    if (ma[addr] != mb[addr])
      return "display byte " + Hex(addr, 5) + "h (row " + std::to_string(addr / 128) +
             ", planes 3210): native " + Hex(ma[addr], 8) + ", image " + Hex(mb[addr], 8);
  const std::vector<machine::PortWrite>& ta = a.Trace();
  const std::vector<machine::PortWrite>& tb = b.Trace();
  // The first differing write says more than a differing length, so the lengths are compared only
  // once the shared part agrees.
  for (size_t i = 0; ta != tb && i < ta.size() && i < tb.size(); ++i)
    if (!(ta[i] == tb[i]))
      return "port write " + std::to_string(i) + ": native " + Port(ta[i]) + ", image " +
             Port(tb[i]);
  if (ta.size() != tb.size())
    return "port writes traced: native " + std::to_string(ta.size()) + ", image " +
           std::to_string(tb.size());
  const machine::AdapterCounters& ca = a.Counters();
  const machine::AdapterCounters& cb = b.Counters();
  const auto counts = [](const machine::AdapterCounters& c) {
    return std::to_string(c.windowReads) + " window reads, " + std::to_string(c.windowWrites) +
           " window writes, " + std::to_string(c.portWrites) + " port writes, " +
           std::to_string(c.portReads) + " port reads";
  };
  // Equal memory and registers can still be reached with a different number of accesses, which
  // only these counts show.
  if (ca.windowReads != cb.windowReads || ca.windowWrites != cb.windowWrites ||
      ca.portWrites != cb.portWrites || ca.portReads != cb.portReads)
    return "adapter counters: native " + counts(ca) + "; image " + counts(cb);
  return {};
}

}  // namespace

ParityAllowance DriverAllowance(const host::Harness& harness) {
  const host::LinearRange frame = harness.EntryFrameRange();
  const host::LinearRange stack = harness.PrivateStackRange();
  // The spans come from one harness, but CompareRam skips the same addresses on both machines, so
  // the driver must lie at the same place in each.
  return {{{frame.begin, frame.end}, {stack.begin, stack.end}}};
}

std::string FirstDifference(const machine::Pc& native, const machine::Pc& image,
                            const ParityAllowance& allow) {
  if (std::string d = CompareRam(native, image, allow); !d.empty()) return d;
  if (std::string d = CompareAdapter(native.adapter, image.adapter); !d.empty()) return d;
  if (std::string d = CompareCalls("DOS call", native.dos.Calls(), image.dos.Calls(), DosText);
      !d.empty())
    return d;
  if (std::string d = CompareCalls("BIOS call", native.bios.Calls(), image.bios.Calls(), BiosText);
      !d.empty())
    return d;
  if (native.dos.Console() != image.dos.Console())
    return "DOS console: native \"" + native.dos.Console() + "\", image \"" + image.dos.Console() +
           "\"";
  if (native.dos.Terminated() != image.dos.Terminated() ||
      native.dos.ExitCode() != image.dos.ExitCode())
    return "program exit differs";
  return {};
}

}  // namespace wd::test
