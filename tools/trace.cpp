#include "tools/trace.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/harness.h"
#include "tools/file_output.h"
#include "tools/render.h"
#include "tools/script.h"

namespace wd::tools {
namespace {

constexpr uint32_t kVisibleBytes = machine::Adapter::kRowBytes * machine::Adapter::kHeight;
constexpr const char* kIndent = "  ";
// The trace goes out in pieces of about this size.
constexpr size_t kEmitBytes = 64 * 1024;

// The trace could not be written to standard output.
struct TraceLost {};

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Text as a quoted string with the script's escapes, so that control bytes stay visible.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      q += std::string("\\") + c;
    else if (u < 0x20 || u >= 0x7F)
      q += "\\x" + Hex(u, 2);
    else
      q += c;
  }
  return q + "\"";
}

std::string DosErrorName(uint16_t error) {
  switch (error) {
    case machine::DosError::kMcbDestroyed:
      return " (memory control blocks destroyed)";
    case machine::DosError::kInsufficientMemory:
      return " (insufficient memory)";
    case machine::DosError::kInvalidBlock:
      return " (invalid block)";
    default:
      return "";
  }
}

std::string DescribeDos(const machine::DosCall& c) {
  const std::string fn = "dos " + Hex(c.function, 2) + "h ";
  const std::string error = "error " + std::to_string(c.ax) + DosErrorName(c.ax);
  switch (c.function) {
    case 0x09:
      return fn + "print string";
    case 0x48:
      if (!c.failed)
        return fn + "allocate " + Hex(c.bx, 4) + "h paragraphs -> segment " + Hex(c.ax, 4) + "h";
      return fn + "allocate " + Hex(c.bx, 4) + "h paragraphs -> " + error +
             ", largest free block " + Hex(c.bxOut, 4) + "h";
    case 0x49:
      return fn + "free segment " + Hex(c.es, 4) + "h -> " + (c.failed ? error : "done");
    case 0x4A:
      if (!c.failed)
        return fn + "resize segment " + Hex(c.es, 4) + "h to " + Hex(c.bx, 4) +
               "h paragraphs -> done";
      return fn + "resize segment " + Hex(c.es, 4) + "h to " + Hex(c.bx, 4) + "h paragraphs -> " +
             error +
             (c.ax == machine::DosError::kInsufficientMemory
                  ? ", largest possible " + Hex(c.bxOut, 4) + "h"
                  : "");
    case 0x4C:
      return fn + "terminate";
    default:
      return fn + "(not a DOS service of the stand-in) -> " + error;
  }
}

std::string DescribeBios(const machine::BiosCall& c) {
  const std::string fn = "bios " + Hex(c.function, 2) + "h ";
  switch (c.function) {
    case 0x00:
      return fn + "set mode " + Hex(c.ax & 0x7F, 2) + "h" + ((c.ax & 0x80) ? ", keep memory" : "");
    case 0x02:
      return fn + "set cursor of page " + std::to_string(c.bx >> 8) + " to row " +
             std::to_string(c.dx >> 8) + ", column " + std::to_string(c.dx & 0xFF);
    case 0x05:
      return fn + "select page " + std::to_string(c.ax & 0xFF);
    case 0x0F:
      return fn + "get mode -> mode " + Hex(c.axOut & 0xFF, 2) + "h, " +
             std::to_string(c.axOut >> 8) + " columns, page " + std::to_string(c.bxOut >> 8);
    default:
      return fn + "(not a BIOS service of the stand-in)";
  }
}

// The display bytes [from, to) whose planes differ between two memory images.
struct MemoryChange {
  uint32_t bytes = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t planes = 0;  // plane bytes that differ, as a 32-bit cell mask
};

MemoryChange Compare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                     uint32_t from, uint32_t to) {
  MemoryChange c;
  for (uint32_t a = from; a < to; ++a) {
    const uint32_t diff = before[a] ^ after[a];
    if (diff == 0) continue;
    if (c.bytes == 0) c.first = a;
    c.last = a;
    ++c.bytes;
    c.planes |= diff;
  }
  return c;
}

std::string DescribeChange(const std::string& what, const MemoryChange& c) {
  std::string planes;
  for (int p = 0; p < 4; ++p)
    if (c.planes & (0xFFu << (8 * p))) planes += " " + std::to_string(p);
  const uint32_t rowFirst = c.first / machine::Adapter::kRowBytes;
  const uint32_t rowLast = c.last / machine::Adapter::kRowBytes;
  return what + std::to_string(c.bytes) + (c.bytes == 1 ? " byte" : " bytes") + " in " +
         (rowFirst == rowLast
              ? "row " + std::to_string(rowFirst)
              : "rows " + std::to_string(rowFirst) + "-" + std::to_string(rowLast)) +
         " (" + Hex(c.first, 5) + "h" + (c.first == c.last ? "" : "-" + Hex(c.last, 5) + "h") +
         "), planes" + planes;
}

}  // namespace

std::vector<std::string> MemoryChangeLines(const std::vector<uint32_t>& before,
                                           const std::vector<uint32_t>& after) {
  std::vector<std::string> lines;
  const auto end = static_cast<uint32_t>(std::min(before.size(), after.size()));
  const MemoryChange visible = Compare(before, after, 0, std::min(kVisibleBytes, end));
  if (visible.bytes) lines.push_back(DescribeChange("changed: ", visible));
  if (end > kVisibleBytes) {
    const MemoryChange offscreen = Compare(before, after, kVisibleBytes, end);
    if (offscreen.bytes) lines.push_back(DescribeChange("changed off-screen: ", offscreen));
  }
  return lines;
}

StepTracer::StepTracer(Replayer& replayer)
    : replayer_(replayer),
      decoder_(replayer.pc().adapter),
      memory_(replayer.pc().adapter.Memory()) {
  replayer_.pc().adapter.EnableTrace(true);
}

std::string StepTracer::Header() const {
  return "# wd1024 trace of " + replayer_.file() + "\n" +
         "# Each block: the step, its result and out-arguments, its DOS and BIOS calls with their\n"
         "# answers, its port writes decoded in order, the bank registers (the value before the\n"
         "# step, then each value written) and what the window shows after it, and its window\n"
         "# accesses with the display bytes they changed.\n";
}

StepTracer::Mark StepTracer::TakeMark() const {
  const machine::Pc& pc = replayer_.pc();
  Mark m;
  m.counters = pc.adapter.Counters();
  m.pr0a = pc.adapter.GcRegister(machine::Gc::kPR0A);
  m.pr0b = pc.adapter.GcRegister(machine::Gc::kPR0B);
  m.lowerWindow = pc.adapter.WindowToDisplay(0x0000);
  m.upperWindow = pc.adapter.WindowToDisplay(0x8000);
  return m;
}

void StepTracer::Run(const Step& step, std::string& text) {
  Mark mark = TakeMark();
  if (const std::optional<uint16_t> resident = replayer_.RunPendingHandshake(step)) {
    Describe("handshake with HostMagic A55Ah, before line " + std::to_string(step.line),
             {"-> " + std::to_string(*resident)}, mark, text);
    mark = TakeMark();
  }
  replayer_.Run(step, outcome_);
  Describe("line " + std::to_string(step.line) + ": " + std::string(step.text), outcome_.printed,
           mark, text);
}

void StepTracer::Describe(const std::string& title, const std::vector<std::string>& printed,
                          const Mark& mark, std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const machine::Adapter& adapter = pc.adapter;
  std::ostringstream s;
  s << "== " << title << '\n';
  for (const std::string& p : printed) {
    // Results print as "Entry -> value"; the entry is in the title already.
    const size_t arrow = p.find(" -> ");
    s << kIndent << (arrow == std::string::npos ? p : p.substr(arrow + 1)) << '\n';
  }

  for (const machine::DosCall& c : pc.dos.Calls()) s << kIndent << DescribeDos(c) << '\n';
  if (!pc.dos.Console().empty()) s << kIndent << "console " << Quoted(pc.dos.Console()) << '\n';
  for (const machine::BiosCall& c : pc.bios.Calls()) s << kIndent << DescribeBios(c) << '\n';

  const machine::AdapterCounters& now = adapter.Counters();
  const uint64_t writes = now.portWrites - mark.counters.portWrites;
  const uint64_t reads = now.portReads - mark.counters.portReads;
  if (writes || reads) {
    s << kIndent << "ports: " << writes << (writes == 1 ? " write" : " writes");
    if (reads) s << ", " << reads << (reads == 1 ? " read" : " reads") << " (not listed)";
    s << '\n';
    std::string pr0a = Hex(mark.pr0a, 2), pr0b = Hex(mark.pr0b, 2);
    bool bankWritten = false;
    for (const DecodedWrite& d : decoder_.Decode(adapter.Trace())) {
      s << kIndent << kIndent << d.Text() << '\n';
      if (d.isRegister && d.isGc &&
          (d.index == machine::Gc::kPR0A || d.index == machine::Gc::kPR0B)) {
        (d.index == machine::Gc::kPR0A ? pr0a : pr0b) += " -> " + Hex(d.value, 2);
        bankWritten = true;
      }
    }
    const uint32_t lower = adapter.WindowToDisplay(0x0000);
    const uint32_t upper = adapter.WindowToDisplay(0x8000);
    if (bankWritten || lower != mark.lowerWindow || upper != mark.upperWindow) {
      s << kIndent << "banks: PR0B " << pr0b << ", PR0A " << pr0a << '\n';
      s << kIndent << "mapping: window 0000h-7FFFh -> display " << Hex(lower, 5) << "h";
      if (lower != mark.lowerWindow) s << " (was " << Hex(mark.lowerWindow, 5) << "h)";
      s << ", 8000h-FFFFh -> display " << Hex(upper, 5) << "h";
      if (upper != mark.upperWindow) s << " (was " << Hex(mark.upperWindow, 5) << "h)";
      s << '\n';
      if (!adapter.Unlocked())
        s << kIndent << "PR5 is locked now: a bank write made while it was locked was ignored\n";
    }
  }

  const uint64_t windowReads = now.windowReads - mark.counters.windowReads;
  const uint64_t windowWrites = now.windowWrites - mark.counters.windowWrites;
  if (windowReads || windowWrites)
    s << kIndent << "window: " << windowReads << " reads, " << windowWrites << " writes\n";
  const std::vector<std::string> changes = MemoryChangeLines(memory_, adapter.Memory());
  for (const std::string& line : changes) s << kIndent << line << '\n';
  if (windowWrites && changes.empty()) s << kIndent << "changed: nothing\n";
  if (!changes.empty()) memory_ = adapter.Memory();
  text += s.str();
}

int RunTrace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  ScriptError openError;
  const std::unique_ptr<ScriptText> script = ScriptText::Open(options.script, openError);
  if (!script) {
    err << openError.Message() << '\n';
    return kExitBadInput;
  }
  const ScriptSummary summary =
      Check(*script, [&](const ScriptError& e) { err << e.Message() << '\n'; });
  if (!summary.ok()) return kExitBadInput;

  // To a file: staged, and put in place only when every step ran. To standard output: as it
  // comes, so that what was traced before a failing step is there.
  StagedOutput file;
  const bool toFile = !options.output.empty();
  std::string text;
  const auto emit = [&](bool force) {
    if (text.empty() || (!force && text.size() < kEmitBytes)) return;
    if (toFile)
      file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    else
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    if (!toFile && !out) throw TraceLost{};
  };
  try {
    if (toFile) file.Begin(options.output);
    // The trace is about the machine; the files the directives name are not written.
    DiscardOutput discarded;
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    replayOptions.trace = true;
    Replayer replayer(script->Name(), discarded, replayOptions);
    StepTracer tracer(replayer);
    text = tracer.Header();
    emit(true);
    if (!toFile) out.flush();
    StepReader steps(*script);
    while (const Step* step = steps.Next()) {
      tracer.Run(*step, text);
      emit(false);
    }
    if (const ScriptError* e = steps.Error()) throw ReplayError(*e);
    emit(true);
    if (toFile) {
      file.Commit();
      return kExitOk;
    }
  } catch (const TraceLost&) {
    StreamOk(out, "standard output", err);
    return kExitOutputFailed;
  } catch (const ReplayError& e) {
    if (!toFile) {
      try {
        emit(true);
      } catch (const TraceLost&) {
      }
      out.flush();
    }
    err << e.what() << '\n';
    return kExitBadInput;
  } catch (const OutputError& e) {
    err << e.what() << '\n';
    return kExitOutputFailed;
  } catch (const host::HostError& e) {
    err << EscapeForMessage(script->Name()) << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  return StreamOk(out, "standard output", err) ? kExitOk : kExitOutputFailed;
}

}  // namespace wd::tools
