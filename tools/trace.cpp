/*
 * Replays a script on the emulated machine and writes, for each traced step, a block of text or
 * one JSON line telling what the step did. RunTrace reads the steps and hands them to
 * StepTracer::Run, which notes counters and bank state, lets the Replayer run the step, and then
 * passes it to Describe or, when the options leave it out, to Skip. The register decoder and the
 * memory image in the tracer carry over from step to step, so both paths feed them. Finished text
 * gathers in one string that RunTrace sends out by size or by time.
 */
#include "tools/trace.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/entry_catalog.h"
#include "host/harness.h"
#include "tools/entry_help.h"
#include "tools/file_output.h"
#include "tools/number_syntax.h"
#include "tools/render.h"
#include "tools/script.h"
#include "tools/warnings.h"

namespace wd::tools {
namespace {

// Counts display addresses. A memory image has one 32-bit cell for each address, with a byte for
// each of the four planes, so addresses from here up are the off-screen part.
constexpr uint32_t kVisibleBytes = machine::Adapter::kRowBytes * machine::Adapter::kHeight;
constexpr const char* kIndent = "  ";
// The trace goes out in pieces of about this size, and at least this often.
constexpr size_t kEmitBytes = 64 * 1024;
constexpr auto kEmitInterval = std::chrono::milliseconds(100);
// The longest group of writes that repeats as a whole and is folded into one line.
constexpr size_t kMaxFoldGroup = 4;

using MemoryChange = StepTracer::MemoryChange;

// The trace could not be written to standard output.
struct TraceLost {};

// Writes exactly `digits` digits, highest first, and drops the bits above them. With v = 3Ch and
// two digits the shifts are 4 and 0, which gives "3C". `digits` may be 8 at most: that is the size
// of buf, and a longer number would also shift by 32 bits or more.
void AppendHex(std::string& s, unsigned v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  for (int i = 0; i < digits; ++i) buf[i] = kDigits[(v >> (4 * (digits - 1 - i))) & 0xF];
  s.append(buf, static_cast<size_t>(digits));
}

std::string Hex(unsigned v, int digits) {
  std::string s;
  AppendHex(s, v, digits);
  return s;
}

// Fills the buffer from its end, since the division yields the lowest digit first. The loop runs
// at least once, so that 0 gives "0"; the largest 64-bit value takes 20 of the 24 places.
void AppendDecimal(std::string& s, uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  s.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// Text as a quoted string with the script's escapes, so that control bytes stay visible.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    // A plain char may be signed; as an unsigned byte E9h is 233 and meets the test for 7Fh and
    // up.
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

// Text as a JSON string: control bytes and bytes from 7Fh up as \u00NN, so that the line stays
// ASCII whatever the driver printed.
void AppendJson(std::string& s, std::string_view text) {
  s += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20 || u >= 0x7F) {
      s += "\\u00";
      AppendHex(s, u, 2);
    } else {
      s += c;
    }
  }
  s += '"';
}

// A JSON array of the items, each as `describe` puts it in words.
template <class Item, class Describe>
void AppendJsonList(std::string& s, const std::vector<Item>& items, Describe describe) {
  s += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += ',';
    AppendJson(s, describe(items[i]));
  }
  s += ']';
}

// A result as a block shows it: "Entry -> value" without the entry, which the title names.
std::string_view ResultText(std::string_view printed) {
  // Cutting one character after the match drops the blank but keeps the arrow: "Name -> 5" becomes
  // "-> 5". A text without an arrow comes back whole. The result is a view into `printed`, so it
  // must not outlive that string.
  const size_t arrow = printed.find(" -> ");
  return arrow == std::string_view::npos ? printed : printed.substr(arrow + 1);
}

// The names start with a blank, and an unknown code gives an empty string, so the result can be
// put straight after the number.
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
  // Built for each call, though ax is an error code only when the call failed: after an allocation
  // that worked it is the segment. The cases that use it for 48h, 49h and 4Ah therefore look at
  // `failed` first.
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
      // The size in bxOut is added for insufficient memory alone; with another error, such as an
      // invalid block, the line ends after the error.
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
      // Bit 7 of the mode byte is a flag and not part of the mode: ax = 0092h reads as mode 12h
      // with memory kept.
      return fn + "set mode " + Hex(c.ax & 0x7F, 2) + "h" + ((c.ax & 0x80) ? ", keep memory" : "");
    case 0x02:
      // Row and column share dx, row in the high byte: 0A05h is row 10, column 5.
      return fn + "set cursor of page " + std::to_string(c.bx >> 8) + " to row " +
             std::to_string(c.dx >> 8) + ", column " + std::to_string(c.dx & 0xFF);
    case 0x05:
      return fn + "select page " + std::to_string(c.ax & 0xFF);
    case 0x0F:
      // The answer packs two values in axOut: 5003h is mode 03h with 80 columns.
      return fn + "get mode -> mode " + Hex(c.axOut & 0xFF, 2) + "h, " +
             std::to_string(c.axOut >> 8) + " columns, page " + std::to_string(c.bxOut >> 8);
    default:
      return fn + "(not a BIOS service of the stand-in)";
  }
}

// Counts one changed address. Calls must come in ascending order of addr, because the first call
// sets `first` and each call overwrites `last`. `diff` is the XOR of the old and new cell and must
// not be 0, or an unchanged address would be counted; its bits gather in `planes`.
void Add(MemoryChange& c, uint32_t addr, uint32_t diff) {
  if (c.bytes == 0) c.first = addr;
  c.last = addr;
  ++c.bytes;
  c.planes |= diff;
}

// The display bytes [from, to) whose planes differ between two memory images.
MemoryChange Compare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                     uint32_t from, uint32_t to) {
  // Both images must reach up to `to`. An empty range leaves bytes at 0, which callers take as "no
  // change".
  MemoryChange c;
  for (uint32_t a = from; a < to; ++a)
    if (const uint32_t diff = before[a] ^ after[a]) Add(c, a, diff);
  return c;
}

// Callers pass only a change with bytes above 0, as `first` and `last` mean nothing otherwise.
// Rows and addresses give the outer bounds; unchanged bytes may lie between them, and the byte
// count tells how dense the change is.
void AppendChange(std::string& s, const char* what, const MemoryChange& c) {
  s += what;
  AppendDecimal(s, c.bytes);
  s += c.bytes == 1 ? " byte in " : " bytes in ";
  const uint32_t rowFirst = c.first / machine::Adapter::kRowBytes;
  const uint32_t rowLast = c.last / machine::Adapter::kRowBytes;
  if (rowFirst == rowLast) {
    s += "row ";
    AppendDecimal(s, rowFirst);
  } else {
    s += "rows ";
    AppendDecimal(s, rowFirst);
    s += '-';
    AppendDecimal(s, rowLast);
  }
  s += " (";
  AppendHex(s, c.first, 5);
  s += 'h';
  if (c.first != c.last) {
    s += '-';
    AppendHex(s, c.last, 5);
    s += 'h';
  }
  s += "), planes";
  for (int p = 0; p < 4; ++p) {
    // Plane p has bits 8p to 8p + 7 of the cell. A mask of 00010080h meets FFh for p = 0 and
    // FF0000h for p = 2, so planes 0 and 2 are named.
    if (!(c.planes & (0xFFu << (8 * p)))) continue;
    s += ' ';
    s += static_cast<char>('0' + p);
  }
}

std::string DescribeChange(const char* what, const MemoryChange& c) {
  std::string s;
  AppendChange(s, what, c);
  return s;
}

// Writes null for no change, so that the key in front of it still has a value. Rows come as a pair
// even when both are the same, unlike in the text form.
void AppendJsonChange(std::string& s, const MemoryChange& c) {
  if (c.bytes == 0) {
    s += "null";
    return;
  }
  s += "{\"bytes\":";
  AppendDecimal(s, c.bytes);
  s += ",\"rows\":[";
  AppendDecimal(s, c.first / machine::Adapter::kRowBytes);
  s += ',';
  AppendDecimal(s, c.last / machine::Adapter::kRowBytes);
  s += "],\"first\":\"";
  AppendHex(s, c.first, 5);
  s += "\",\"last\":\"";
  AppendHex(s, c.last, 5);
  s += "\",\"planes\":[";
  bool any = false;
  for (int p = 0; p < 4; ++p) {
    if (!(c.planes & (0xFFu << (8 * p)))) continue;
    if (any) s += ',';
    AppendDecimal(s, static_cast<uint64_t>(p));
    any = true;
  }
  s += "]}";
}

// The repeats of the group items[i, i + k): how many times it stands there in a row.
template <class Item>
size_t Repeats(const std::vector<Item>& items, size_t i, size_t k) {
  // The group itself is the first repeat. The loop asks for room for one more whole group, so a
  // part of one at the end does not count: keys A B A B A with k = 2 give 2, because a third group
  // would need six items.
  size_t r = 1;
  while (i + (r + 1) * k <= items.size()) {
    bool same = true;
    for (size_t j = 0; j < k && same; ++j) same = items[i + r * k + j].Key() == items[i + j].Key();
    if (!same) break;
    ++r;
  }
  return r;
}

// The group that covers most writes from i when it repeats (length and repeats), or 1 x 1.
template <class Item>
std::pair<size_t, size_t> BestFold(const std::vector<Item>& items, size_t i) {
  // A fold must cover strictly more items to replace the best so far, so the shorter group wins a
  // tie: A A A A is A four times, not A A twice. In A A B A A B the group of one covers 2 items
  // and the group of three covers 6, so {3, 2} is returned. Since a fold needs two repeats,
  // lengths without room for two groups are not tried.
  std::pair<size_t, size_t> best{1, 1};
  for (size_t k = 1; k <= kMaxFoldGroup && i + 2 * k <= items.size(); ++k) {
    const size_t r = Repeats(items, i, k);
    if (r >= 2 && k * r > best.first * best.second) best = {k, r};
  }
  return best;
}

}  // namespace

// Gives one line for the visible part and one for the off-screen part, each left out when nothing
// changed there, so equal images give an empty list. Images of different size are compared up to
// the end of the shorter one.
std::vector<std::string> MemoryChangeLines(const std::vector<uint32_t>& before,
                                           const std::vector<uint32_t>& after) {
  std::vector<std::string> lines;
  const auto end = static_cast<uint32_t>(std::min(before.size(), after.size()));
  // The smaller bound keeps Compare inside images that are shorter than the visible display.
  const MemoryChange visible = Compare(before, after, 0, std::min(kVisibleBytes, end));
  if (visible.bytes) lines.push_back(DescribeChange("changed: ", visible));
  if (end > kVisibleBytes) {
    const MemoryChange offscreen = Compare(before, after, kVisibleBytes, end);
    if (offscreen.bytes) lines.push_back(DescribeChange("changed off-screen: ", offscreen));
  }
  return lines;
}

// --- Options ---

bool ParseLineRange(std::string_view text, int& first, int& last, std::string& error) {
  // Takes digits alone, without a sign or blanks. Nine digits at most keep v below the limit of a
  // 32-bit int, so the sum can't overflow. 0 is refused because lines count from 1.
  const auto number = [](std::string_view s, int& v) {
    if (s.empty() || s.size() > 9) return false;
    v = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    return v >= 1;
  };
  const size_t dash = text.find('-');
  bool ok;
  if (dash == std::string_view::npos) {
    ok = number(text, first);
    last = first;
  } else {
    // An end that is left out keeps these widest values: "5-" is 5 to INT_MAX and "-9" is 1 to 9.
    // A lone "-" is refused, and so is "1-2-3", whose second half "2-3" is no number. Both outputs
    // may have been changed even when the function returns false.
    first = 1;
    last = INT_MAX;
    const std::string_view a = text.substr(0, dash), b = text.substr(dash + 1);
    ok = (a.empty() || number(a, first)) && (b.empty() || number(b, last)) &&
         !(a.empty() && b.empty());
  }
  if (!ok || first > last) {
    error = "takes A-B, A-, -B or N, lines counted from 1, not " + QuoteForMessage(text);
    return false;
  }
  return true;
}

bool ParseTraceParts(std::string_view text, unsigned& parts, std::string& error) {
  static constexpr std::pair<std::string_view, unsigned> kParts[] = {
      {"ports", kTracePorts}, {"banks", kTraceBanks},   {"dos", kTraceDos},
      {"bios", kTraceBios},   {"memory", kTraceMemory},
  };
  // Cleared first, so the result holds only the words of this text. Bits are joined with OR, so a
  // word given twice does no harm.
  parts = 0;
  size_t pos = 0;
  // The test is <= and not <, so that an empty text or a comma at the end yields one more, empty
  // word, which is then refused. For "dos," the second round starts at 4, the text's size.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view word = text.substr(pos, comma - pos);
    unsigned found = 0;
    for (const auto& [name, bit] : kParts)
      if (word == name) found = bit;
    if (found == 0) {
      error = "takes ports, banks, dos, bios and memory, separated by commas, not " +
              QuoteForMessage(word);
      return false;
    }
    parts |= found;
    pos = comma + 1;
  }
  return true;
}

// Adds to `slots` without clearing it, so the names of several calls add up. Duplicates stay in,
// and on failure the names before the unknown one have already been added.
bool ParseEntryNames(std::string_view text, std::vector<int>& slots, std::string& error) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view word = text.substr(pos, comma - pos);
    const std::optional<int> slot = host::FindSlot(word);
    if (!slot) {
      error = "unknown entry " + QuoteForMessage(word) + EntryDidYouMean(word);
      return false;
    }
    slots.push_back(*slot);
    pos = comma + 1;
  }
  return true;
}

// --- The tracer ---

uint64_t StepTracer::PortItem::MakeKey() const {
  // A read stands on a line of its own: no two compare equal, so none is folded.
  if (!read) return write.Key();
  // The serial is the item's place in the step's list, which makes each read's key differ from the
  // others there: the read at place 3 has 8000000000000003h.
  return uint64_t{1} << 63 | serial;
}

// Takes the machine as it stands as the starting point: memory_ begins with the present display
// memory, old block marks are cleared and the count of window writes is noted. Earlier writes are
// thus not charged to the first step, so the tracer has to be made before that step runs.
StepTracer::StepTracer(Replayer& replayer, const TraceOptions& options)
    : replayer_(replayer),
      options_(options),
      decoder_(replayer.pc().adapter),
      memory_(replayer.pc().adapter.Memory()) {
  replayer_.pc().adapter.EnableTrace(true);
  replayer_.pc().adapter.ClearWrittenBlocks();
  windowWritesSeen_ = replayer_.pc().adapter.Counters().windowWrites;
}

// JSON gets no header, since each line of that format has to be a JSON object.
std::string StepTracer::Header() const {
  if (options_.format == TraceFormat::kJsonLines) return "";
  return "# wd1024 trace of " + EscapeForMessage(replayer_.file()) + "\n" +
         "# Each block: the step, its result and out-arguments, its DOS and BIOS calls with their\n"
         "# answers, its port writes decoded in order, the bank registers (the value before the\n"
         "# step, then each value written) and what the window shows after it, and its window\n"
         "# accesses with the display bytes they changed.\n";
}

// Must be taken before the step runs; Describe subtracts these counters from the later ones. The
// window is sampled at the start of each 32K half, as the two halves can map to different display
// addresses.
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

// Decides whether a step is traced and, on the way, keeps the line numbers and counts that
// EmptySelection reports, so it is to be called once for each step. A null step stands for a
// handshake: it is tested against the lines but not counted, and it matches no entry list. With a
// list, only a Call whose slot is in it passes.
bool StepTracer::Selected(int line, const Step* step) {
  if (step != nullptr) {
    // 0 means that no step has been seen, which works because script lines count from 1.
    if (firstStepLine_ == 0) firstStepLine_ = line;
    lastStepLine_ = line;
  }
  if (line < options_.firstLine || line > options_.lastLine) return false;
  if (step != nullptr) ++stepsInLines_;
  if (options_.entries.empty()) return true;
  const auto* call = step ? std::get_if<Call>(&step->action) : nullptr;
  return call && std::find(options_.entries.begin(), options_.entries.end(), call->slot) !=
                     options_.entries.end();
}

// Tells why the options led to an empty trace, or returns an empty string. Meaningful only after
// the last step, as it rests on totals gathered by Selected and Describe. Lines are checked first,
// then entries, then parts, so the message names the first filter that let nothing through.
std::string StepTracer::EmptySelection() const {
  const bool linesGiven = options_.firstLine != 1 || options_.lastLine != INT_MAX;
  std::string lines;
  if (linesGiven) {
    // Puts the range back in the option's form: 7 to 7 is "7", 1 to 9 is "-9", and 5 to INT_MAX is
    // "5-".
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
  // A handshake block can't raise blocks_ here, because Run describes handshakes only when no
  // entries are given.
  if (!options_.entries.empty() && blocks_ == 0) {
    std::string names;
    for (size_t i = 0; i < options_.entries.size(); ++i) {
      const int slot = options_.entries[i];
      // Skips a slot that already stands earlier in the list, so that a name given twice is
      // printed once.
      if (std::find(options_.entries.begin(), options_.entries.begin() + i, slot) !=
          options_.entries.begin() + i)
        continue;
      if (!names.empty()) names += ",";
      names += host::kEntryCatalog[slot].name;
    }
    return "--entry " + names + " selects nothing: the script " +
           (linesGiven ? "calls none of them on lines " + lines : "calls none of them");
  }
  // partsShown_ records what the traced steps did, asked for or not, so no common bit means that
  // the chosen parts never occurred.
  if (options_.parts != kTraceAllParts && blocks_ > 0 && (partsShown_ & options_.parts) == 0) {
    static constexpr std::pair<unsigned, const char*> kWhat[] = {
        {kTracePorts, "wrote or read a port"},
        {kTraceBanks, "moved a bank or the window's mapping"},
        {kTraceDos, "called DOS"},
        {kTraceBios, "called the video BIOS"},
        {kTraceMemory, "read or wrote the window"},
    };
    // Goes by the same index as kWhat; a new part has to be put at the same place in both, and the
    // loop's bound raised.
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

void StepTracer::Run(const Step& step, std::string& text) {
  Mark mark = TakeMark();
  // A pending handshake runs ahead of the step and gets a block of its own. It must be described
  // or skipped before the step runs, or its display changes would turn up in the step's block.
  if (const std::optional<uint16_t> resident = replayer_.RunPendingHandshake(step)) {
    if (Selected(step.line, nullptr) && options_.entries.empty())
      Describe(step.line, true, {}, {"-> " + ParagraphsText(*resident)}, mark, text);
    else
      Skip();
    // A fresh mark, so that the step's counts and "was" values leave out what the handshake did.
    mark = TakeMark();
  }
  replayer_.Run(step, outcome_);
  if (Selected(step.line, &step))
    Describe(step.line, false, step.text, outcome_.printed, mark, text);
  else
    Skip();
}

// Adds the addresses changed since the last call to the two results and brings memory_ up to date
// with them. It is called once after each step or handshake, traced or not; a second call in a row
// would find nothing.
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
  // Each mark is one byte for a block of cells. memchr jumps to the next byte that is 1, the mark
  // is cleared for the next step, and ++p goes on behind it.
  for (uint8_t* p = marks.data(); p < end; ++p) {
    p = static_cast<uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    *p = 0;
    // With blocks of 16 cells, mark 5 stands for cells 80 to 95.
    const auto from = static_cast<uint32_t>(p - marks.data()) * kBlock;
    // The last block is cut short when the memory size is not a multiple of kBlock.
    const uint32_t to = std::min(size, from + kBlock);
    // The first cell decides for the whole block, which relies on kVisibleBytes being a multiple
    // of kBlock.
    MemoryChange& c = from < kVisibleBytes ? visible : offscreen;
    // The cells of the block that changed, one bit each, four cells a comparison.
    uint32_t changed = 0;
#if defined(__SSE2__)
    // The four comparisons below cover 16 cells exactly; another block size needs another set of
    // them.
    static_assert(kBlock == 16);
    if (to - from == kBlock) {
      // Returns four bits, bit n set when cell v + n is unchanged.
      const auto same = [&](uint32_t v) {
        const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&memory_[from + v]));
        const __m128i is = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + from + v));
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(was, is))));
      };
      // Joins the four results and inverts them, so that a set bit means "changed"; the mask
      // removes the upper half that the inversion filled. If only cell 6 differs, same(4) is
      // 1011b, the joined value is FFBFh and `changed` becomes 0040h.
      changed = ~(same(0) | same(4) << 4 | same(8) << 8 | same(12) << 12) & 0xFFFF;
    } else
#endif
    {
      // Handles a short last block, and all blocks where SSE2 is absent. It builds the same bits
      // one cell at a time.
      for (uint32_t a = from; a < to; ++a) changed |= uint32_t{memory_[a] != now[a]} << (a - from);
    }
    // Each round clears the lowest set bit, so 0050h yields cell 4 and then cell 6: the ascending
    // order that Add needs.
    for (; changed != 0; changed &= changed - 1) {
      const uint32_t a = from + static_cast<uint32_t>(std::countr_zero(changed));
      // Must come before the cell is stored, as the difference needs the old value.
      Add(c, a, memory_[a] ^ now[a]);
      memory_[a] = now[a];
    }
  }
}

// Passes an untraced step through the decoder and the comparison and drops what they return.
// Without this the next traced block would show this step's display changes as its own, and the
// decoder would miss its writes.
void StepTracer::Skip() {
  records_.clear();
  decoder_.DecodeRecords(replayer_.pc().adapter.Trace(), records_);
  MemoryChange visible, offscreen;
  CompareWritten(visible, offscreen);
}

// Builds the step's list of port accesses in the order they happened. It runs once for each
// described step, because the decoder is fed the writes on the way.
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
      // afterWrites is the number of writes made before the read. With 5 writes and two reads at
      // 2, the list is writes 0-1, both reads, then writes 2-4. The reads must come in ascending
      // order, or `to - from` would wrap; the min keeps the span inside the trace.
      const size_t at = std::min<size_t>(r.afterWrites, writes.size());
      addWrites(done, at);
      done = at;
      PortItem item;
      item.read = true;
      item.portRead = r;
      // Asked only now, when the decoder has taken in the writes before this read and none after
      // it.
      item.readText = decoder_.DescribeRead(r.port, r.value);
      item.serial = items_.size();
      item.key = item.MakeKey();
      items_.push_back(std::move(item));
    }
  }
  // The writes after the last read, or all of them when reads are not listed.
  addWrites(done, writes.size());
}

// Describes a record once and keeps the text under its key, since the same writes come back many
// times in a trace. Records with equal keys must therefore read alike.
const std::string& StepTracer::WriteText(const WriteRecord& r) {
  auto it = writeText_.find(r.Key());
  if (it == writeText_.end())
    it = writeText_.emplace(r.Key(), RegisterDecoder::Describe(r).Text()).first;
  return it->second;
}

// The form for folded groups, cached by key like WriteText but without the ports when the write is
// to a register. Only writes get here: a read's key is unique, so it can't be part of a repeat.
const std::string& StepTracer::ShortText(const PortItem& item) {
  auto it = shortText_.find(item.key);
  if (it != shortText_.end()) return it->second;
  std::string text;
  const DecodedWrite d = RegisterDecoder::Describe(item.write);
  text = !d.isRegister
             ? d.ports
             : d.name + " " + Hex(d.value, 2) + "h" + (d.meaning.empty() ? "" : " " + d.meaning);
  return shortText_.emplace(item.key, std::move(text)).first->second;
}

void StepTracer::AppendPortsText(std::string& text) {
  // For A B A B C, BestFold returns {2, 2}: one line "A, B  x2" is written, i moves on by 4, and C
  // gets a line with its full text. When nothing repeats the pair is {1, 1}, so the loop still
  // moves on by one.
  for (size_t i = 0; i < items_.size();) {
    const auto [k, r] = options_.fold ? BestFold(items_, i) : std::pair<size_t, size_t>{1, 1};
    text += kIndent;
    text += kIndent;
    if (r >= 2) {
      for (size_t j = 0; j < k; ++j) {
        if (j) text += ", ";
        text += ShortText(items_[i + j]);
      }
      text += "  x";
      AppendDecimal(text, r);
    } else if (items_[i].read) {
      text += items_[i].readText;
    } else {
      text += WriteText(items_[i].write);
    }
    text += '\n';
    i += k * r;
  }
}

// Writes the block for the step or handshake that has just run. First it gathers everything,
// whatever parts are asked for, because the decoder, the memory image and the totals for
// EmptySelection must stay in step; then it prints the chosen parts as JSON or as text.
void StepTracer::Describe(int line, bool handshake, std::string_view stepText,
                          const std::vector<std::string>& printed, const Mark& mark,
                          std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const machine::Adapter& adapter = pc.adapter;
  const unsigned parts = options_.parts;
  const bool json = options_.format == TraceFormat::kJsonLines;

  const machine::AdapterCounters& now = adapter.Counters();
  const uint64_t writes = now.portWrites - mark.counters.portWrites;
  const uint64_t reads = now.portReads - mark.counters.portReads;
  CollectPorts();
  // The bank registers' values, the one before the step first, then each written.
  bankValues_[0].assign(1, mark.pr0a);
  // Index 0 is PR0A and index 1 is PR0B, here and in both output forms.
  bankValues_[1].assign(1, mark.pr0b);
  bool bankWritten = false;
  for (const PortItem& item : items_) {
    const WriteRecord& r = item.write;
    // Reads are passed over first, since their `write` was never filled in.
    if (item.read || !r.IsRegister() || !r.gc) continue;
    if (r.index != machine::Gc::kPR0A && r.index != machine::Gc::kPR0B) continue;
    // Keeps the value as written, whether or not it took effect. From 00h, writes of 10h and 20h
    // are shown as "00 -> 10 -> 20".
    bankValues_[r.index == machine::Gc::kPR0A ? 0 : 1].push_back(r.value);
    bankWritten = true;
  }
  const uint32_t lower = adapter.WindowToDisplay(0x0000);
  const uint32_t upper = adapter.WindowToDisplay(0x8000);
  // A bank write is shown even if the window stays where it was, and a moved window even if no
  // bank register was written. A step without port accesses shows neither.
  const bool mappingShown =
      (writes || reads) && (bankWritten || lower != mark.lowerWindow || upper != mark.upperWindow);
  const uint64_t windowReads = now.windowReads - mark.counters.windowReads;
  const uint64_t windowWrites = now.windowWrites - mark.counters.windowWrites;
  MemoryChange visible, offscreen;
  CompareWritten(visible, offscreen);
  ++blocks_;
  // From here the bits tell what happened in the step, not what gets printed; EmptySelection
  // compares them with the parts asked for.
  if (writes || reads) partsShown_ |= kTracePorts;
  if (mappingShown) partsShown_ |= kTraceBanks;
  if (!pc.dos.Calls().empty() || !pc.dos.Console().empty()) partsShown_ |= kTraceDos;
  if (!pc.bios.Calls().empty()) partsShown_ |= kTraceBios;
  if (windowReads || windowWrites) partsShown_ |= kTraceMemory;

  if (json) {
    text += "{\"line\":";
    AppendDecimal(text, static_cast<uint64_t>(line));
    if (handshake) {
      // A line has either this key or "step", by which a reader tells the two kinds apart.
      text += ",\"handshake\":\"A55A\"";
    } else {
      text += ",\"step\":";
      AppendJson(text, stepText);
    }
    text += ",\"results\":";
    AppendJsonList(text, printed, ResultText);
    if (parts & kTraceDos) {
      text += ",\"dos\":";
      AppendJsonList(text, pc.dos.Calls(), DescribeDos);
      text += ",\"console\":";
      AppendJson(text, pc.dos.Console());
    }
    if (parts & kTraceBios) {
      text += ",\"bios\":";
      AppendJsonList(text, pc.bios.Calls(), DescribeBios);
    }
    if (parts & kTracePorts) {
      text += ",\"ports\":{\"writes\":";
      AppendDecimal(text, writes);
      text += ",\"reads\":";
      AppendDecimal(text, reads);
      text += ",\"list\":[";
      // Folds as the text form does, but writes each member of the group in full. An item that
      // does not repeat is a group of one with repeat 1, so a reader has one shape to handle.
      for (size_t i = 0; i < items_.size();) {
        const auto [k, r] = options_.fold ? BestFold(items_, i) : std::pair<size_t, size_t>{1, 1};
        if (i) text += ',';
        text += "{\"repeat\":";
        AppendDecimal(text, r);
        text += ",\"group\":[";
        for (size_t j = 0; j < k; ++j) {
          const PortItem& item = items_[i + j];
          if (j) text += ',';
          if (item.read) {
            text += "{\"read\":\"";
            AppendHex(text, item.portRead.port, 3);
            text += "\",\"value\":\"";
            AppendHex(text, item.portRead.value, 2);
            text += "\"}";
            continue;
          }
          const DecodedWrite d = RegisterDecoder::Describe(item.write);
          text += "{\"ports\":";
          AppendJson(text, d.ports);
          text += ",\"register\":";
          AppendJson(text, d.name);
          if (d.isRegister) {
            text += ",\"value\":\"";
            AppendHex(text, d.value, 2);
            text += '"';
          }
          text += ",\"meaning\":";
          AppendJson(text, d.meaning);
          text += '}';
        }
        text += "]}";
        i += k * r;
      }
      text += "]}";
    }
    if ((parts & kTraceBanks) && mappingShown) {
      text += ",\"banks\":{";
      // Counts down so that PR0B comes first; the comma before PR0A relies on that order.
      for (int b = 1; b >= 0; --b) {
        text += b ? "\"PR0B\":[" : ",\"PR0A\":[";
        for (size_t i = 0; i < bankValues_[b].size(); ++i) {
          text += i ? ",\"" : "\"";
          AppendHex(text, bankValues_[b][i], 2);
          text += '"';
        }
        text += ']';
      }
      text += ",\"window\":[\"";
      AppendHex(text, lower, 5);
      text += "\",\"";
      AppendHex(text, upper, 5);
      text += "\"],\"locked\":";
      text += adapter.Unlocked() ? "false" : "true";
      text += '}';
    }
    if (parts & kTraceMemory) {
      // Not the "window" inside "banks", which has the two display addresses: this one has the
      // number of accesses.
      text += ",\"window\":{\"reads\":";
      AppendDecimal(text, windowReads);
      text += ",\"writes\":";
      AppendDecimal(text, windowWrites);
      text += "},\"changed\":";
      AppendJsonChange(text, visible);
      text += ",\"changedOffscreen\":";
      AppendJsonChange(text, offscreen);
    }
    text += "}\n";
    return;
  }

  text += "== ";
  if (handshake) {
    text += "handshake with HostMagic A55Ah, before line ";
    AppendDecimal(text, static_cast<uint64_t>(line));
  } else {
    text += "line ";
    AppendDecimal(text, static_cast<uint64_t>(line));
    text += ": ";
    text += stepText;
  }
  text += '\n';
  for (const std::string& r : printed) {
    text += kIndent;
    text += ResultText(r);
    text += '\n';
  }
  if (parts & kTraceDos) {
    for (const machine::DosCall& c : pc.dos.Calls()) text += kIndent + DescribeDos(c) + '\n';
    // The explicit std::string is needed, as two character pointers can't be added.
    if (!pc.dos.Console().empty())
      text += std::string(kIndent) + "console " + Quoted(pc.dos.Console()) + '\n';
  }
  if (parts & kTraceBios)
    for (const machine::BiosCall& c : pc.bios.Calls()) text += kIndent + DescribeBios(c) + '\n';
  // The count of reads is given even when they are not listed, and the remark then explains why
  // the lines below are fewer.
  if ((writes || reads) && (parts & kTracePorts)) {
    text += kIndent;
    text += "ports: ";
    AppendDecimal(text, writes);
    text += writes == 1 ? " write" : " writes";
    if (reads) {
      text += ", ";
      AppendDecimal(text, reads);
      text += reads == 1 ? " read" : " reads";
      if (!options_.portReads) text += " (not listed)";
    }
    text += '\n';
    AppendPortsText(text);
  }
  if ((parts & kTraceBanks) && mappingShown) {
    text += kIndent;
    text += "banks: ";
    for (int b = 1; b >= 0; --b) {
      text += b ? "PR0B " : ", PR0A ";
      for (size_t i = 0; i < bankValues_[b].size(); ++i) {
        if (i) text += " -> ";
        AppendHex(text, bankValues_[b][i], 2);
      }
    }
    text += '\n';
    text += kIndent;
    text += "mapping: window 0000h-7FFFh -> display ";
    AppendHex(text, lower, 5);
    text += 'h';
    if (lower != mark.lowerWindow) text += " (was " + Hex(mark.lowerWindow, 5) + "h)";
    text += ", 8000h-FFFFh -> display ";
    AppendHex(text, upper, 5);
    text += 'h';
    if (upper != mark.upperWindow) text += " (was " + Hex(mark.upperWindow, 5) + "h)";
    text += '\n';
    // Read after the step, so it tells the lock's state at its end. The banks line lists values as
    // written, so its last one need not be the one in force.
    if (!adapter.Unlocked())
      text += std::string(kIndent) +
              "PR5 is locked now: a bank write made while it was locked was ignored\n";
  }
  if (parts & kTraceMemory) {
    if (windowReads || windowWrites) {
      text += kIndent;
      text += "window: ";
      AppendDecimal(text, windowReads);
      text += " reads, ";
      AppendDecimal(text, windowWrites);
      text += " writes\n";
    }
    if (visible.bytes) {
      text += kIndent;
      AppendChange(text, "changed: ", visible);
      text += '\n';
    }
    if (offscreen.bytes) {
      text += kIndent;
      AppendChange(text, "changed off-screen: ", offscreen);
      text += '\n';
    }
    // Tells writes that stored the values already there from a step that wrote nothing.
    if (windowWrites && !visible.bytes && !offscreen.bytes)
      text += std::string(kIndent) + "changed: nothing\n";
  }
}

// Returns kExitBadInput for a script that doesn't open or check, for a step that fails, and for
// warnings when they count as errors; a failed output gives kExitOutputFailed.
int RunTrace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  ScriptSummary summary;
  const std::unique_ptr<ScriptText> script = OpenChecked(
      options.script, summary, [&](const ScriptError& e) { err << e.Message() << '\n'; });
  if (!script) return kExitBadInput;

  // To a file: staged, and put in place only when every step ran. To standard output: as it
  // comes, so that the first lines are there at once, `| head` ends the run early, and what
  // was traced before a failing step is there.
  StagedOutput file;
  const bool toFile = !options.output.empty();
  std::string text;
  auto lastEmit = std::chrono::steady_clock::now();
  // Sends the gathered text out. Without `force` it waits until the text is large enough or enough
  // time has passed since the last piece.
  const auto emit = [&](bool force) {
    if (text.empty()) return;
    if (!force && text.size() < kEmitBytes) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastEmit < kEmitInterval) return;
    }
    if (toFile) {
      file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    } else {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
    }
    // Cleared before the stream is tested, so that a later call can't write the same text again.
    text.clear();
    lastEmit = std::chrono::steady_clock::now();
    if (!toFile && !out) throw TraceLost{};
  };
  Warnings warnings(script->Name(), err);
  try {
    if (toFile) file.Begin(options.output);
    // The trace is about the machine; the files the directives name are not written.
    DiscardOutput discarded;
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    replayOptions.driver = options.driver;
    // The script's `.machine` lines, and over them the command line's flags.
    replayOptions.machine = Overlay(summary.machine, options.machine);
    replayOptions.trace = true;
    replayOptions.watcher = &warnings;
    Replayer replayer(script->Name(), discarded, replayOptions);
    // Made after the Replayer, whose machine it reads, and before the first step, so that its
    // starting image is right.
    StepTracer tracer(replayer, options);
    text = tracer.Header();
    // Forced out so that the header is there before the first step runs; for JSON the text is
    // empty and nothing is written.
    emit(true);
    StepReader steps(*script);
    // Counts steps for the test below, which looks at the clock at 64, 128 and so on. When the
    // text is already large the || stops early and the step is not counted.
    size_t count = 0;
    while (const Step* step = steps.Next()) {
      tracer.Run(*step, text);
      // The clock is looked at every few steps only.
      if (text.size() >= kEmitBytes || (++count & 63) == 0) emit(false);
    }
    // Next returns null both at the end and on an error, so the error has to be asked for after
    // the loop. It is thrown as a ReplayError to share the path of a failing step.
    if (const ScriptError* e = steps.Error()) throw ReplayError(*e);
    emit(true);
    // Goes to the error stream after the trace and leaves the exit code alone.
    if (const std::string empty = tracer.EmptySelection(); !empty.empty())
      err << "wd1024 trace: " << empty << '\n';
    warnings.Finish("wd1024 trace");
    const int done = options.werror && warnings.Count() > 0 ? kExitBadInput : kExitOk;
    if (toFile) {
      // Reached only after the last step. Warnings that count as errors change the exit code, but
      // the file is still put in place.
      file.Commit();
      return done;
    }
    if (!StreamOk(out, "standard output", err)) return kExitOutputFailed;
    return done;
  } catch (const TraceLost&) {
    // Called for its message; the exit code is already settled, as the stream has failed.
    StreamOk(out, "standard output", err);
    return kExitOutputFailed;
  } catch (const ReplayError& e) {
    if (!toFile) {
      try {
        // Sends what was traced before the failing step. If that fails too, the exception is
        // dropped, so that the step's own error is still printed.
        emit(true);
      } catch (const TraceLost&) {
      }
    }
    err << e.what() << '\n';
    return kExitBadInput;
  } catch (const OutputError& e) {
    err << e.what() << '\n';
    return kExitOutputFailed;
  } catch (const host::HostError& e) {
    // The script's name is put in front here; the handlers above print the error's text alone.
    err << EscapeForMessage(script->Name()) << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  return StreamOk(out, "standard output", err) ? kExitOk : kExitOutputFailed;
}

}  // namespace wd::tools
