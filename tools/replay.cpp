/*
 * Runs a parsed script step by step against a machine and a host harness that the Replayer owns.
 * RunNext chooses the work by the type of the step's action and gathers printed lines,
 * out-arguments, costs and trace positions into one StepOutcome. The first call needs a handshake,
 * which is run for it if the script has not done so. Host errors become ReplayErrors that carry
 * the script line, and the position advances only when a step has succeeded. Dumps and pictures go
 * to the OutputSink, and the trace text is built from marks recorded as the calls run.
 */
#include "tools/replay.h"

#include <cstdio>

#include "driver/entry_table.h"
#include "tools/picture.h"
#include "tools/png_writer.h"

namespace wd::tools {
namespace {

// Marks the border between the two plane dumps: `planes` ends at this address in each plane and
// `offscreen` starts at it.
constexpr uint32_t kVisibleBytes = machine::Adapter::kRowBytes * machine::Adapter::kHeight;
constexpr uint32_t kCaptureBufferBytes = 16384;

// Byte offsets of the InterfaceRecord's words.
constexpr uint16_t kRecordDriverCode = 0;
constexpr uint16_t kRecordEntryTableOff = 2;
constexpr uint16_t kRecordEntryTableSeg = 4;
constexpr uint16_t kRecordHostMagic = 6;
constexpr uint16_t kRecordColorCount = 8;

// Always four upper-case digits, so 0x1F gives 001F.
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

std::string FarText(uint16_t seg, uint16_t off) { return Hex4(seg) + ":" + Hex4(off); }

// Low byte first, as the x86 stores words: the bytes 34 12 give 0x1234. The caller must make sure
// that b[i + 1] exists.
uint16_t WordAt(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
}

// The adapter's counters are running totals, so the cost of a step is the total after it less the
// total before it.
machine::AdapterCounters Difference(const machine::AdapterCounters& after,
                                    const machine::AdapterCounters& before) {
  return {after.portWrites - before.portWrites, after.portReads - before.portReads,
          after.windowReads - before.windowReads, after.windowWrites - before.windowWrites};
}

// Plane bytes [from, to) of every plane, plane 0 first.
std::vector<uint8_t> PlaneBytes(const machine::Adapter& a, uint32_t from, uint32_t to) {
  std::vector<uint8_t> out;
  // Also keeps the unsigned subtraction below from wrapping when the planes end at or before
  // `from`. The dump is then an empty file.
  if (to <= from) return out;
  out.reserve(4 * static_cast<size_t>(to - from));
  for (int p = 0; p < 4; ++p)
    for (uint32_t addr = from; addr < to; ++addr) out.push_back(a.PlaneByte(p, addr));
  return out;
}

}  // namespace

bool IsSegmentName(std::string_view argName) { return argName.ends_with("Seg"); }

std::string FormatResult(host::ResultKind kind, const host::CallResult& r) {
  switch (kind) {
    case host::ResultKind::Word:
      return std::to_string(r.ax);
    case host::ResultKind::Byte:
      // Only the low half of AX is the result; AX = 1203h prints as 3.
      return std::to_string(r.ax & 0xFF);
    case host::ResultKind::FarPointer:
      return FarText(r.dx, r.ax);
    case host::ResultKind::None:
      break;
  }
  return "";
}

std::string FormatOut(const OutValue& out) {
  std::string v;
  switch (out.kind) {
    case host::ArgKind::OutWord:
      // The same two bytes FF 9B print as 9BFFh for a segment and as 39935 otherwise.
      v = out.segment ? Hex4(WordAt(out.bytes, 0)) + "h" : std::to_string(WordAt(out.bytes, 0));
      break;
    case host::ArgKind::OutByte:
      v = std::to_string(out.bytes[0]);
      break;
    case host::ArgKind::OutCaptureInfo:
      // Offset, segment, bytes a row in memory; shown as the far pointer SEG:OFF, then the width.
      v = FarText(WordAt(out.bytes, 2), WordAt(out.bytes, 0)) + "," +
          std::to_string(WordAt(out.bytes, 4));
      break;
    default:
      break;
  }
  return out.name + "=" + v;
}

void PrintOutcome(const StepOutcome& o, std::ostream& out) {
  // Written as DOS left it, with no newline added, whereas each printed line gets one.
  out << o.console;
  for (const std::string& line : o.printed) out << line << '\n';
}

std::string FormatPortWrite(const machine::PortWrite& w) {
  char buf[32];
  if (w.width == 16)
    std::snprintf(buf, sizeof buf, "out16 %03X %04X", w.port, w.value);
  else
    std::snprintf(buf, sizeof buf, "out8 %03X %02X", w.port, w.value & 0xFF);
  return buf;
}

// The initialisers build on one another in member order: script_ takes over the script, pc_ is
// built from script_.machine with the options laid over it, and host_ is made on the finished pc_.
// Reordering the members in the class would break this.
Replayer::Replayer(Script script, OutputSink& output, const ReplayOptions& options)
    : script_(std::move(script)),
      output_(output),
      pc_(std::make_unique<machine::Pc>(
          ApplyMachine(options.pc, Overlay(script_.machine, options.machine)))),
      host_(host::MakeHarness(*pc_, options.driver, options.image)),
      zoom_(options.zoom),
      watcher_(options.watcher) {
  // Switched on before the first step, so that a `.dump trace` late in the script still holds the
  // port writes of the calls before it.
  if (options.trace || script_.UsesTrace()) pc_->adapter.EnableTrace(true);
}

uint16_t Replayer::RunHandshake(const Step& step, uint16_t magic) {
  try {
    const uint16_t resident = host_->Handshake(magic);
    // Set only once the harness has returned, so a failed handshake leaves the flag false and
    // running the step again tries it again.
    handshakeDone_ = true;
    return resident;
  } catch (const host::HostError& e) {
    throw ReplayError(ErrorAt(step, std::string("the handshake failed: ") + e.what()));
  }
}

// Every throw leaves next_ as it was, because it is raised only at the end.
StepOutcome Replayer::RunNext() {
  if (Done()) throw std::logic_error("the script has no more steps");
  const Step& step = script_.steps[next_];
  StepOutcome o;
  o.index = next_;
  machine::Adapter& adapter = pc_->adapter;
  // Taken before the automatic handshake, so that handshake's work counts towards the cost of the
  // call that needed it.
  const machine::AdapterCounters before = adapter.Counters();
  o.traceBegin = adapter.Trace().size();

  if (const auto* call = std::get_if<Call>(&step.action)) {
    if (!handshakeDone_) {
      RunHandshake(step, kDefaultHostMagic);
      o.autoHandshake = true;
    }
    // The mark is set after an automatic handshake. Port writes of that handshake therefore come
    // before the call's heading in TraceText, although they lie inside the step's
    // traceBegin..traceEnd range.
    traceMarks_.emplace_back(adapter.Trace().size(), next_);
    RunCall(step, *call, o);
  } else if (const auto* h = std::get_if<HandshakeDirective>(&step.action)) {
    o.handshake = RunHandshake(step, h->magic);
    o.printed.push_back(".handshake -> " + std::to_string(*o.handshake));
    // The InterfaceRecord as the handshake left it (ColorCount is the host's own word for a
    // HostMagic that the driver does not write it for).
    o.printed.push_back("DriverCode=" + std::to_string(host_->RecordWord(kRecordDriverCode)));
    o.printed.push_back("EntryTablePtr=" + FarText(host_->RecordWord(kRecordEntryTableSeg),
                                                   host_->RecordWord(kRecordEntryTableOff)));
    o.printed.push_back("HostMagic=" + Hex4(host_->RecordWord(kRecordHostMagic)) + "h");
    o.printed.push_back("ColorCount=" + std::to_string(host_->RecordWord(kRecordColorCount)));
  } else if (const auto* p = std::get_if<PngDirective>(&step.action)) {
    if (PictureRowCount(adapter, p->rows) == 0)
      throw ReplayError(ErrorAt(step,
                                "no display memory past row 767 for .png offscreen: the "
                                "planes hold " +
                                    std::to_string(adapter.PlaneBytes() / 1024) + " KB"));
    output_.Write(p->path, EncodePicturePng(adapter, p->rows, zoom_));
  } else if (const auto* d = std::get_if<DumpDirective>(&step.action)) {
    RunDump(step, *d);
  }
  // A `.pause` does nothing here: the viewer stops after it.

  o.traceEnd = adapter.Trace().size();
  o.cost = Difference(adapter.Counters(), before);
  // The console text covers the whole run. consoleSeen_ remembers how much earlier steps have
  // reported, so each outcome gets only the new tail.
  const std::string& console = pc_->dos.Console();
  if (console.size() > consoleSeen_) {
    o.console = console.substr(consoleSeen_);
    consoleSeen_ = console.size();
  }
  ++next_;
  return o;
}

// After this has run, RunNext finds handshakeDone_ set and leaves autoHandshake false for the
// call. The handshake's cost and port writes then fall outside that step's outcome.
std::optional<uint16_t> Replayer::RunPendingHandshake() {
  if (Done() || handshakeDone_) return std::nullopt;
  const Step& step = script_.steps[next_];
  if (!std::holds_alternative<Call>(step.action)) return std::nullopt;
  return RunHandshake(step, kDefaultHostMagic);
}

void Replayer::RunCall(const Step& step, const Call& call, StepOutcome& o) {
  // The slot indexes the catalog directly; ParseCall takes it from FindSlot.
  const host::EntryInfo& info = host::kEntryCatalog[call.slot];
  // Each call places its arguments afresh; nothing of an earlier call's host memory is kept.
  host_->ResetScratch();
  // A number takes one word and a far pointer two, segment first. The arguments 5 and A000:0000
  // become 0005, A000, 0000, so `words` can be longer than call.args.
  std::vector<uint16_t> words;
  // Runs parallel to call.args, so that out-arguments can be found again after the call. Entries
  // for plain numbers stay unused.
  std::vector<host::FarAddr> placed(call.args.size());
  try {
    for (size_t i = 0; i < call.args.size(); ++i) {
      const Arg& a = call.args[i];
      if (a.form == ArgForm::Number) {
        words.push_back(a.word);
        continue;
      }
      const host::FarAddr addr = a.form == ArgForm::Raw ? a.far : host_->PlaceBytes(a.memory);
      placed[i] = addr;
      words.push_back(addr.seg);
      words.push_back(addr.off);
    }
    // Comes after every argument has been placed, so the watcher sees the exact words the entry
    // gets.
    if (watcher_) watcher_->BeforeCall(step, call, words);
    o.result = host_->Call(call.slot, words);
  } catch (const host::HostError& e) {
    throw ReplayError(ErrorAt(step, std::string(info.name) + " failed: " + e.what()));
  }
  o.resultKind = info.result;
  if (info.result != host::ResultKind::None)
    o.printed.push_back(std::string(info.name) + " -> " + FormatResult(info.result, o.result));
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& a = call.args[i];
    if (a.form != ArgForm::Out) continue;
    // The size of a.memory, set by the parser from the argument's kind, tells how many bytes to
    // read back.
    OutValue v{a.name, a.kind, placed[i],
               host_->ReadBytes(placed[i], static_cast<uint32_t>(a.memory.size())),
               IsSegmentName(info.argNames[i])};
    o.printed.push_back(FormatOut(v));
    o.outs.push_back(std::move(v));
  }
  // RunNext fills in cost, traceEnd and console only after this, so a watcher must not rely on
  // them here.
  if (watcher_) watcher_->AfterCall(step, call, o);
}

std::vector<uint8_t> Replayer::CaptureBufferBytes(const Step& step) {
  // Starts as segment 0, so a script without a handshake and an entry that returns a null segment
  // end in the same error.
  host::FarAddr buffer{};
  if (handshakeDone_) {
    const host::CallResult r = host_->Invoke(Slot::GetCaptureBuffer);
    buffer = {r.dx, r.ax};
  }
  if (buffer.seg == 0) throw ReplayError(ErrorAt(step, "no capture buffer is held"));
  return host_->ReadBytes(buffer, kCaptureBufferBytes);
}

void Replayer::RunDump(const Step& step, const DumpDirective& d) {
  const machine::Adapter& a = pc_->adapter;
  switch (d.kind) {
    case DumpKind::Planes:
      output_.Write(d.path, PlaneBytes(a, 0, kVisibleBytes));
      break;
    case DumpKind::Offscreen:
      output_.Write(d.path, PlaneBytes(a, kVisibleBytes, a.PlaneBytes()));
      break;
    case DumpKind::Capture:
      output_.Write(d.path, CaptureBufferBytes(step));
      break;
    case DumpKind::Trace: {
      const std::string text = TraceText();
      output_.Write(d.path, std::vector<uint8_t>(text.begin(), text.end()));
      break;
    }
  }
}

std::string Replayer::TraceText() const {
  const std::vector<machine::PortWrite>& trace = pc_->adapter.Trace();
  std::string text;
  size_t mark = 0;
  // Runs one past the last write, so that headings of calls after it still appear. With two writes
  // and marks at 0, 2 and 2, the text is heading, write, write, heading, heading.
  for (size_t i = 0; i <= trace.size(); ++i) {
    for (; mark < traceMarks_.size() && traceMarks_[mark].first == i; ++mark) {
      const Step& s = script_.steps[traceMarks_[mark].second];
      text += "# " + script_.file + ":" + std::to_string(s.line) + ": " + s.text + "\n";
    }
    if (i < trace.size()) text += FormatPortWrite(trace[i]) + "\n";
  }
  return text;
}

// An exception from a step or from `each` ends the run at once. When `each` is called, the
// position is already past the step it is told about.
void Replayer::RunAll(const std::function<void(const StepOutcome&)>& each) {
  while (!Done()) {
    const StepOutcome o = RunNext();
    if (each) each(o);
  }
}

}  // namespace wd::tools
