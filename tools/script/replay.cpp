/*
 * Runs parsed script steps against the modelled PC and turns their results into text and output
 * files. RunSteps pulls steps from the reader and hands each to Replayer::Run, which resets the
 * outcome and lets RunStep pick the branch for the step's action. The steps share one PC, one
 * harness, the handshake flag and the trace file, so their order matters: a handshake precedes the
 * first call, and a trace dump holds just the calls made before it. Harness failures leave Run as
 * ReplayError and output failures as OutputError, both carrying the script's file and line.
 */
#include "tools/script/replay.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/entry_table.h"
#include "tools/output/picture.h"
#include "tools/output/png_writer.h"
#include "tools/output/temp_file.h"
#include "tools/script/number_syntax.h"

namespace wd::tools {
namespace {

// Counted per plane. It is where `.dump planes` stops and the offscreen dump starts, so the two
// never overlap.
constexpr uint32_t kVisibleBytes = machine::Adapter::kRowBytes * machine::Adapter::kHeight;
constexpr uint32_t kCaptureBufferBytes = 16384;
constexpr size_t kTraceFlushBytes = 64 * 1024;

// Byte offsets of the InterfaceRecord's words.
constexpr uint16_t kRecordDriverCode = 0;
// The offset word lies below the segment word, while FarText takes the segment first, so readers
// of this pair swap the order.
constexpr uint16_t kRecordEntryTableOff = 2;
constexpr uint16_t kRecordEntryTableSeg = 4;
constexpr uint16_t kRecordHostMagic = 6;
constexpr uint16_t kRecordColorCount = 8;

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

std::string FarText(uint16_t seg, uint16_t off) { return Hex4(seg) + ":" + Hex4(off); }

// Little-endian: bytes 34 12 give 1234h. The caller must make sure that b[i + 1] exists.
uint16_t WordAt(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
}

// The differences are given by position, so they must stay in the order in which AdapterCounters
// declares its fields.
machine::AdapterCounters Difference(const machine::AdapterCounters& after,
                                    const machine::AdapterCounters& before) {
  return {after.portWrites - before.portWrites, after.portReads - before.portReads,
          after.windowReads - before.windowReads, after.windowWrites - before.windowWrites};
}

// Plane bytes [from, to) of every plane, plane 0 first.
std::vector<uint8_t> PlaneBytes(const machine::Adapter& a, uint32_t from, uint32_t to) {
  std::vector<uint8_t> out;
  // Also keeps the unsigned subtraction below from wrapping to a huge reserve when the range is
  // reversed.
  if (to <= from) return out;
  out.reserve(4 * static_cast<size_t>(to - from));
  for (int p = 0; p < 4; ++p)
    for (uint32_t addr = from; addr < to; ++addr) out.push_back(a.PlaneByte(p, addr));
  return out;
}

// Borrows the string's storage, so the span must be used up before the string is changed or
// cleared.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool IsSegmentName(std::string_view argName) { return argName.ends_with("Seg"); }

std::string FormatResult(host::ResultKind kind, const host::CallResult& r) {
  switch (kind) {
    case host::ResultKind::Word:
      return std::to_string(r.ax);
    case host::ResultKind::Byte:
      // The byte comes back in AL; AH is masked off, so AX = 1203h prints as 3.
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
      // Bytes 00 A0 print as A000h for a segment and as 40960 for a plain word.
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
  out << EscapePrinted(o.console);
  for (const std::string& line : o.printed) out << line << '\n';
}

// Any width other than 16 takes the byte form, cut to the low eight bits.
std::string FormatPortWrite(const machine::PortWrite& w) {
  char buf[32];
  if (w.width == 16)
    std::snprintf(buf, sizeof buf, "out16 %03X %04X", w.port, w.value);
  else
    std::snprintf(buf, sizeof buf, "out8 %03X %02X", w.port, w.value & 0xFF);
  return buf;
}

// The harness is built on *pc_, so pc_ must stay declared before host_: members are initialised in
// declaration order and destroyed in reverse.
Replayer::Replayer(std::string file, OutputSink& output, const ReplayOptions& options)
    : file_(std::move(file)),
      output_(output),
      pc_(std::make_unique<machine::Pc>(ApplyMachine(options.pc, options.machine))),
      host_(host::MakeHarness(*pc_, options.driver, options.image)),
      zoom_(options.zoom),
      watcher_(options.watcher) {
  // keepTrace turns the adapter's log on by itself, because KeepTrace copies from that log.
  if (options.trace || options.keepTrace) pc_->adapter.EnableTrace(true);
  if (options.keepTrace) {
    std::string reason;
    traceFd_ = OpenAnonymousTemp(reason);
    if (traceFd_ < 0) throw OutputError("cannot keep the port-write trace: " + reason);
  }
}

Replayer::~Replayer() {
  if (traceFd_ >= 0) ::close(traceFd_);
}

void Replayer::ClearStepLogs() {
  pc_->adapter.ClearTrace();
  pc_->dos.ClearCalls();
  pc_->dos.ClearConsole();
  pc_->bios.ClearCalls();
}

// The flag is set only once the harness returns, so a failed first handshake does not count as
// done.
uint16_t Replayer::RunHandshake(const Step& step, uint16_t magic) {
  try {
    const uint16_t resident = host_->Handshake(magic);
    handshakeDone_ = true;
    return resident;
  } catch (const host::HostError& e) {
    throw ReplayError(ErrorAt(step, std::string("the handshake failed: ") + e.what()));
  }
}

// Resets field by field because RunSteps passes the same outcome for every step. The cost is left
// alone here, as RunStep assigns it at its end.
void Replayer::Run(const Step& step, StepOutcome& o) {
  o.autoHandshake = false;
  o.handshake.reset();
  o.isCall = false;
  o.slot = -1;
  o.resultKind = host::ResultKind::None;
  o.result = {};
  o.outs.clear();
  o.console.clear();
  o.printed.clear();
  try {
    RunStep(step, o);
  } catch (const host::HostError& e) {
    // The driver or the host broke down in a way the step's own checks did not catch (a far
    // pointer that overwrote the driver, say): still an error of this line.
    throw ReplayError(ErrorAt(step, e.what()));
  } catch (const OutputError& e) {
    // Stays an OutputError, so callers can still tell an output failure from a step that could not
    // run.
    throw OutputError(ErrorAt(step, e.what()).Message());
  }
}

void Replayer::RunStep(const Step& step, StepOutcome& o) {
  machine::Adapter& adapter = pc_->adapter;
  // The automatic handshake belongs to the step after it, unless a tracer ran it apart.
  if (const auto* call = std::get_if<Call>(&step.action); call && !handshakeDone_) {
    // Cleared before the handshake and not after it, so the handshake's port writes stand in this
    // step's log, and in the kept trace, ahead of the call's own.
    ClearStepLogs();
    RunHandshake(step, kDefaultHostMagic);
    o.autoHandshake = true;
  } else {
    ClearStepLogs();
  }
  // Taken after the automatic handshake, whose work is thus left out of the step's cost; an
  // explicit `.handshake` runs later and is counted.
  const machine::AdapterCounters before = adapter.Counters();

  if (const auto* call = std::get_if<Call>(&step.action)) {
    o.isCall = true;
    o.slot = call->slot;
    try {
      RunCall(step, *call, o);
    } catch (const host::HostError& e) {
      // Caught here as well as in Run so that the message can name the entry that failed.
      throw ReplayError(ErrorAt(
          step, std::string(host::kEntryCatalog[call->slot].name) + " failed: " + e.what()));
    }
    if (traceFd_ >= 0) KeepTrace(step);
  } else if (const auto* h = std::get_if<HandshakeDirective>(&step.action)) {
    o.handshake = RunHandshake(step, h->magic);
    o.printed.push_back(".handshake -> " + ParagraphsText(*o.handshake));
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
    LastPng& last = lastPng_;
    // The path is not compared, so the same screen written under two names is encoded once and
    // written twice. The zoom needs no check because it is fixed for the replayer's life.
    if (!last.valid || last.rows != p->rows || last.memory != adapter.Memory()) {
      // Dropped first, so that an exception from the encoding or the memory copy cannot leave a
      // half-updated entry marked valid.
      last.valid = false;
      last.bytes = EncodePicturePng(adapter, p->rows, zoom_);
      last.memory = adapter.Memory();
      last.rows = p->rows;
      last.valid = true;
    }
    output_.Write(std::string(p->path), last.bytes);
  } else if (const auto* d = std::get_if<DumpDirective>(&step.action)) {
    RunDump(step, *d);
  }
  // A `.pause` does nothing here: the viewer stops after it.

  o.cost = Difference(adapter.Counters(), before);
  o.console = pc_->dos.Console();
}

// A successful run sets handshakeDone_, so the Run that follows skips its own handshake, clears
// the logs and reports autoHandshake as false.
std::optional<uint16_t> Replayer::RunPendingHandshake(const Step& next) {
  if (handshakeDone_ || !std::holds_alternative<Call>(next.action)) return std::nullopt;
  ClearStepLogs();
  return RunHandshake(next, kDefaultHostMagic);
}

void Replayer::RunCall(const Step& step, const Call& call, StepOutcome& o) {
  const host::EntryInfo& info = host::kEntryCatalog[call.slot];
  // Each call places its arguments afresh; nothing of an earlier call's host memory is kept.
  host_->ResetScratch();
  // A far pointer takes two words, so twice the argument capacity covers a call made of pointers
  // alone.
  std::array<uint16_t, 2 * ArgList::kCapacity> words{};
  std::array<host::FarAddr, ArgList::kCapacity> placed{};
  size_t count = 0;
  // Words go in argument order, segment before offset: the number 5 followed by 9BFF:0000 becomes
  // 0005, 9BFF, 0000.
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& a = call.args[i];
    if (a.form == ArgForm::Number) {
      words[count++] = a.word;
      continue;
    }
    const host::FarAddr addr = a.form == ArgForm::Raw ? a.far : host_->PlaceBytes(a.memory);
    // Indexed by argument, not by word, so the loop after the call can find where each
    // out-argument lies.
    placed[i] = addr;
    words[count++] = addr.seg;
    words[count++] = addr.off;
  }
  const std::span<const uint16_t> callWords(words.data(), count);
  if (watcher_) watcher_->BeforeCall(step, call, callWords);
  o.result = host_->Call(call.slot, callWords);
  o.resultKind = info.result;
  if (info.result != host::ResultKind::None)
    o.printed.push_back(std::string(info.name) + " -> " + FormatResult(info.result, o.result));
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& a = call.args[i];
    if (a.form != ArgForm::Out) continue;
    OutValue v{std::string(a.name), a.kind, placed[i],
               host_->ReadBytes(placed[i], static_cast<uint32_t>(a.memory.size())),
               IsSegmentName(info.argNames[i])};
    // Formatted before the move below, which takes the name and bytes out of v.
    o.printed.push_back(FormatOut(v));
    o.outs.push_back(std::move(v));
  }
  // The outcome has its result and out-values by now, but RunStep fills in cost and console text
  // only after this returns.
  if (watcher_) watcher_->AfterCall(step, call, o);
}

void Replayer::KeepTrace(const Step& step) {
  traceText_ += "# " + file_ + ":" + std::to_string(step.line) + ": ";
  traceText_ += step.text;
  traceText_ += '\n';
  for (const machine::PortWrite& w : pc_->adapter.Trace()) {
    traceText_ += FormatPortWrite(w);
    traceText_ += '\n';
  }
  // Checked once a whole step has been added, so the buffer can grow past the limit by one step's
  // writes.
  if (traceText_.size() >= kTraceFlushBytes) {
    std::string reason;
    if (!WriteAll(traceFd_, Bytes(traceText_), reason))
      throw OutputError("cannot keep the port-write trace: " + reason);
    traceText_.clear();
  }
}

// Asks the driver for the buffer's address, returned in DX:AX. Without a handshake the entry is
// not invoked, the segment stays 0, and the step fails with the same error as when the driver
// returns segment 0.
std::vector<uint8_t> Replayer::CaptureBufferBytes(const Step& step) {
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
  const std::string path(d.path);
  switch (d.kind) {
    case DumpKind::Planes:
      output_.Write(path, PlaneBytes(a, 0, kVisibleBytes));
      break;
    case DumpKind::Offscreen:
      output_.Write(path, PlaneBytes(a, kVisibleBytes, a.PlaneBytes()));
      break;
    case DumpKind::Capture:
      output_.Write(path, CaptureBufferBytes(step));
      break;
    case DumpKind::Trace: {
      if (traceFd_ < 0) throw ReplayError(ErrorAt(step, "the port writes were not kept"));
      std::string reason;
      // Text still in memory goes to the file first, so that the copy below includes the latest
      // calls.
      if (!traceText_.empty() && !WriteAll(traceFd_, Bytes(traceText_), reason))
        throw OutputError("cannot keep the port-write trace: " + reason);
      traceText_.clear();
      output_.Begin(path);
      std::vector<uint8_t> piece(256 * 1024);
      for (off_t at = 0;;) {
        // pread leaves the descriptor's own offset where it was, so later trace text still goes
        // after what is there, and a second trace dump starts again from the beginning.
        const ssize_t n = ::pread(traceFd_, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
          throw OutputError("cannot read the port-write trace back: " +
                            std::string(std::strerror(errno)));
        if (n == 0) break;
        output_.Append({piece.data(), static_cast<size_t>(n)});
        // Advances by what was actually read, so a short read just takes another turn of the loop.
        at += n;
      }
      output_.Finish();
      break;
    }
  }
}

void RunSteps(StepReader& steps, Replayer& replayer,
              const std::function<void(const Step&, const StepOutcome&)>& each) {
  // Reused for every step: `each` must copy whatever it wants to keep beyond its own call.
  StepOutcome o;
  while (const Step* step = steps.Next()) {
    replayer.Run(*step, o);
    if (each) each(*step, o);
  }
  // Next returns null both at the end of the script and at a line that cannot be read; Error tells
  // the two apart. Steps before such a line have already run.
  if (const ScriptError* e = steps.Error()) throw ReplayError(*e);
}

}  // namespace wd::tools
