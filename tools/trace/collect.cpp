// The tracer's collecting side: runs a step, and gathers what it did (its port writes and reads
// decoded, the bank registers, the window's mapping, the display bytes it changed) into a block
// that a format puts in words (text_format.cpp, json_format.cpp).
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/entry_catalog.h"
#include "tools/trace/trace.h"
#include "tools/trace/trace_words.h"

namespace wd::tools {

using namespace trace_words;

// A write takes its key from its record. A read sets bit 63 and adds its serial, which
// CollectPorts makes the item's index in items_: a read that is the third item gets
// 8000000000000002h. Two reads of one block therefore differ even with the same port and value.
uint64_t StepTracer::PortItem::MakeKey() const {
  // A read stands on a line of its own: no two compare equal, so none is folded.
  if (!read) return write.Key();
  return uint64_t{1} << 63 | serial;
}

// memory_ starts as a copy of display memory, and the written marks are cleared and the window
// write count noted at the same moment. CompareWritten depends on these three agreeing: the marks
// must cover whatever has changed since memory_ was last brought up to date.
StepTracer::StepTracer(Replayer& replayer, const TraceOptions& options)
    : replayer_(replayer),
      options_(options),
      decoder_(replayer.pc().adapter),
      memory_(replayer.pc().adapter.Memory()) {
  replayer_.pc().adapter.EnableTrace(true);
  replayer_.pc().adapter.ClearWrittenBlocks();
  windowWritesSeen_ = replayer_.pc().adapter.Counters().windowWrites;
}

// The counters are running totals, so Collect subtracts these from the later ones to get a step's
// own share. The mark has to be taken before the step runs. One offset in each 32 KB half of the
// window is enough to notice that the half was mapped elsewhere.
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

// Decides whether a step gets a block, and keeps the tallies EmptySelection explains an empty
// trace with. A null step is the automatic handshake, which is not a step of the script and so is
// left out of the tallies. Call it once for each step, or stepsInLines_ counts too many.
bool StepTracer::Selected(int line, const Step* step) {
  if (step != nullptr) {
    if (firstStepLine_ == 0) firstStepLine_ = line;
    lastStepLine_ = line;
  }
  if (line < options_.firstLine || line > options_.lastLine) return false;
  // Counted before the entry filter, so that EmptySelection can tell a line range that holds no
  // step from one whose steps call other entries.
  if (step != nullptr) ++stepsInLines_;
  if (options_.entries.empty()) return true;
  // A directive has no slot, so with --entry given it is not selected, and neither is the
  // automatic handshake.
  const auto* call = step ? std::get_if<Call>(&step->action) : nullptr;
  return call && std::find(options_.entries.begin(), options_.entries.end(), call->slot) !=
                     options_.entries.end();
}

// Gives the reason a selection came out empty, or an empty string when it did not. It reads
// tallies that grow with each step, so its answer holds only once the whole script has run. The
// tests go from lines to entries to parts, and the first that explains the result is reported.
std::string StepTracer::EmptySelection() const {
  // The range 1 to INT_MAX stands for no --lines at all. An open end is printed as it was typed: 5
  // to INT_MAX gives "5-", and 1 to 9 gives "-9".
  const bool linesGiven = options_.firstLine != 1 || options_.lastLine != INT_MAX;
  std::string lines;
  if (linesGiven) {
    if (options_.firstLine == options_.lastLine)
      lines = std::to_string(options_.firstLine);
    else
      lines = (options_.firstLine == 1 ? "" : std::to_string(options_.firstLine)) + "-" +
              (options_.lastLine == INT_MAX ? "" : std::to_string(options_.lastLine));
  }
  if (linesGiven && stepsInLines_ == 0) {
    std::string why = "--lines " + lines + " selects no step: ";
    if (firstStepLine_ == 0) return why + "the script has none";
    if (firstStepLine_ == lastStepLine_)
      return why + "the script's only step is on line " + std::to_string(firstStepLine_);
    return why + "the script's steps are on lines " + std::to_string(firstStepLine_) + "-" +
           std::to_string(lastStepLine_);
  }
  if (!options_.entries.empty() && blocks_ == 0) {
    std::string names;
    for (size_t i = 0; i < options_.entries.size(); ++i) {
      const int slot = options_.entries[i];
      // An entry named twice is listed once: if the slot is found before position i, it is already
      // in names.
      if (std::find(options_.entries.begin(), options_.entries.begin() + i, slot) !=
          options_.entries.begin() + i)
        continue;
      if (!names.empty()) names += ",";
      names += host::kEntryCatalog[slot].name;
    }
    return "--entry " + names + " selects nothing: the script " +
           (linesGiven ? "calls none of them on lines " + lines : "calls none of them");
  }
  // partsShown_ gathers the parts that had something to show in any block, whether or not they
  // were asked for. No overlap with the chosen parts means the blocks hold only titles and
  // results.
  if (options_.parts != kTraceAllParts && blocks_ > 0 && (partsShown_ & options_.parts) == 0) {
    static constexpr std::pair<unsigned, const char*> kWhat[] = {
        {kTracePorts, "wrote or read a port"},
        {kTraceBanks, "moved a bank or the window's mapping"},
        {kTraceDos, "called DOS"},
        {kTraceBios, "called the video BIOS"},
        {kTraceMemory, "read or wrote the window"},
    };
    // In the same order as kWhat, since one index reads both arrays. A new part needs an entry in
    // each and a larger loop bound.
    static constexpr const char* kNames[] = {"ports", "banks", "dos", "bios", "memory"};
    std::string names, what;
    for (int i = 0; i < 5; ++i) {
      if (!(options_.parts & kWhat[i].first)) continue;
      names += (names.empty() ? "" : ",") + std::string(kNames[i]);
      what += (what.empty() ? "" : " or ") + std::string(kWhat[i].second);
    }
    return "--only " + names + " shows nothing: no step traced " + what +
           " (each block has only its step and results)";
  }
  return "";
}

// Each step goes through either Collect or Skip, so the decoder and memory_ keep up even with
// steps that are not shown. If the replayer throws, text keeps the blocks already appended,
// including that of a handshake run just before.
void StepTracer::Run(const Step& step, std::string& text) {
  Mark mark = TakeMark();
  if (const std::optional<uint16_t> resident = replayer_.RunPendingHandshake(step)) {
    if (Selected(step.line, nullptr) && options_.entries.empty()) {
      Block b = Collect(step.line, nullptr, mark);
      b.resident = *resident;
      Describe(b, {}, text);
    } else
      Skip();
    // A fresh mark, so that what the handshake changed is not counted again as the work of the
    // step after it.
    mark = TakeMark();
  }
  // outcome_ is reused by every step and the block only points to it, so a block has to be put in
  // words before the next step runs.
  replayer_.Run(step, outcome_);
  if (Selected(step.line, &step))
    Describe(Collect(step.line, &outcome_, mark), step.text, text);
  else
    Skip();
}

// Adds the addresses that differ from memory_ to the two changes and copies the new cells into
// memory_. It uses up the marks, so a second call for the same step finds nothing.
void StepTracer::CompareWritten(MemoryChange& visible, MemoryChange& offscreen) {
  machine::Adapter& adapter = replayer_.pc().adapter;
  // A step that wrote nothing through the window marked nothing: the driver reaches display
  // memory through the window alone.
  if (adapter.Counters().windowWrites == windowWritesSeen_) return;
  windowWritesSeen_ = adapter.Counters().windowWrites;
  const std::span<uint8_t> marks = adapter.WrittenBlocks();
  const uint32_t* now = adapter.Memory().data();
  const auto size = static_cast<uint32_t>(adapter.Memory().size());
  constexpr uint32_t kBlock = 1u << machine::Adapter::kWrittenBlockShift;
  // Most of memory is not written by a step: memchr passes over it many marks at a time.
  uint8_t* const end = marks.data() + marks.size();
  // A mark is the byte 1 exactly, since that is what memchr looks for. Each mark is cleared as it
  // is found, ready for the next step.
  for (uint8_t* p = marks.data(); p < end; ++p) {
    p = static_cast<uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    *p = 0;
    // With blocks of 16 cells, mark 3 stands for addresses 48 to 63. The end is held to the size
    // of memory in case the last block is a short one.
    const auto from = static_cast<uint32_t>(p - marks.data()) * kBlock;
    const uint32_t to = std::min(size, from + kBlock);
    // The whole block goes to the side its first address is on, so the split is exact only while
    // kVisibleBytes is a multiple of kBlock.
    MemoryChange& c = from < kVisibleBytes ? visible : offscreen;
    // The cells of the block that changed, one bit each, four cells a comparison.
    uint32_t changed = 0;
#if defined(__SSE2__)
    static_assert(kBlock == 16);
    if (to - from == kBlock) {
      // Compares four cells and returns four bits, 1 for equal, with bit 0 for the lowest address.
      // The loads are unaligned ones because neither vector promises 16-byte alignment.
      const auto same = [&](uint32_t v) {
        const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&memory_[from + v]));
        const __m128i is = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + from + v));
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(was, is))));
      };
      // The four groups make one 16-bit mask of equal cells, which is then inverted. If only cell
      // 5 differs, same(4) is Dh, the mask is FFDFh and changed becomes 0020h, which is bit 5.
      changed = ~(same(0) | same(4) << 4 | same(8) << 8 | same(12) << 12) & 0xFFFF;
    } else
#endif
    {
      // Builds the same mask cell by cell, for a short last block or a build without SSE2. The
      // shift needs blocks of at most 32 cells.
      for (uint32_t a = from; a < to; ++a) changed |= uint32_t{memory_[a] != now[a]} << (a - from);
    }
    // Takes the set bits from the lowest up, clearing one each time round, so addresses reach Add
    // in rising order. The exclusive or is nonzero only in the plane bytes that differ: 11223344h
    // against 11223355h leaves 00000011h, plane 0 alone.
    for (; changed != 0; changed &= changed - 1) {
      const uint32_t a = from + static_cast<uint32_t>(std::countr_zero(changed));
      Add(c, a, memory_[a] ^ now[a]);
      // Must follow Add, which needs the old value. Without it the next step to write this block
      // would report the change again.
      memory_[a] = now[a];
    }
  }
}

// Stands in for Collect on a step that is not shown. The decoder still gets the step's writes and
// memory_ its changes, or the next block shown would be charged with them. The results are
// dropped, and blocks_ and partsShown_ stay as they were.
void StepTracer::Skip() {
  records_.clear();
  decoder_.DecodeRecords(replayer_.pc().adapter.Trace(), records_);
  MemoryChange visible, offscreen;
  CompareWritten(visible, offscreen);
}

// Fills items_ with the step's port accesses in the order they happened. The decoder gets the
// writes in consecutive slices, each write once.
void StepTracer::CollectPorts() {
  const machine::Adapter& adapter = replayer_.pc().adapter;
  const std::vector<machine::PortWrite>& writes = adapter.Trace();
  items_.clear();
  const auto addWrites = [&](size_t from, size_t to) {
    records_.clear();
    decoder_.DecodeRecords(std::span(writes.data() + from, to - from), records_);
    for (const WriteRecord& r : records_) {
      PortItem& item = items_.emplace_back();
      item.write = r;
      item.key = r.Key();
    }
  };
  size_t done = 0;
  if (options_.portReads) {
    // A read splits the writes around it: an index write and a data write on either side of a
    // read are two lines.
    for (const machine::PortRead& r : adapter.ReadTrace()) {
      // afterWrites is how many writes came before the read. With five writes and two reads both
      // after the second, the slices are writes 0-1, an empty one between the reads, then writes
      // 2-4.
      const size_t at = std::min<size_t>(r.afterWrites, writes.size());
      addWrites(done, at);
      done = at;
      PortItem item;
      item.read = true;
      item.portRead = r;
      item.readText = decoder_.DescribeRead(r.port, r.value);
      // The serial has to be set before MakeKey, which builds a read's key from it.
      item.serial = items_.size();
      item.key = item.MakeKey();
      items_.push_back(std::move(item));
    }
  }
  // The writes after the last read, or all of them when reads are not listed.
  addWrites(done, writes.size());
}

// Call it once after a step has run, with the mark taken before it. Besides the block it returns,
// it leaves the port items in items_ and the bank values in bankValues_, where the formats read
// them, so the block must be written out before the next call.
StepTracer::Block StepTracer::Collect(int line, const StepOutcome* outcome, const Mark& mark) {
  const machine::Adapter& adapter = replayer_.pc().adapter;
  Block b;
  b.line = line;
  b.outcome = outcome;
  const machine::AdapterCounters& now = adapter.Counters();
  b.portWrites = now.portWrites - mark.counters.portWrites;
  b.portReads = now.portReads - mark.counters.portReads;
  CollectPorts();
  // The bank registers' values, the one before the step first, then each written.
  bankValues_[0].assign(1, mark.pr0a);
  bankValues_[1].assign(1, mark.pr0b);
  bool bankWritten = false;
  for (const PortItem& item : items_) {
    const WriteRecord& r = item.write;
    // A read item carries an unset write record, so it is passed over before the record is looked
    // at. What is listed is each value written, even one the adapter ignored because it was
    // locked: 00h before the step, then writes of 10h and 20h, give 00, 10, 20.
    if (item.read || !r.IsRegister() || !r.gc) continue;
    if (r.index != machine::Gc::kPR0A && r.index != machine::Gc::kPR0B) continue;
    bankValues_[r.index == machine::Gc::kPR0A ? 0 : 1].push_back(r.value);
    bankWritten = true;
  }
  b.lowerWindow = adapter.WindowToDisplay(0x0000);
  b.upperWindow = adapter.WindowToDisplay(0x8000);
  b.wasLowerWindow = mark.lowerWindow;
  b.wasUpperWindow = mark.upperWindow;
  b.locked = !adapter.Unlocked();
  // A bank write counts even if the mapping stayed the same, and a moved mapping counts even
  // without one. Either way the step must have touched a port.
  b.mappingShown =
      (b.portWrites || b.portReads) &&
      (bankWritten || b.lowerWindow != mark.lowerWindow || b.upperWindow != mark.upperWindow);
  b.windowReads = now.windowReads - mark.counters.windowReads;
  b.windowWrites = now.windowWrites - mark.counters.windowWrites;
  CompareWritten(b.visible, b.offscreen);

  const machine::Pc& pc = replayer_.pc();
  // Kept for EmptySelection, and noted for every part whether or not it was asked for.
  ++blocks_;
  if (b.portWrites || b.portReads) partsShown_ |= kTracePorts;
  if (b.mappingShown) partsShown_ |= kTraceBanks;
  if (!pc.dos.Calls().empty() || !pc.dos.Console().empty()) partsShown_ |= kTraceDos;
  if (!pc.bios.Calls().empty()) partsShown_ |= kTraceBios;
  if (b.windowReads || b.windowWrites) partsShown_ |= kTraceMemory;
  return b;
}

// Both formats read items_ and bankValues_ as well as the block, so this has to come before the
// next Collect.
void StepTracer::Describe(const Block& b, std::string_view stepText, std::string& text) {
  if (options_.format == TraceFormat::kJsonLines)
    AppendJsonLine(b, stepText, text);
  else
    AppendText(b, stepText, text);
}

}  // namespace wd::tools
