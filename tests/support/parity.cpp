#include "tests/support/parity.h"

#include <cstdio>
#include <tuple>

namespace wd::test {
namespace {

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::string Port(const machine::PortWrite& w) {
  return "out" + std::to_string(w.width) + " " + Hex(w.port, 3) + " " +
         Hex(w.value, w.width == 16 ? 4 : 2);
}

bool Inside(uint32_t a, const LinearSpan& s) { return a >= s.begin && a < s.end; }

// What a DOS call reads and answers, by function: the registers it does not use are left out.
auto Meaning(const machine::DosCall& c) {
  const bool usesBx = c.function == 0x48 || c.function == 0x4A;
  const bool usesEs = c.function == 0x49 || c.function == 0x4A;
  const bool answersBx = c.failed && usesBx;
  return std::make_tuple(c.function, usesBx ? c.bx : 0, usesEs ? c.es : 0, c.failed,
                         c.function == 0x09 ? 0 : c.ax, answersBx ? c.bxOut : 0);
}

// The same for the video BIOS: mode set and page select read AL, the cursor BH and DX, the
// mode query answers in AX and BH.
auto Meaning(const machine::BiosCall& c) {
  const uint8_t f = c.function;
  const uint16_t al = (f == 0x00 || f == 0x05) ? (c.ax & 0xFF) : 0;
  const uint16_t bh = f == 0x02 ? (c.bx & 0xFF00) : 0;
  const uint16_t dx = f == 0x02 ? c.dx : 0;
  const uint16_t axOut = f == 0x0F ? c.axOut : 0;
  const uint16_t bhOut = f == 0x0F ? (c.bxOut & 0xFF00) : 0;
  return std::make_tuple(f, al, bh, dx, axOut, bhOut);
}

std::string DosText(const machine::DosCall& c) {
  return "int 21h " + Hex(c.function, 2) + "h bx " + Hex(c.bx, 4) + " es " + Hex(c.es, 4) +
         (c.failed ? " failed" : "") + " -> ax " + Hex(c.ax, 4) + " bx " + Hex(c.bxOut, 4);
}

std::string BiosText(const machine::BiosCall& c) {
  return "int 10h " + Hex(c.function, 2) + "h ax " + Hex(c.ax, 4) + " bx " + Hex(c.bx, 4) + " dx " +
         Hex(c.dx, 4) + " -> ax " + Hex(c.axOut, 4) + " bx " + Hex(c.bxOut, 4);
}

template <class T, class Text>
std::string CompareCalls(const char* what, const std::vector<T>& a, const std::vector<T>& b,
                         Text text) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (Meaning(a[i]) != Meaning(b[i]))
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
  for (uint32_t i = 0; i < machine::kMemoryBytes; ++i) {
    if (a[i] == b[i] || (Inside(i, allow.nativeImage) && Inside(i, allow.imageImage))) continue;
    if (Inside(i, allow.nativeImage) != Inside(i, allow.imageImage))
      return "RAM " + Hex(i, 5) + "h lies in one driver's image block only";
    return "RAM " + Hex(i, 5) + "h: native " + Hex(a[i], 2) + ", image " + Hex(b[i], 2);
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
  for (uint32_t addr = 0; addr < ma.size(); ++addr)
    if (ma[addr] != mb[addr])
      return "display byte " + Hex(addr, 5) + "h (row " + std::to_string(addr / 128) +
             ", planes 3210): native " + Hex(ma[addr], 8) + ", image " + Hex(mb[addr], 8);
  const std::vector<machine::PortWrite>& ta = a.Trace();
  const std::vector<machine::PortWrite>& tb = b.Trace();
  for (size_t i = 0; i < ta.size() && i < tb.size(); ++i)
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
  if (ca.windowReads != cb.windowReads || ca.windowWrites != cb.windowWrites ||
      ca.portWrites != cb.portWrites || ca.portReads != cb.portReads)
    return "adapter counters: native " + counts(ca) + "; image " + counts(cb);
  return {};
}

}  // namespace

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
