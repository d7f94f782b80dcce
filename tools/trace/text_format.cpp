// The trace as text: a header, then a block a step, its lines indented under the step.
#include "host/entry_catalog.h"
#include "tools/script/number_syntax.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"
#include "tools/trace/trace_words.h"

namespace wd::tools {

using namespace trace_words;

namespace {

// Text as a quoted string with the script's escapes, so that control bytes stay visible.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    // The quote and the backslash are escaped here so that the closing quote stays unambiguous.
    // Other characters go to EscapeForMessage one byte at a time.
    if (c == '"' || c == '\\')
      q += std::string("\\") + c;
    else
      q += EscapeForMessage(std::string_view(&c, 1));
  }
  return q + "\"";
}

// A result as a block shows it: "Entry -> value" without the entry, which the title names.
std::string_view ResultText(std::string_view printed) {
  // Skips just the space before the arrow, so "Entry -> 12" becomes "-> 12". A line without an
  // arrow, such as an out-argument, is returned whole. The view points into printed and lasts only
  // as long as that does.
  const size_t arrow = printed.find(" -> ");
  return arrow == std::string_view::npos ? printed : printed.substr(arrow + 1);
}

// Call it only with a change of at least one byte, since first and last mean nothing otherwise. A
// single row or address is written once instead of as a range.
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
    // Each plane has its own byte of the mask, so 0000FF01h prints planes 0 and 1.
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

}  // namespace

std::vector<std::string> MemoryChangeLines(const std::vector<uint32_t>& before,
                                           const std::vector<uint32_t>& after) {
  std::vector<std::string> lines;
  // Only addresses that both images have are compared, so images of different sizes are allowed.
  // If they end inside the visible part, the off-screen comparison is left out.
  const auto end = static_cast<uint32_t>(std::min(before.size(), after.size()));
  const MemoryChange visible = Compare(before, after, 0, std::min(kVisibleBytes, end));
  if (visible.bytes) lines.push_back(DescribeChange("changed: ", visible));
  if (end > kVisibleBytes) {
    const MemoryChange offscreen = Compare(before, after, kVisibleBytes, end);
    if (offscreen.bytes) lines.push_back(DescribeChange("changed off-screen: ", offscreen));
  }
  return lines;
}

std::string StepTracer::Header() const {
  // JSON lines get no header, because each line there has to be an object.
  if (options_.format == TraceFormat::kJsonLines) return "";
  return "# wd1024 trace of " + EscapeForMessage(replayer_.file()) + "\n" +
         "# Each block: the step, its result and out-arguments, its DOS and BIOS calls with their\n"
         "# answers, its port writes decoded in order, the bank registers (the value before the\n"
         "# step, then each value written) and what the window shows after it, and its window\n"
         "# accesses with the display bytes they changed.\n";
}

// Looks the text up by the record's key and composes it only the first time, as the same writes
// tend to recur through a script. This relies on records with equal keys having the same text, so
// whatever the text depends on must be part of the key.
const std::string& StepTracer::WriteText(const WriteRecord& r) {
  auto it = writeText_.find(r.Key());
  if (it == writeText_.end())
    it = writeText_.emplace(r.Key(), RegisterDecoder::Describe(r).Text()).first;
  return it->second;
}

// The form used inside a repeated group, kept apart from WriteText's because the wording differs
// for the same key. It reads item.write, so it is for writes only; reads do not fold and do not
// come here.
const std::string& StepTracer::ShortText(const PortItem& item) {
  auto it = shortText_.find(item.key);
  if (it != shortText_.end()) return it->second;
  std::string text;
  const DecodedWrite d = RegisterDecoder::Describe(item.write);
  // A register shows its name, two hex digits and its meaning if it has one; anything else shows
  // its port writes.
  text = !d.isRegister
             ? d.ports
             : d.name + " " + Hex(d.value, 2) + "h" + (d.meaning.empty() ? "" : " " + d.meaning);
  return shortText_.emplace(item.key, std::move(text)).first->second;
}

// Prints items_ a line for each item or repeated group. A group that does not repeat prints only
// items_[i], so BestFold must give k = 1 whenever r is 1, or items would be passed over without a
// line.
void StepTracer::AppendPortsText(std::string& text) {
  for (size_t i = 0; i < items_.size();) {
    const auto [k, r] = options_.fold ? BestFold(items_, i) : std::pair<size_t, size_t>{1, 1};
    text += kIndent;
    text += kIndent;
    // A group of A and B found three times becomes the single line "A, B  x3", and i moves past
    // all six items.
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

// Writes the title and results first, then the selected parts in a fixed order: DOS, BIOS, ports,
// banks, memory. Unlike the JSON form it leaves out a part with nothing to show, so a missing line
// means that nothing happened.
void StepTracer::AppendText(const Block& b, std::string_view stepText, std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const unsigned parts = options_.parts;
  text += "== ";
  if (b.outcome == nullptr) {
    // The magic is spelled out here, while the JSON form prints kDefaultHostMagic, so the two must
    // be changed together.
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
  // The counts come from the adapter's counters, so reads are counted even when they are not
  // listed, and the line then says so.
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
    // Counts down to put PR0B first. A register the step did not write shows one value, and one
    // that was written shows a chain such as 00 -> 10 -> 20.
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
    // The old address is given only for a half that moved, so a bank write that had no effect
    // shows no "was".
    if (b.lowerWindow != b.wasLowerWindow) text += " (was " + Hex(b.wasLowerWindow, 5) + "h)";
    text += ", 8000h-FFFFh -> display ";
    AppendHex(text, b.upperWindow, 5);
    text += 'h';
    if (b.upperWindow != b.wasUpperWindow) text += " (was " + Hex(b.wasUpperWindow, 5) + "h)";
    text += '\n';
    // This is the lock state after the step. The bank values above may include writes made while
    // locked, which would explain a value listed with no change in the mapping.
    if (b.locked)
      text += std::string(kIndent) +
              "PR5 is locked now: a bank write made while it was locked was ignored\n";
  }
  if (parts & kTraceMemory) {
    // Reads alone are enough for this line; the change lines below depend on the display bytes
    // that differ.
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
    // Says outright that the step wrote through the window but left each display byte as it was,
    // for instance by writing the same values again. A step that only read gets no such line.
    if (b.windowWrites && !b.visible.bytes && !b.offscreen.bytes)
      text += std::string(kIndent) + "changed: nothing\n";
  }
}

}  // namespace wd::tools
