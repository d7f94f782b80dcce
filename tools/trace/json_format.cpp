// The trace as JSON lines: one object a step, every number a JSON number.
#include "host/entry_catalog.h"
#include "tools/trace/trace.h"
#include "tools/trace/trace_words.h"

namespace wd::tools {

using namespace trace_words;

namespace {

// A change of no bytes is written as null, since its first and last address then mean nothing.
// Rows are the two addresses divided by the row length, so they are the outermost rows touched and
// those between may be unchanged.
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
    // Plane p is byte p of the mask, and any bit set in it counts: 00FF0001h gives planes 0 and 2.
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

// A byte result is the low half of AX, so AX = 12FFh gives 255. A far pointer comes back with its
// segment in DX and its offset in AX.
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

// Reads a little-endian word: the bytes FFh 9Bh give 9BFFh. If either byte lies past the end the
// result is 0, so a short buffer still makes valid JSON.
uint16_t WordOf(const std::vector<uint8_t>& bytes, size_t at) {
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
      // In memory the offset comes first, at byte 0, then the segment at 2 and the row width at 4.
      // The JSON puts the segment first, as AppendJsonFar does.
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
  // Accepts capital hex digits only, and at most eight of them, so the value fits 32 bits. On
  // failure out may hold part of a number and must not be used.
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
  uint32_t a = 0, b = 0;
  // Plain digits are tried first and copied as they stand. "12" stays 12, "9BFFh" becomes 39935,
  // and "9BFF:0000" becomes an object with seg 39935 and off 0. A hex number is known by its final
  // h, so "10" is ten.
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

// Appends `,"name":v` to an object being written.
void AppendField(std::string& s, const char* name, uint64_t v) {
  // The comma comes first, so the object must already hold a field. The name is written without
  // escaping and has to be plain text.
  s += ",\"";
  s += name;
  s += "\":";
  AppendDecimal(s, v);
}

// Writes the call's number, the arguments that matter to that function, how it ended, and the
// sentence the text format uses. The registers mean different things from one function to the
// next, hence the switch.
void AppendJsonDos(std::string& s, const machine::DosCall& c) {
  s += "{\"function\":";
  AppendDecimal(s, c.function);
  const auto field = [&s](const char* name, uint64_t v) { AppendField(s, name, v); };
  // A function outside this list is reported as failed whatever its failed flag says, with AX as
  // the error. A function added to the switch must be added here too.
  const bool known = c.function == 0x09 || c.function == 0x48 || c.function == 0x49 ||
                     c.function == 0x4A || c.function == 0x4C;
  switch (c.function) {
    case 0x48:
      field("paragraphs", c.bx);
      // After a failed allocation AX holds the error code instead of a segment, and it is written
      // as "error" below.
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
  // DOS returns the largest free block in BX when an allocation fails, or when a resize fails for
  // lack of memory. For other failures BX says nothing about memory and is left out.
  if (c.failed && (c.function == 0x48 ||
                   (c.function == 0x4A && c.ax == machine::DosError::kInsufficientMemory)))
    field("largest", c.bxOut);
  s += ",\"text\":";
  AppendJson(s, DescribeDos(c));
  s += '}';
}

// Splits the registers into their byte halves for the functions listed; another function gets only
// its number and text.
void AppendJsonBios(std::string& s, const machine::BiosCall& c) {
  s += "{\"function\":";
  AppendDecimal(s, c.function);
  const auto field = [&s](const char* name, uint64_t v) { AppendField(s, name, v); };
  switch (c.function) {
    case 0x00:
      // Bit 7 of AL asks the BIOS not to clear display memory and is not part of the mode: AL =
      // 92h is mode 18 with keepMemory true.
      field("mode", c.ax & 0x7F);
      s += (c.ax & 0x80) ? ",\"keepMemory\":true" : ",\"keepMemory\":false";
      break;
    case 0x02:
      field("page", c.bx >> 8);
      // The row is in DH and the column in DL, so DX = 0A05h is row 10, column 5.
      field("row", c.dx >> 8);
      field("column", c.dx & 0xFF);
      break;
    case 0x05:
      field("page", c.ax & 0xFF);
      break;
    case 0x0F:
      // This call returns its answer in registers, so the values after it are used: AX = 5012h is
      // mode 18 with 80 columns.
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

}  // namespace

// A read becomes an object with "read" and "text", a write one with "name" and "writes", and a
// consumer can tell them apart by those keys. Index, value and meaning appear only where the
// record has them.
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
  // A lone index write selects a register without giving it a value, so it gets an index but no
  // "value".
  if (d.isRegister || r.form == WriteRecord::Form::kLoneIndex) {
    s += r.gc ? ",\"gc\":true,\"index\":" : ",\"gc\":false,\"index\":";
    AppendDecimal(s, r.index);
  }
  if (d.isRegister) {
    s += ",\"value\":";
    AppendDecimal(s, d.value);
    // Masked so that index bits outside kGcIndexMask do not hide a bank register. For the two bank
    // registers the value is also given as its granule and the display address it selects.
    const uint8_t index = r.index & machine::kGcIndexMask;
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
  // The port writes behind the decoded record, so that nothing is lost where several were joined
  // into one.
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

// Appends one object on one line. A part that was not selected has no key at all, while a selected
// one is written even when empty, as "dos":[]. The exception is "banks", which also needs
// mappingShown. The port list and bank values come from the members Collect filled, not from the
// block.
void StepTracer::AppendJsonLine(const Block& b, std::string_view stepText, std::string& text) {
  const machine::Pc& pc = replayer_.pc();
  const unsigned parts = options_.parts;
  text += "{\"line\":";
  AppendDecimal(text, static_cast<uint64_t>(b.line));
  // No outcome means the automatic handshake, which has no script text and only a magic and a
  // result.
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
      // An entry that returns nothing has no "result" key, so the null AppendJsonResult can write
      // does not appear here.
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
      // Starts at 1 because printed[0] is the result, already written from o.handshake.
      for (size_t i = 1; i < o.printed.size(); ++i) {
        const std::string& p = o.printed[i];
        // Split at the first '=', so "width=12" becomes "width":12. A line without one becomes a
        // name with an empty string as its value.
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
    // Each round writes a group of k items once and says it occurs r times. For A B A B A B with k
    // = 2 and r = 3 the group is A, B, the repeat 3, and i moves on by 6. Without folding each
    // item is a group of its own with repeat 1.
    for (size_t i = 0; i < items_.size();) {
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
    // Index 1 is PR0B and goes first, which is why the comma belongs to PR0A. The first number in
    // each array is the value before the step, so the array is never empty.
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
    // Written even when equal to the present mapping, unlike the text format's "was", so each
    // "banks" object has the same keys.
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
  // The newline ends the record, and a reader can take the trace a line at a time.
  text += "}\n";
}

}  // namespace wd::tools
