/*
 * Replays a script step by step on the simulated machine and writes down what the selected steps
 * did, as indented text or as one JSON object a line. RunTrace hands each step to StepTracer::Run,
 * which marks the state before it, lets the Replayer run it, then collects and describes it or
 * skips it. Collect leaves the decoded port accesses and bank values in members that the writers
 * read, so a block must be described before the next is collected. The register decoder and the
 * copy of display memory carry over between steps, so skipped steps pass through them too.
 */
#include "tools/trace/trace.h"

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
#include "tools/cli/progress.h"
#include "tools/cli/render.h"
#include "tools/help/entry_help.h"
#include "tools/help/warnings.h"
#include "tools/output/file_output.h"
#include "tools/script/error_lines.h"
#include "tools/script/number_syntax.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

// Display addresses below this count as visible, those from it up as off-screen.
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

// Writes exactly the given number of digits, the highest first, padded with zeros: 1F4h with 5
// digits gives 001F4. Higher digits that do not fit are dropped. The buffer holds 8 digits, all
// that a 32-bit value can have, so digits must not exceed 8.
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

// Fills the buffer from its end, because the division yields the lowest digit first. The largest
// 64-bit value has 20 digits, so 24 bytes are enough.
void AppendDecimal(std::string& s, uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  // The test comes after the first digit, so that zero is written as 0 and not as nothing.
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
    // Quotes and backslashes get their backslash here; the other characters go through
    // EscapeForMessage one at a time, so each is escaped without regard to its neighbours.
    if (c == '"' || c == '\\')
      q += std::string("\\") + c;
    else
      q += EscapeForMessage(std::string_view(&c, 1));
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

// A result as a block shows it: "Entry -> value" without the entry, which the title names.
std::string_view ResultText(std::string_view printed) {
  // Only the space before the arrow is dropped, so "Name -> 12" becomes "-> 12". Text without an
  // arrow is returned whole. The result is a view into the argument and lives no longer than it.
  const size_t arrow = printed.find(" -> ");
  return arrow == std::string_view::npos ? printed : printed.substr(arrow + 1);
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

// Turns one recorded DOS call into a phrase. AX has two meanings after a call: the error code when
// it failed, otherwise, for an allocation, the new segment. The error text is therefore put
// together for every call but used only on the paths that report a failure.
std::string DescribeDos(const machine::DosCall& c) {
  const std::string fn = "dos " + Hex(c.function, 2) + "h ";
  const std::string error = "error " + std::to_string(c.ax) + DosErrorName(c.ax);
  switch (c.function) {
    case 0x09:
      return fn + "print string";
    case 0x48:
      if (!c.failed)
        return fn + "allocate " + Hex(c.bx, 4) + "h paragraphs -> segment " + Hex(c.ax, 4) + "h";
      // On failure the BX that came back holds the largest free block, while the BX that went in
      // still tells how much was asked for; both are shown.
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

// Turns one recorded video BIOS call into a phrase by taking the registers apart. Several carry
// two values: for the cursor, DX 050Ah means row 5, column 10, and the high byte of BX is the
// page.
std::string DescribeBios(const machine::BiosCall& c) {
  const std::string fn = "bios " + Hex(c.function, 2) + "h ";
  switch (c.function) {
    case 0x00:
      // Bit 7 of the mode number is not part of the mode: it asks that display memory be kept. AX
      // 0092h is therefore shown as mode 12h, keep memory.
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

// Counts one changed display byte into the summary. Addresses must come in ascending order, since
// the first one seen becomes first and the latest becomes last. The difference holds one byte for
// each of the four planes, and OR gathers the planes touched by any change.
void Add(MemoryChange& c, uint32_t addr, uint32_t diff) {
  if (c.bytes == 0) c.first = addr;
  c.last = addr;
  ++c.bytes;
  c.planes |= diff;
}

// The display bytes [from, to) whose planes differ between two memory images.
MemoryChange Compare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                     uint32_t from, uint32_t to) {
  MemoryChange c;
  // Both images must reach at least to the end of the range; no length is checked here.
  for (uint32_t a = from; a < to; ++a)
    if (const uint32_t diff = before[a] ^ after[a]) Add(c, a, diff);
  return c;
}

// Puts a summary into words: byte count, rows, address range and planes. The rows and addresses
// span from the first to the last change, so bytes between them may be unchanged. The summary must
// hold at least one change, for otherwise first and last mean nothing.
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
    // Each plane owns eight bits of the mask, plane 0 the lowest. A mask of 00FF0001h therefore
    // lists planes 0 and 2.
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

// The JSON counterpart of AppendChange. With no changed byte there is no first or last address to
// give, so the whole value is null; readers must expect either null or an object.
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
  s += "],\"first\":";
  AppendDecimal(s, c.first);
  s += ",\"last\":";
  AppendDecimal(s, c.last);
  s += ",\"planes\":[";
  bool any = false;
  for (int p = 0; p < 4; ++p) {
    if (!(c.planes & (0xFFu << (8 * p)))) continue;
    if (any) s += ',';
    AppendDecimal(s, static_cast<uint64_t>(p));
    any = true;
  }
  s += "]}";
}

// --- JSON lines: every number a JSON number ---

// A far pointer as {"seg":S,"off":O}.
void AppendJsonFar(std::string& s, uint16_t seg, uint16_t off) {
  s += "{\"seg\":";
  AppendDecimal(s, seg);
  s += ",\"off\":";
  AppendDecimal(s, off);
  s += '}';
}

// Which registers hold the result depends on its kind: a word is all of AX, a byte only its low
// half, since the high half is not part of the result, and a far pointer has its segment in DX and
// its offset in AX.
void AppendJsonResult(std::string& s, host::ResultKind kind, const host::CallResult& r) {
  switch (kind) {
    case host::ResultKind::Word:
      AppendDecimal(s, r.ax);
      return;
    case host::ResultKind::Byte:
      AppendDecimal(s, r.ax & 0xFF);
      return;
    case host::ResultKind::FarPointer:
      AppendJsonFar(s, r.dx, r.ax);
      return;
    case host::ResultKind::None:
      break;
  }
  s += "null";
}

uint16_t WordOf(const std::vector<uint8_t>& bytes, size_t at) {
  // The low byte comes first: the bytes 34h 12h make 1234h. A word that does not lie wholly inside
  // the bytes reads as 0 instead of running past their end.
  return at + 1 < bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// An out-argument: a word or byte as a number, CaptureInfo as its far pointer and row width.
void AppendJsonOut(std::string& s, const OutValue& out) {
  switch (out.kind) {
    case host::ArgKind::OutWord:
      AppendDecimal(s, WordOf(out.bytes, 0));
      return;
    case host::ArgKind::OutByte:
      AppendDecimal(s, out.bytes.empty() ? 0 : out.bytes[0]);
      return;
    case host::ArgKind::OutCaptureInfo:
      // The offset lies before the segment in memory, at bytes 0 and 2, and the row width follows
      // at byte 4.
      s += "{\"seg\":";
      AppendDecimal(s, WordOf(out.bytes, 2));
      s += ",\"off\":";
      AppendDecimal(s, WordOf(out.bytes, 0));
      s += ",\"width\":";
      AppendDecimal(s, WordOf(out.bytes, 4));
      s += '}';
      return;
    default:
      s += "null";
  }
}

// A value as the command line prints it (12, 9BFFh, 9BFF:0000) as JSON: a number, a far pointer
// object, or the text as a string when it is none of them.
void AppendJsonPrinted(std::string& s, std::string_view v) {
  // Accepts one to eight digits, which always fit 32 bits, and only capital letters; anything else
  // is refused, so that the text ends up as a string.
  const auto hexValue = [](std::string_view h, uint32_t& out) {
    if (h.empty() || h.size() > 8) return false;
    out = 0;
    for (const char c : h) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
  };
  // The order of the tests decides. Plain digits are taken as decimal and copied as they are,
  // 9BFFh becomes 39935, and 9BFF:0000 becomes seg 39935 with off 0. Digits alone that run to ten
  // or more are not taken as a number and stay a string.
  uint32_t a = 0, b = 0;
  if (!v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos && v.size() < 10) {
    s += v;
  } else if (v.size() > 1 && v.back() == 'h' && hexValue(v.substr(0, v.size() - 1), a)) {
    AppendDecimal(s, a);
  } else if (const size_t colon = v.find(':'); colon != std::string_view::npos &&
                                               hexValue(v.substr(0, colon), a) &&
                                               hexValue(v.substr(colon + 1), b)) {
    AppendJsonFar(s, static_cast<uint16_t>(a), static_cast<uint16_t>(b));
  } else {
    AppendJson(s, v);
  }
}

// Gives the numbers of a DOS call as fields of their own, and the phrase of DescribeDos beside
// them as text. Which fields appear depends on the function and on whether it failed, so readers
// must not count on segment, error or largest being there.
void AppendJsonDos(std::string& s, const machine::DosCall& c) {
  s += "{\"function\":";
  AppendDecimal(s, c.function);
  // Each field brings its own leading comma, which works because the function number is written
  // before any of them.
  const auto field = [&s](const char* name, uint64_t v) {
    s += ",\"";
    s += name;
    s += "\":";
    AppendDecimal(s, v);
  };
  // A function outside this list is reported as failed, with AX as its error, whatever its failed
  // flag says. This matches the default case of DescribeDos, which gives an error for it too.
  const bool known = c.function == 0x09 || c.function == 0x48 || c.function == 0x49 ||
                     c.function == 0x4A || c.function == 0x4C;
  switch (c.function) {
    case 0x48:
      field("paragraphs", c.bx);
      if (!c.failed) field("segment", c.ax);
      break;
    case 0x49:
      field("segment", c.es);
      break;
    case 0x4A:
      field("segment", c.es);
      field("paragraphs", c.bx);
      break;
    default:
      break;
  }
  s += c.failed || !known ? ",\"failed\":true" : ",\"failed\":false";
  if (c.failed || !known) field("error", c.ax);
  // The largest block is given under the same conditions as in DescribeDos: for a failed
  // allocation, and for a failed resize only when memory ran short. The two must be changed
  // together, or the fields and the text would disagree.
  if (c.failed && (c.function == 0x48 ||
                   (c.function == 0x4A && c.ax == machine::DosError::kInsufficientMemory)))
    field("largest", c.bxOut);
  s += ",\"text\":";
  AppendJson(s, DescribeDos(c));
  s += '}';
}

// Splits the registers the same way as DescribeBios, whose phrase goes along as text. An unknown
// function has only its number and that text.
void AppendJsonBios(std::string& s, const machine::BiosCall& c) {
  s += "{\"function\":";
  AppendDecimal(s, c.function);
  const auto field = [&s](const char* name, uint64_t v) {
    s += ",\"";
    s += name;
    s += "\":";
    AppendDecimal(s, v);
  };
  switch (c.function) {
    case 0x00:
      field("mode", c.ax & 0x7F);
      s += (c.ax & 0x80) ? ",\"keepMemory\":true" : ",\"keepMemory\":false";
      break;
    case 0x02:
      field("page", c.bx >> 8);
      field("row", c.dx >> 8);
      field("column", c.dx & 0xFF);
      break;
    case 0x05:
      field("page", c.ax & 0xFF);
      break;
    case 0x0F:
      field("mode", c.axOut & 0xFF);
      field("columns", c.axOut >> 8);
      field("page", c.bxOut >> 8);
      break;
    default:
      break;
  }
  s += ",\"text\":";
  AppendJson(s, DescribeBios(c));
  s += '}';
}

// The repeats of the group items[i, i + k): how many times it stands there in a row.
template <class Item>
size_t Repeats(const std::vector<Item>& items, size_t i, size_t k) {
  // The group itself counts as the first repeat, and each later one is compared with it by key.
  // For the keys A B A B A with k = 2 the result is 2: the last A has no partner, and the length
  // test stops there before anything is read past the end.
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
  // Lengths are tried from short to long, and only a strictly better cover wins, so the shortest
  // group is kept on a tie: A A A A folds as one item times 4, not as two items times 2. A B A B A
  // gives a group of 2 repeated twice and leaves the last A for the next call.
  std::pair<size_t, size_t> best{1, 1};
  for (size_t k = 1; k <= kMaxFoldGroup && i + 2 * k <= items.size(); ++k) {
    const size_t r = Repeats(items, i, k);
    if (r >= 2 && k * r > best.first * best.second) best = {k, r};
  }
  return best;
}

}  // namespace

std::vector<std::string> MemoryChangeLines(const std::vector<uint32_t>& before,
                                           const std::vector<uint32_t>& after) {
  std::vector<std::string> lines;
  // Images of different length are compared over their common part only, which also keeps the
  // visible range inside both when they are shorter than the screen.
  const auto end = static_cast<uint32_t>(std::min(before.size(), after.size()));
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
  const auto number = [](std::string_view s, int& v) {
    // Nine digits at most keep the sum below INT_MAX, so the multiplication cannot overflow.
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
    // An end left out keeps these values. INT_MAX stands for an open end, and EmptySelection
    // relies on that to tell whether a range was given.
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

// Collects the named parts as bits, so the order of the words does not matter and a word given
// twice changes nothing.
bool ParseTraceParts(std::string_view text, unsigned& parts, std::string& error) {
  static constexpr std::pair<std::string_view, unsigned> kParts[] = {
      {"ports", kTracePorts}, {"banks", kTraceBanks},   {"dos", kTraceDos},
      {"bios", kTraceBios},   {"memory", kTraceMemory},
  };
  parts = 0;
  size_t pos = 0;
  // The test includes pos equal to the length, so that an empty word is still looked at: for
  // "ports," the second pass finds the empty word after the comma and refuses it. Without a
  // trailing comma, pos ends one past the length and the loop stops.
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

// Appends to slots without clearing it and keeps repeated names; EmptySelection leaves out the
// repeats when it lists them. The slots found before an unknown name stay in the vector when this
// returns false.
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
  // The serial is the item's place in the step's list and so differs for every read of that step.
  // The top bit keeps reads apart from writes, as long as the key of a write leaves that bit
  // clear.
  return uint64_t{1} << 63 | serial;
}

// Has to be built before the first step runs. The decoder and the memory copy start from the
// adapter's present state, and the block marks and the count of window writes are brought to the
// same moment, so that nothing done earlier is charged to the first step.
StepTracer::StepTracer(Replayer& replayer, const TraceOptions& options)
    : replayer_(replayer),
      options_(options),
      decoder_(replayer.pc().adapter),
      memory_(replayer.pc().adapter.Memory()) {
  replayer_.pc().adapter.EnableTrace(true);
  replayer_.pc().adapter.ClearWrittenBlocks();
  windowWritesSeen_ = replayer_.pc().adapter.Counters().windowWrites;
}

std::string StepTracer::Header() const {
  // JSON output has no header, so that each of its lines is a JSON object.
  if (options_.format == TraceFormat::kJsonLines) return "";
  return "# wd1024 trace of " + EscapeForMessage(replayer_.file()) + "\n" +
         "# Each block: the step, its result and out-arguments, its DOS and BIOS calls with their\n"
         "# answers, its port writes decoded in order, the bank registers (the value before the\n"
         "# step, then each value written) and what the window shows after it, and its window\n"
         "# accesses with the display bytes they changed.\n";
}

// Notes the state before a step. The adapter's counters keep running, so a step's own figures are
// found by subtracting these; the bank registers and the two window halves are kept to show where
// they moved from.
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

// Decides whether a step is shown and also keeps the figures EmptySelection needs, so it must be
// called exactly once for each step. A null step stands for the handshake before it, which is
// tested against the line range but not counted as a step.
bool StepTracer::Selected(int line, const Step* step) {
  if (step != nullptr) {
    // Recorded before the range test, so that the message about an empty range can name lines that
    // lie outside it. Lines count from 1, which leaves 0 free to mean that no step was seen.
    if (firstStepLine_ == 0) firstStepLine_ = line;
    lastStepLine_ = line;
  }
  if (line < options_.firstLine || line > options_.lastLine) return false;
  if (step != nullptr) ++stepsInLines_;
  if (options_.entries.empty()) return true;
  // With entries chosen only calls can match; a directive has no slot and is left out.
  const auto* call = step ? std::get_if<Call>(&step->action) : nullptr;
  return call && std::find(options_.entries.begin(), options_.entries.end(), call->slot) !=
                     options_.entries.end();
}

// Explains why the trace shows nothing of what was asked for, or returns an empty string when
// there is nothing to explain. It is meant for after the last step, when the counts are complete.
// The reasons go from wide to narrow: no step on the lines, no call of the entries, no block with
// the chosen parts.
std::string StepTracer::EmptySelection() const {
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
      if (std::find(options_.entries.begin(), options_.entries.begin() + i, slot) !=
          options_.entries.begin() + i)
        continue;
      if (!names.empty()) names += ",";
      names += host::kEntryCatalog[slot].name;
    }
    return "--entry " + names + " selects nothing: the script " +
           (linesGiven ? "calls none of them on lines " + lines : "calls none of them");
  }
  // partsShown_ tells what the shown blocks had to offer, whether or not it was printed. If none
  // of it is among the chosen parts, every block came out with its title and results alone.
  if (options_.parts != kTraceAllParts && blocks_ > 0 && (partsShown_ & options_.parts) == 0) {
    static constexpr std::pair<unsigned, const char*> kWhat[] = {
        {kTracePorts, "wrote or read a port"},
        {kTraceBanks, "moved a bank or the window's mapping"},
        {kTraceDos, "called DOS"},
        {kTraceBios, "called the video BIOS"},
        {kTraceMemory, "read or wrote the window"},
    };
    // The loop below uses one index for both tables, so these names must stand in the same order
    // as kWhat.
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

// Handles one step and, if one is due, the handshake that runs before it. After each of the two
// replays exactly one of Collect and Skip must follow, before the next replay, so that the
// recorded writes are decoded once and in order and each memory change is credited to what caused
// it.
void StepTracer::Run(const Step& step, std::string& text) {
  Mark mark = TakeMark();
  if (const std::optional<uint16_t> resident = replayer_.RunPendingHandshake(step)) {
    // The handshake is not a call of an entry, so choosing entries leaves its block out, even when
    // its line is in range.
    if (Selected(step.line, nullptr) && options_.entries.empty()) {
      Block b = Collect(step.line, nullptr, mark);
      b.resident = *resident;
      Describe(b, {}, text);
    } else
      Skip();
    // A fresh mark, because the handshake has moved the counters and perhaps the banks; with the
    // old one its accesses would be counted for the step as well.
    mark = TakeMark();
  }
  replayer_.Run(step, outcome_);
  if (Selected(step.line, &step))
    Describe(Collect(step.line, &outcome_, mark), step.text, text);
  else
    Skip();
}

// Finds the display bytes that differ from the tracer's own copy, sorts them into visible and
// off-screen, and brings the copy up to date. Only blocks the adapter marked as written are
// compared. A byte written with the value it already had is not counted as changed.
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
  for (uint8_t* p = marks.data(); p < end; ++p) {
    // The search is for the value 1 exactly, so a mark must be 0 or 1. Each mark found is cleared
    // at once, which leaves the table empty for the next step.
    p = static_cast<uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    *p = 0;
    const auto from = static_cast<uint32_t>(p - marks.data()) * kBlock;
    // The last block is cut off at the end of memory.
    const uint32_t to = std::min(size, from + kBlock);
    // The block's first address decides for all of its cells.
    MemoryChange& c = from < kVisibleBytes ? visible : offscreen;
    // The cells of the block that changed, one bit each, four cells a comparison.
    uint32_t changed = 0;
#if defined(__SSE2__)
    static_assert(kBlock == 16);
    // Only a full block takes this path, since four loads of four cells would read past the end of
    // a shorter one; that one goes through the plain loop below.
    if (to - from == kBlock) {
      const auto same = [&](uint32_t v) {
        const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&memory_[from + v]));
        const __m128i is = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + from + v));
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(was, is))));
      };
      // Each comparison gives four bits, set where the cells are equal, and the inversion leaves
      // the changed ones. If only cell 5 differs, same(4) is 1101b, the joined value is FFDFh and
      // changed becomes 0020h.
      changed = ~(same(0) | same(4) << 4 | same(8) << 8 | same(12) << 12) & 0xFFFF;
    } else
#endif
    {
      // One bit for each cell in 32 bits, so a block may hold at most 32 cells.
      for (uint32_t a = from; a < to; ++a) changed |= uint32_t{memory_[a] != now[a]} << (a - from);
    }
    // Takes the lowest set bit and then clears it, so the cells reach Add in ascending order, as
    // it requires: 0020h yields from + 5 and ends the loop.
    for (; changed != 0; changed &= changed - 1) {
      const uint32_t a = from + static_cast<uint32_t>(std::countr_zero(changed));
      Add(c, a, memory_[a] ^ now[a]);
      // The next step is compared with this state; without the update it would be charged with
      // this change again.
      memory_[a] = now[a];
    }
  }
}

// Lets a step that is not shown pass through the tracer. Its writes are still decoded, so that the
// decoder's state is right for later steps, and its memory changes are still taken into the copy,
// or the next shown step would be credited with them. The results themselves are dropped.
void StepTracer::Skip() {
  records_.clear();
  decoder_.DecodeRecords(replayer_.pc().adapter.Trace(), records_);
  MemoryChange visible, offscreen;
  CompareWritten(visible, offscreen);
}

// Fills items_ with the step's port accesses in the order they happened. Without the listing of
// reads, all writes are decoded in one run; with it, the writes are decoded in the stretches
// between the reads.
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
      // afterWrites says how many writes came before the read. With 5 writes and a read after 2 of
      // them, the list becomes writes 1 and 2, the read, then writes 3 to 5. The reads must come
      // in ascending order, since the stretch from done to at may not have a negative length.
      const size_t at = std::min<size_t>(r.afterWrites, writes.size());
      addWrites(done, at);
      done = at;
      PortItem item;
      item.read = true;
      item.portRead = r;
      // Has to come after the writes before the read were decoded, so that the decoder describes
      // it from the state of that moment.
      item.readText = decoder_.DescribeRead(r.port, r.value);
      item.serial = items_.size();
      item.key = item.MakeKey();
      items_.push_back(std::move(item));
    }
  }
  // The writes after the last read, or all of them when no read is listed.
  addWrites(done, writes.size());
}

// Keeps the text of each different write for the whole run, so that a repeated write is described
// once. This holds because the text is made from the record alone: records with equal keys must
// read the same.
const std::string& StepTracer::WriteText(const WriteRecord& r) {
  auto it = writeText_.find(r.Key());
  if (it == writeText_.end())
    it = writeText_.emplace(r.Key(), RegisterDecoder::Describe(r).Text()).first;
  return it->second;
}

// The brief form for members of a folded group. It looks at the write only, which is enough: the
// key of a read is unique within the step, so a group holding a read never repeats. It has a cache
// of its own, since the same key has a longer text in WriteText.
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
  for (size_t i = 0; i < items_.size();) {
    // Without folding every item is a group of one that stands once, so the rest of the loop needs
    // no second path.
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
    // Moves past everything the line covers. Six writes A B A B A B give the one line "A, B  x3"
    // and advance i by 2 * 3.
    i += k * r;
  }
}

// Gathers what happened since the mark. Part of the result stays in items_ and bankValues_ and not
// in the Block, so Describe must run before the next Collect. CompareWritten uses up the block
// marks, so a second call for the same step would find no memory changes.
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
    // For a read the write record was never filled in, so it must be passed over before its fields
    // are used.
    if (item.read || !r.IsRegister() || !r.gc) continue;
    if (r.index != machine::Gc::kPR0A && r.index != machine::Gc::kPR0B) continue;
    // PR0A is kept at position 0 and PR0B at position 1. With 00h before the step and writes of
    // 10h and 20h, the list is 00h, 10h, 20h. It follows the writes, not the register, so a write
    // ignored because of the lock is in it too.
    bankValues_[r.index == machine::Gc::kPR0A ? 0 : 1].push_back(r.value);
    bankWritten = true;
  }
  b.lowerWindow = adapter.WindowToDisplay(0x0000);
  b.upperWindow = adapter.WindowToDisplay(0x8000);
  b.wasLowerWindow = mark.lowerWindow;
  b.wasUpperWindow = mark.upperWindow;
  b.locked = !adapter.Unlocked();
  // The banks are shown when one was written, even with the value it already had, or when a half
  // of the window now shows another part of memory, and only if the step touched a port at all.
  b.mappingShown =
      (b.portWrites || b.portReads) &&
      (bankWritten || b.lowerWindow != mark.lowerWindow || b.upperWindow != mark.upperWindow);
  b.windowReads = now.windowReads - mark.counters.windowReads;
  b.windowWrites = now.windowWrites - mark.counters.windowWrites;
  CompareWritten(b.visible, b.offscreen);

  const machine::Pc& pc = replayer_.pc();
  ++blocks_;
  // These bits note what the step did, regardless of the parts chosen for output, because
  // EmptySelection compares the two.
  if (b.portWrites || b.portReads) partsShown_ |= kTracePorts;
  if (b.mappingShown) partsShown_ |= kTraceBanks;
  if (!pc.dos.Calls().empty() || !pc.dos.Console().empty()) partsShown_ |= kTraceDos;
  if (!pc.bios.Calls().empty()) partsShown_ |= kTraceBios;
  if (b.windowReads || b.windowWrites) partsShown_ |= kTraceMemory;
  return b;
}

// Writes a block as indented lines, leaving out parts that were not chosen or have nothing to
// show. The DOS and BIOS calls are read straight from the machine and not from the Block, so this
// has to run before the next step is replayed.
void StepTracer::AppendText(const Block& b, std::string_view stepText, std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const unsigned parts = options_.parts;
  text += "== ";
  // A block without an outcome is the handshake, which has no step text of its own; the line named
  // is that of the step it ran before.
  if (b.outcome == nullptr) {
    text += "handshake with HostMagic A55Ah, before line ";
    AppendDecimal(text, static_cast<uint64_t>(b.line));
    text += "\n";
    text += kIndent;
    text += "-> " + ParagraphsText(b.resident) + '\n';
  } else {
    text += "line ";
    AppendDecimal(text, static_cast<uint64_t>(b.line));
    text += ": ";
    text += stepText;
    text += '\n';
    for (const std::string& r : b.outcome->printed) {
      text += kIndent;
      text += ResultText(r);
      text += '\n';
    }
  }
  if (parts & kTraceDos) {
    for (const machine::DosCall& c : pc.dos.Calls()) text += kIndent + DescribeDos(c) + '\n';
    if (!pc.dos.Console().empty())
      text += std::string(kIndent) + "console " + Quoted(pc.dos.Console()) + '\n';
  }
  if (parts & kTraceBios)
    for (const machine::BiosCall& c : pc.bios.Calls()) text += kIndent + DescribeBios(c) + '\n';
  if ((b.portWrites || b.portReads) && (parts & kTracePorts)) {
    text += kIndent;
    text += "ports: ";
    AppendDecimal(text, b.portWrites);
    text += b.portWrites == 1 ? " write" : " writes";
    if (b.portReads) {
      text += ", ";
      AppendDecimal(text, b.portReads);
      text += b.portReads == 1 ? " read" : " reads";
      if (!options_.portReads) text += " (not listed)";
    }
    text += '\n';
    AppendPortsText(text);
  }
  if ((parts & kTraceBanks) && b.mappingShown) {
    text += kIndent;
    text += "banks: ";
    // Runs from 1 down to 0 so that PR0B, kept at position 1, is written first.
    for (int r = 1; r >= 0; --r) {
      text += r ? "PR0B " : ", PR0A ";
      for (size_t i = 0; i < bankValues_[r].size(); ++i) {
        if (i) text += " -> ";
        AppendHex(text, bankValues_[r][i], 2);
      }
    }
    text += '\n';
    text += kIndent;
    text += "mapping: window 0000h-7FFFh -> display ";
    AppendHex(text, b.lowerWindow, 5);
    text += 'h';
    // The earlier address is added only for a half that moved, so a missing note means that half
    // stayed where it was.
    if (b.lowerWindow != b.wasLowerWindow) text += " (was " + Hex(b.wasLowerWindow, 5) + "h)";
    text += ", 8000h-FFFFh -> display ";
    AppendHex(text, b.upperWindow, 5);
    text += 'h';
    if (b.upperWindow != b.wasUpperWindow) text += " (was " + Hex(b.wasUpperWindow, 5) + "h)";
    text += '\n';
    if (b.locked)
      text += std::string(kIndent) +
              "PR5 is locked now: a bank write made while it was locked was ignored\n";
  }
  if (parts & kTraceMemory) {
    if (b.windowReads || b.windowWrites) {
      text += kIndent;
      text += "window: ";
      AppendDecimal(text, b.windowReads);
      text += " reads, ";
      AppendDecimal(text, b.windowWrites);
      text += " writes\n";
    }
    if (b.visible.bytes) {
      text += kIndent;
      AppendChange(text, "changed: ", b.visible);
      text += '\n';
    }
    if (b.offscreen.bytes) {
      text += kIndent;
      AppendChange(text, "changed off-screen: ", b.offscreen);
      text += '\n';
    }
    // Tells writes that left every byte as it was apart from a step that wrote nothing, for which
    // no such line appears.
    if (b.windowWrites && !b.visible.bytes && !b.offscreen.bytes)
      text += std::string(kIndent) + "changed: nothing\n";
  }
}

void StepTracer::AppendJsonItem(const PortItem& item, std::string& s) {
  if (item.read) {
    s += "{\"read\":{\"port\":";
    AppendDecimal(s, item.portRead.port);
    s += ",\"value\":";
    AppendDecimal(s, item.portRead.value);
    s += "},\"text\":";
    AppendJson(s, item.readText);
    s += '}';
    return;
  }
  const WriteRecord& r = item.write;
  const DecodedWrite d = RegisterDecoder::Describe(r);
  s += "{\"name\":";
  AppendJson(s, d.name);
  s += ",\"register\":";
  s += d.isRegister ? "true" : "false";
  // A lone index write selected a register without giving it a value, so it has an index but no
  // value field. Other writes that are no register access have neither.
  if (d.isRegister || r.form == WriteRecord::Form::kLoneIndex) {
    s += r.gc ? ",\"gc\":true,\"index\":" : ",\"gc\":false,\"index\":";
    AppendDecimal(s, r.index);
  }
  if (d.isRegister) {
    s += ",\"value\":";
    AppendDecimal(s, d.value);
    const uint8_t index = r.index & machine::kGcIndexMask;
    // For a bank register the value is also given as the granule and the display address it
    // selects, so that readers of the JSON need not work them out.
    if (r.gc && (index == machine::Gc::kPR0A || index == machine::Gc::kPR0B)) {
      s += ",\"granule\":";
      AppendDecimal(s, machine::BankGranule(d.value));
      s += ",\"display\":";
      AppendDecimal(s, machine::BankBase(d.value));
    }
  }
  if (!d.meaning.empty()) {
    s += ",\"meaning\":";
    AppendJson(s, d.meaning);
  }
  s += ",\"writes\":[";
  bool first = true;
  // The port writes the record was decoded from, so that the raw accesses can still be seen beside
  // their meaning.
  for (const machine::PortWrite& w : r.Writes()) {
    if (!first) s += ',';
    first = false;
    s += "{\"port\":";
    AppendDecimal(s, w.port);
    s += ",\"width\":";
    AppendDecimal(s, w.width);
    s += ",\"value\":";
    AppendDecimal(s, w.value);
    s += '}';
  }
  s += "]}";
}

// Writes a block as a single JSON object on one line. A chosen part is present even when empty, as
// an empty list, zero counts or null; only banks is left out when nothing about them is to be
// shown. Like AppendText, it needs the machine as the step left it.
void StepTracer::AppendJsonLine(const Block& b, std::string_view stepText, std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const unsigned parts = options_.parts;
  text += "{\"line\":";
  AppendDecimal(text, static_cast<uint64_t>(b.line));
  if (b.outcome == nullptr) {
    text += ",\"kind\":\"handshake\",\"magic\":";
    AppendDecimal(text, kDefaultHostMagic);
    text += ",\"result\":";
    AppendDecimal(text, b.resident);
  } else {
    const StepOutcome& o = *b.outcome;
    text += o.isCall ? ",\"kind\":\"call\",\"step\":" : ",\"kind\":\"directive\",\"step\":";
    AppendJson(text, stepText);
    if (o.isCall) {
      text += ",\"entry\":";
      AppendJson(text, host::kEntryCatalog[o.slot].name);
      // An entry without a result gets no result field at all, which keeps it apart from one that
      // returned 0.
      if (o.resultKind != host::ResultKind::None) {
        text += ",\"result\":";
        AppendJsonResult(text, o.resultKind, o.result);
      }
      text += ",\"out\":{";
      for (size_t i = 0; i < o.outs.size(); ++i) {
        if (i) text += ',';
        AppendJson(text, o.outs[i].name);
        text += ':';
        AppendJsonOut(text, o.outs[i]);
      }
      text += '}';
    } else if (o.handshake) {
      text += ",\"result\":";
      AppendDecimal(text, *o.handshake);
      // The InterfaceRecord the handshake left, as the lines after its result print it.
      text += ",\"out\":{";
      // Starts at 1 because the first printed line is the result itself, already given above. A
      // line such as "Name=12" becomes the member Name with the number 12; a line without an
      // equals sign becomes a member with an empty string.
      for (size_t i = 1; i < o.printed.size(); ++i) {
        const std::string& p = o.printed[i];
        const size_t eq = p.find('=');
        if (i > 1) text += ',';
        AppendJson(text, std::string_view(p).substr(0, eq));
        text += ':';
        AppendJsonPrinted(text, eq == std::string::npos ? "" : std::string_view(p).substr(eq + 1));
      }
      text += '}';
    }
  }
  if (parts & kTraceDos) {
    text += ",\"dos\":[";
    for (size_t i = 0; i < pc.dos.Calls().size(); ++i) {
      if (i) text += ',';
      AppendJsonDos(text, pc.dos.Calls()[i]);
    }
    text += "],\"console\":";
    AppendJson(text, pc.dos.Console());
  }
  if (parts & kTraceBios) {
    text += ",\"bios\":[";
    for (size_t i = 0; i < pc.bios.Calls().size(); ++i) {
      if (i) text += ',';
      AppendJsonBios(text, pc.bios.Calls()[i]);
    }
    text += ']';
  }
  if (parts & kTracePorts) {
    text += ",\"ports\":{\"writes\":";
    AppendDecimal(text, b.portWrites);
    text += ",\"reads\":";
    AppendDecimal(text, b.portReads);
    text += ",\"list\":[";
    for (size_t i = 0; i < items_.size();) {
      // Folded or not, each element has a repeat count and a group, so readers meet one form: an
      // item that stands alone is a group of one with repeat 1.
      const auto [k, r] = options_.fold ? BestFold(items_, i) : std::pair<size_t, size_t>{1, 1};
      if (i) text += ',';
      text += "{\"repeat\":";
      AppendDecimal(text, r);
      text += ",\"group\":[";
      for (size_t j = 0; j < k; ++j) {
        if (j) text += ',';
        AppendJsonItem(items_[i + j], text);
      }
      text += "]}";
      i += k * r;
    }
    text += "]}";
  }
  if ((parts & kTraceBanks) && b.mappingShown) {
    text += ",\"banks\":{";
    for (int r = 1; r >= 0; --r) {
      text += r ? "\"PR0B\":[" : ",\"PR0A\":[";
      for (size_t i = 0; i < bankValues_[r].size(); ++i) {
        if (i) text += ',';
        AppendDecimal(text, bankValues_[r][i]);
      }
      text += ']';
    }
    text += ",\"lower\":";
    AppendDecimal(text, b.lowerWindow);
    text += ",\"upper\":";
    AppendDecimal(text, b.upperWindow);
    text += ",\"wasLower\":";
    AppendDecimal(text, b.wasLowerWindow);
    text += ",\"wasUpper\":";
    AppendDecimal(text, b.wasUpperWindow);
    text += ",\"locked\":";
    text += b.locked ? "true" : "false";
    text += '}';
  }
  if (parts & kTraceMemory) {
    text += ",\"window\":{\"reads\":";
    AppendDecimal(text, b.windowReads);
    text += ",\"writes\":";
    AppendDecimal(text, b.windowWrites);
    text += "},\"changed\":";
    AppendJsonChange(text, b.visible);
    text += ",\"changedOffscreen\":";
    AppendJsonChange(text, b.offscreen);
  }
  text += "}\n";
}

void StepTracer::Describe(const Block& b, std::string_view stepText, std::string& text) {
  if (options_.format == TraceFormat::kJsonLines)
    AppendJsonLine(b, stepText, text);
  else
    AppendText(b, stepText, text);
}

// Checks the script first, then replays it while the trace goes out in pieces. Failures arrive as
// exceptions and are turned into exit codes at the end: bad input for the script and the host,
// output failed for the trace's destination.
int RunTrace(const TraceOptions& options, std::ostream& out, std::ostream& rawErr) {
  Progress progress(rawErr, options.progress, "wd1024 trace");
  std::ostream& err = progress.Errors();
  ScriptSummary summary;
  const std::unique_ptr<ScriptText> script = OpenCheckedPrinting(options.script, summary, err);
  if (!script) return kExitBadInput;

  // To a file: staged, and put in place only when every step ran. To standard output: as it
  // comes, so that the first lines are there at once, `| head` ends the run early, and what
  // was traced before a failing step is there.
  StagedOutput file;
  const bool toFile = !options.output.empty();
  // Declared outside the try block, so that the handler for a failing step can still write out
  // what has been gathered.
  std::string text;
  auto lastEmit = std::chrono::steady_clock::now();
  const auto emit = [&](bool force) {
    // Writes the gathered text if it is large enough, if enough time has passed since the last
    // piece, or if forced. The size is tested first, so a large piece goes out without a look at
    // the clock.
    if (text.empty()) return;
    if (!force && text.size() < kEmitBytes) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastEmit < kEmitInterval) return;
    }
    if (toFile) {
      file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    } else {
      // The progress line is taken away first, so that it does not mix with the trace when both go
      // to the same terminal.
      progress.Hide();
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
    }
    text.clear();
    lastEmit = std::chrono::steady_clock::now();
    // Ends the run through an exception as soon as standard output fails, since replaying the
    // remaining steps would produce text that nobody receives.
    if (!toFile && !out) throw TraceLost{};
  };
  // The replayer reports to this object through a pointer, so it must be declared before the
  // replayer and outlive it.
  Warnings warnings(script->Name(), err, options.allWarnings);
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
    // The tracer keeps a reference to the replayer, so it has to be created after it and before
    // the first step.
    StepTracer tracer(replayer, options);
    text = tracer.Header();
    emit(true);
    StepReader steps(*script);
    size_t count = 0, callsDone = 0;
    progress.SetTotal(summary.calls);
    while (const Step* step = steps.Next()) {
      tracer.Run(*step, text);
      if (std::holds_alternative<Call>(step->action)) progress.Tick(++callsDone);
      // The clock is looked at every few steps only.
      if (text.size() >= kEmitBytes || (++count & 63) == 0) emit(false);
    }
    // Next() returns null both at the end and at a bad line; Error() tells the two apart. The
    // error is thrown as a ReplayError so that it ends the run the same way as a failing step.
    if (const ScriptError* e = steps.Error()) throw ReplayError(*e);
    emit(true);
    progress.Hide();
    if (const std::string empty = tracer.EmptySelection(); !empty.empty())
      err << "wd1024 trace: " << empty << '\n';
    warnings.Finish("wd1024 trace");
    // With werror a warning changes only the exit code; the trace is still complete, and a file is
    // still put in place.
    const int done = options.werror && warnings.Count() > 0 ? kExitBadInput : kExitOk;
    if (toFile) {
      file.Commit(true);
      return done;
    }
    // An error the stream still holds at the end must not be reported as success.
    if (!StreamOk(out, "standard output", err)) return kExitOutputFailed;
    return done;
  } catch (const TraceLost&) {
    StreamOk(out, "standard output", err);
    return kExitOutputFailed;
  } catch (const ReplayError& e) {
    if (!toFile) {
      try {
        // An exception thrown inside a handler is not caught by the handlers beside it, so a lost
        // output needs its own try here. It is then passed over, because the replay error is the
        // one to report.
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
    err << EscapeForMessage(script->Name()) << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  return StreamOk(out, "standard output", err) ? kExitOk : kExitOutputFailed;
}

}  // namespace wd::tools
