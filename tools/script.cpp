// The call-script reader: splits each line into tokens, then checks them against the entry
// catalog and turns them into words and host-memory images.
#include "tools/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/entry_help.h"
#include "tools/near_names.h"

namespace wd::tools {
namespace {

using host::ArgKind;

// Host memory one call's arguments may use: the harness's scratch area, each block rounded up
// to a word.
constexpr uint32_t kArgMemoryBytes = host::Harness::kScratchEnd - host::Harness::kScratchStart;
// The length must fit in the single byte that precedes the string.
constexpr int kMaxCountedLength = 255;
// The range joins signed and unsigned words, so -1 and 65535 are both accepted and both become
// FFFFh.
constexpr int32_t kWordMin = -32768;
constexpr int32_t kWordMax = 65535;

// A line fails with the first reason found; the reader then goes on with the next line.
struct LineError {
  // Worded to follow the file name and line number, which ParseScript adds when it catches the
  // error.
  std::string reason;
};

enum class TokenType : uint8_t { Bare, Text, List };

// The type decides which fields are filled. `source` is set for every type, so a message can quote
// the token as the script has it.
struct Token {
  TokenType type = TokenType::Bare;
  std::string text;           // Bare: as written; List: what lies between the parentheses
  std::string listName;       // List: "bytes" or "words"
  std::vector<uint8_t> data;  // Text: the decoded bytes
  std::string source;         // the token as written, for messages
};

std::string Quote(std::string_view s) { return "`" + std::string(s) + "`"; }

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Valid only for a character that has passed a digit check: 'B' is lowered to 'b' and gives 11.
// Decimal digits go through it too.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Reads the "text" token that starts at line[pos] (the opening quote).
Token ReadText(std::string_view line, size_t& pos) {
  // Steps over the opening quote but keeps its place, so that `source` includes both quotes. On
  // return `pos` stands just after the closing one.
  const size_t start = pos++;
  Token t;
  t.type = TokenType::Text;
  for (;;) {
    if (pos >= line.size()) throw LineError{"unterminated text: a \" is missing"};
    const char c = line[pos];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      ++pos;
      break;
    }
    if (c == '\\') {
      if (pos + 1 >= line.size()) throw LineError{"unterminated text: a \" is missing"};
      const char e = line[pos + 1];
      // Handled before the loop can see the character again, so an escaped quote does not end the
      // text.
      if (e == '\\' || e == '"') {
        t.data.push_back(static_cast<uint8_t>(e));
        pos += 2;
      } else if (e == 'x') {
        // The bound is tested first, which keeps both digit look-ups inside the line. \x41 takes
        // four characters and yields the one byte 41h.
        if (pos + 3 >= line.size() || !IsHexDigit(line[pos + 2]) || !IsHexDigit(line[pos + 3]))
          throw LineError{"bad escape in text: \\x takes two hex digits"};
        t.data.push_back(
            static_cast<uint8_t>(HexValue(line[pos + 2]) * 16 + HexValue(line[pos + 3])));
        pos += 4;
      } else {
        throw LineError{"bad escape " + Quote(line.substr(pos, 2)) +
                        " in text: use \\\\, \\\" or \\xNN"};
      }
      continue;
    }
    // Only printable ASCII may stand for itself. An accented letter saved as UTF-8 would otherwise
    // slip in as two or more bytes, such as C3 A9, and change the length of the string.
    if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", u);
      throw LineError{std::string("byte ") + hex + "h in text: write it as \\x" + hex};
    }
    t.data.push_back(u);
    ++pos;
  }
  // A text must be followed by a space, a comment or the end of the line, so "a"b is an error and
  // not two tokens.
  if (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '#')
    throw LineError{"unexpected " + Quote(line.substr(pos, 1)) + " after the closing \""};
  t.source = std::string(line.substr(start, pos - start));
  return t;
}

// Splits a line into tokens; `#` outside a text starts a comment. `textBegin`/`textEnd` frame
// what the line holds without its comment.
std::vector<Token> Tokenize(std::string_view line, size_t& textBegin, size_t& textEnd) {
  // Each turn skips spaces, stops at a comment or the end of the line, and takes one token. A line
  // that is blank or only a comment gives an empty list.
  std::vector<Token> tokens;
  size_t pos = 0;
  textBegin = textEnd = 0;
  for (;;) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] == '#') break;
    const size_t start = pos;
    if (tokens.empty()) textBegin = start;
    if (line[pos] == '"') {
      tokens.push_back(ReadText(line, pos));
    } else {
      Token t;
      const std::string_view rest = line.substr(pos);
      // The name must be in lower case with the parenthesis right behind it; `bytes (` is read as
      // a bare token.
      if (rest.starts_with("bytes(") || rest.starts_with("words(")) {
        t.type = TokenType::List;
        t.listName = std::string(rest.substr(0, 5));
        // Searches straight for the parenthesis, so spaces and even a `#` inside the list belong
        // to it.
        const size_t close = line.find(')', pos);
        if (close == std::string_view::npos)
          throw LineError{"unterminated " + t.listName + "(..): a ) is missing"};
        // Both prefixes are six characters long. For bytes(0A) the closing parenthesis is at pos +
        // 8, which leaves the two characters 0A.
        t.text = std::string(line.substr(pos + 6, close - pos - 6));
        pos = close + 1;
        if (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '#')
          throw LineError{"unexpected " + Quote(line.substr(pos, 1)) + " after " + t.listName +
                          "(..)"};
      } else {
        while (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '#') ++pos;
        // A bare token ends at `#` even without a space before it, so 12#x is the number 12 and a
        // comment.
        t.text = std::string(line.substr(start, pos - start));
      }
      t.source = std::string(line.substr(start, pos - start));
      tokens.push_back(std::move(t));
    }
    // Moved only after a whole token, so trailing spaces and the comment stay out. For `  Foo 1 #
    // x` the frame is 2 to 7, which is `Foo 1`.
    textEnd = pos;
  }
  return tokens;
}

// A number as the format writes it: decimal or 0x hexadecimal, with an optional minus sign.
// Returns nothing for text that is not a number; the value may lie outside a word.
std::optional<int64_t> ParseInteger(std::string_view s) {
  // The sign is taken off before the base is looked for, so -0x10 is -16 while 0x-10 is no number.
  // A plus sign is not accepted.
  bool negative = false;
  if (s.starts_with("-")) {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  }
  // Catches a lone minus sign and a bare 0x as well as empty text.
  if (s.empty()) return std::nullopt;
  // The largest value that can still grow is 99999999, which one more hex digit takes to at most
  // 1599999999. Later digits are checked but not added, and the result stays far outside a word,
  // so ParseWord still refuses it.
  int64_t v = 0;
  for (const char c : s) {
    const bool ok = base == 16 ? IsHexDigit(c) : (c >= '0' && c <= '9');
    if (!ok) return std::nullopt;
    // Past a few million the value is out of range anyway; stop growing to avoid overflow.
    if (v < 100000000) v = v * base + HexValue(c);
  }
  return negative ? -v : v;
}

uint16_t ParseWord(std::string_view s, const std::string& where) {
  const std::optional<int64_t> v = ParseInteger(s);
  if (!v) throw LineError{"bad number " + Quote(s) + where};
  if (*v < kWordMin || *v > kWordMax)
    throw LineError{"number " + Quote(s) + " is out of range -32768..65535" + where};
  // A negative number becomes its two's complement word: -2 gives FFFEh.
  return static_cast<uint16_t>(*v);
}

std::optional<uint16_t> ParseHex16(std::string_view s) {
  // Four digits at most, so the value cannot overflow a word. A 0x prefix is refused, because x is
  // not a hex digit.
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint16_t v = 0;
  for (const char c : s) {
    if (!IsHexDigit(c)) return std::nullopt;
    v = static_cast<uint16_t>(v * 16 + HexValue(c));
  }
  return v;
}

// The parts are views into `s`, so the text behind it must outlive them. Empty or blank text gives
// no parts.
std::vector<std::string_view> SplitSpaces(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    while (pos < s.size() && IsSpace(s[pos])) ++pos;
    if (pos >= s.size()) break;
    const size_t start = pos;
    while (pos < s.size() && !IsSpace(s[pos])) ++pos;
    parts.push_back(s.substr(start, pos - start));
  }
  return parts;
}

std::string_view KindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::Word:
      return "a word";
    case ArgKind::Int:
      return "a signed word";
    case ArgKind::CountedString:
      return "a counted string";
    case ArgKind::CString:
      return "a C string";
    case ArgKind::OutWord:
      return "an out-word";
    case ArgKind::OutByte:
      return "an out-byte";
    case ArgKind::OutCaptureInfo:
      return "an out-CaptureInfo";
    case ArgKind::Points:
      return "a point list";
    case ArgKind::Bitmap:
      return "a bitmap";
  }
  return "an argument";
}

// The size of the block an entry writes its result to. Zero means that the kind is no
// out-argument, and IsOut rests on that.
uint16_t OutSize(ArgKind kind) {
  switch (kind) {
    case ArgKind::OutWord:
      return 2;
    case ArgKind::OutByte:
      return 1;
    case ArgKind::OutCaptureInfo:
      return 6;
    default:
      return 0;
  }
}

bool IsOut(ArgKind kind) { return OutSize(kind) != 0; }

bool IsName(std::string_view s) {
  // A leading digit is refused, so @2x is an error while @x2 is a name.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (const char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Builds the memory image for a far-pointer argument from a text or a list, or a zeroed block from
// @name. SEG:OFF gives an address and leaves the memory empty. `where` closes each message and
// names the argument.
Arg ParseFarArg(const Token& t, ArgKind kind, const std::string& where) {
  Arg a;
  a.kind = kind;
  switch (t.type) {
    case TokenType::Text:
      if (kind == ArgKind::CountedString) {
        if (t.data.size() > kMaxCountedLength)
          throw LineError{"a counted string holds at most 255 bytes, this one has " +
                          std::to_string(t.data.size()) + where};
        // One extra byte in front holds the length: "AB" becomes 02 41 42.
        a.memory.resize(t.data.size() + 1);
        a.memory[0] = static_cast<uint8_t>(t.data.size());
        std::copy(t.data.begin(), t.data.end(), a.memory.begin() + 1);
      } else if (kind == ArgKind::CString) {
        a.memory = t.data;
        // The terminating zero is added here, so "AB" becomes 41 42 00 and the script does not
        // have to write it.
        a.memory.push_back(0);
      } else {
        throw LineError{"text given for " + std::string(KindName(kind)) + where};
      }
      a.form = ArgForm::Text;
      return a;
    case TokenType::List:
      if (t.listName == "bytes") {
        for (const std::string_view b : SplitSpaces(t.text)) {
          // ParseHex16 alone would accept up to four digits, hence the separate length test.
          if (b.size() > 2 || !ParseHex16(b))
            throw LineError{"bad byte " + Quote(b) + " in bytes(..): write each as hex, 00 to FF" +
                            where};
          a.memory.push_back(static_cast<uint8_t>(*ParseHex16(b)));
        }
        a.form = ArgForm::Bytes;
      } else {
        // Unlike the bare hex of bytes(..), these are numbers in the script's usual notation: 10
        // is ten, and hex needs 0x. Each is stored low byte first, so 0x1234 becomes 34 12.
        for (const std::string_view w : SplitSpaces(t.text)) {
          const uint16_t v = ParseWord(w, " in words(..)" + where);
          a.memory.push_back(static_cast<uint8_t>(v));
          a.memory.push_back(static_cast<uint8_t>(v >> 8));
        }
        a.form = ArgForm::Words;
      }
      return a;
    case TokenType::Bare:
      break;
  }
  const std::string_view s = t.text;
  if (s.starts_with("@")) {
    if (!IsOut(kind))
      throw LineError{"@name marks an out-argument, but this is " + std::string(KindName(kind)) +
                      where};
    if (!IsName(s.substr(1)))
      throw LineError{"bad out-argument name " + Quote(s) + ": use letters, digits and _" + where};
    a.form = ArgForm::Out;
    a.name = std::string(s.substr(1));
    // The block starts out as zeros, so an entry that leaves it alone yields zeros. Its size is
    // also what the replayer reads back after the call.
    a.memory.assign(OutSize(kind), 0);
    return a;
  }
  // Splits at the first colon. A second one ends up in the offset part, which then fails as hex.
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    const std::optional<uint16_t> seg = ParseHex16(s.substr(0, colon));
    const std::optional<uint16_t> off = ParseHex16(s.substr(colon + 1));
    if (!seg || !off)
      throw LineError{"bad far pointer " + Quote(s) + ": write SEG:OFF in hex, as A000:0000" +
                      where};
    a.form = ArgForm::Raw;
    a.far = {*seg, *off};
    return a;
  }
  throw LineError{Quote(s) + " is no far pointer: " + std::string(KindName(kind)) +
                  " is given as " +
                  (kind == ArgKind::CountedString || kind == ArgKind::CString ? "\"text\", " : "") +
                  (IsOut(kind) ? "@name, " : "") + "bytes(..), words(..) or SEG:OFF" + where};
}

// Looks up the entry, checks the argument count and then parses each token by the kind the catalog
// gives for that position. The first problem found is thrown as a LineError, so no half-built call
// gets out.
Call ParseCall(const std::vector<Token>& tokens) {
  const Token& head = tokens[0];
  if (head.type != TokenType::Bare)
    throw LineError{"a line starts with an entry name or a directive, not " + Quote(head.source)};
  const std::optional<int> slot = host::FindSlot(head.text);
  if (!slot) throw LineError{"unknown entry " + Quote(head.text) + EntryDidYouMean(head.text)};
  const host::EntryInfo& info = host::kEntryCatalog[*slot];
  const size_t given = tokens.size() - 1;
  // Counts arguments as the script writes them. A far pointer is one token here, although the
  // replayer passes it as two words. The check also keeps info.args[i] within the entry's own
  // arguments.
  if (given != info.argCount) throw LineError{ArgumentCountMessage(*slot, given)};
  Call call;
  call.slot = *slot;
  uint32_t memoryBytes = 0;
  for (size_t i = 0; i < given; ++i) {
    const Token& t = tokens[i + 1];
    const ArgKind kind = info.args[i];
    const std::string where =
        " (argument " + std::to_string(i + 1) + " of " + std::string(info.name) + ")";
    Arg a;
    if (host::IsFarPointer(kind)) {
      a = ParseFarArg(t, kind, where);
      // Rounds up to an even size as the blocks are laid out in host memory: 5 bytes count as 6,
      // and 4 stay 4. A SEG:OFF argument has no memory and adds nothing.
      memoryBytes += (static_cast<uint32_t>(a.memory.size()) + 1) & ~1u;
    } else {
      // Forms meant for far pointers are caught before ParseWord, so the message says that a
      // number was expected and does not call the token a bad number.
      if (t.type != TokenType::Bare || t.text.starts_with("@") ||
          t.text.find(':') != std::string::npos)
        throw LineError{"expected a number, not " + Quote(t.source) + where};
      a.kind = kind;
      a.word = ParseWord(t.text, where);
    }
    call.args.push_back(std::move(a));
  }
  // The sum is checked while reading, so the error points at the script line before any step is
  // run.
  if (memoryBytes > kArgMemoryBytes)
    throw LineError{"the arguments need " + std::to_string(memoryBytes) +
                    " bytes of host memory, more than the " + std::to_string(kArgMemoryBytes) +
                    " there are"};
  return call;
}

// A bare word is enough for a simple name. A name with spaces or a `#` in it has to be quoted,
// since either would end a bare token.
std::string ParsePath(const Token& t, std::string_view directive) {
  std::string path;
  if (t.type == TokenType::Text)
    path.assign(t.data.begin(), t.data.end());
  else if (t.type == TokenType::Bare)
    path = t.text;
  else
    throw LineError{"bad file name " + Quote(t.source) + " for " + std::string(directive)};
  if (path.empty()) throw LineError{std::string(directive) + " needs a file name"};
  // A quoted name can contain \x00, and system calls would take the name to end there.
  if (path.find('\0') != std::string::npos) throw LineError{"a file name holds no zero byte"};
  return path;
}

void ExpectOperands(const std::vector<Token>& tokens, size_t n, std::string_view usage) {
  // The directive's own name is tokens[0], so the list must not be empty.
  if (tokens.size() - 1 != n) throw LineError{"usage: " + std::string(usage)};
}

// The directives, by name. A new directive adds a row here and an alternative to `Action`.
struct DirectiveParser {
  std::string_view name;
  // The parsers are lambdas without captures, which convert to plain function pointers, so the
  // table can be constexpr.
  Action (*parse)(const std::vector<Token>& tokens);
};

constexpr DirectiveParser kDirectives[] = {
    {".handshake",
     [](const std::vector<Token>& t) -> Action {
       ExpectOperands(t, 1, ".handshake MAGIC");
       if (t[1].type != TokenType::Bare) throw LineError{"usage: .handshake MAGIC"};
       return HandshakeDirective{ParseWord(t[1].text, " (the HostMagic of .handshake)")};
     }},
    {".png",
     [](const std::vector<Token>& t) -> Action {
       // The two-operand form is tried first. Three tokens with any other last word fall through
       // to the count check and get the usage message.
       if (t.size() == 3 && t[2].type == TokenType::Bare && t[2].text == "offscreen")
         return PngDirective{ParsePath(t[1], ".png"), PictureRows::Offscreen};
       ExpectOperands(t, 1, ".png FILE [offscreen]");
       return PngDirective{ParsePath(t[1], ".png")};
     }},
    {".dump",
     [](const std::vector<Token>& t) -> Action {
       ExpectOperands(t, 2, ".dump planes|offscreen|capture|trace FILE");
       for (const DumpKind k :
            {DumpKind::Planes, DumpKind::Offscreen, DumpKind::Capture, DumpKind::Trace}) {
         // Compares with DumpKindName, so each kind's spelling is kept in one place. The word must
         // be bare; a quoted "planes" is refused.
         if (t[1].type == TokenType::Bare && t[1].text == DumpKindName(k))
           return DumpDirective{k, ParsePath(t[2], ".dump")};
       }
       throw LineError{"unknown dump " + Quote(t[1].source) +
                       ": use planes, offscreen, capture or trace"};
     }},
    {".machine",
     [](const std::vector<Token>& t) -> Action {
       if (t.size() < 2) throw LineError{"usage: .machine KEY=VALUE ..."};
       // Collects all keys of the line before anything is merged into the script, so one bad key
       // drops the whole line.
       MachineDirective m;
       for (size_t i = 1; i < t.size(); ++i) {
         // Splits at the first equals sign, so any later one belongs to the value.
         const size_t eq = t[i].text.find('=');
         if (t[i].type != TokenType::Bare || eq == std::string::npos)
           throw LineError{"usage: .machine KEY=VALUE ..., not " + Quote(t[i].source)};
         const std::string why =
             SetMachineKey(m.settings, std::string_view(t[i].text).substr(0, eq),
                           std::string_view(t[i].text).substr(eq + 1));
         if (!why.empty()) throw LineError{why};
       }
       return m;
     }},
    {".pause",
     [](const std::vector<Token>& t) -> Action {
       // The note is optional, and a missing one leaves it empty. A list is refused because it has
       // no reading as a note.
       if (t.size() > 2 || (t.size() == 2 && t[1].type == TokenType::List))
         throw LineError{"usage: .pause [NOTE], the note one word or \"text\""};
       PauseDirective p;
       if (t.size() == 2) {
         if (t[1].type == TokenType::Text)
           p.note.assign(t[1].data.begin(), t[1].data.end());
         else
           p.note = t[1].text;
       }
       return p;
     }},
};

// Called only with a bare first token that starts with a dot. Names are compared whole and in
// their exact case.
Action ParseDirective(const std::vector<Token>& tokens) {
  for (const DirectiveParser& d : kDirectives)
    if (tokens[0].text == d.name) return d.parse(tokens);
  std::string known;
  std::vector<std::string_view> names;
  for (const DirectiveParser& d : kDirectives) {
    known += (known.empty() ? "" : ", ") + std::string(d.name);
    names.push_back(d.name);
  }
  // A close match replaces the list of known directives in the message; without one the full list
  // is shown.
  const std::string near = DidYouMean(tokens[0].text, names);
  throw LineError{"unknown directive " + Quote(tokens[0].text) +
                  (near.empty() ? " (there are " + known + ")" : near)};
}

}  // namespace

bool Script::HasCalls() const {
  for (const Step& s : steps)
    if (std::holds_alternative<Call>(s.action)) return true;
  return false;
}

bool Script::UsesTrace() const {
  for (const Step& s : steps)
    if (const auto* d = std::get_if<DumpDirective>(&s.action); d && d->kind == DumpKind::Trace)
      return true;
  return false;
}

std::string ScriptError::Message() const {
  if (line == 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}

std::string_view DumpKindName(DumpKind kind) {
  switch (kind) {
    case DumpKind::Planes:
      return "planes";
    case DumpKind::Offscreen:
      return "offscreen";
    case DumpKind::Capture:
      return "capture";
    case DumpKind::Trace:
      return "trace";
  }
  return "?";
}

// Takes the text line by line. A line that fails adds an error and no step, and reading goes on,
// so one run reports the problems of every line. Steps may therefore be missing when there are
// errors, and a caller must check for them before running the script.
ReadResult ParseScript(std::string_view text, const std::string& file) {
  ReadResult r;
  r.script.file = file;
  int lineNo = 0;
  size_t pos = 0;
  bool machineClosed = false;  // a call or handshake has come: no .machine may follow
  // An editor's UTF-8 byte order mark is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) pos = 3;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a newline. `pos` then becomes one past the size, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before the line is looked at, so blank and comment lines count too and messages
    // match an editor's numbering from 1.
    ++lineNo;
    // Lets a script with Windows line ends read the same; otherwise the carriage return would
    // become part of the last token.
    if (line.ends_with('\r')) line.remove_suffix(1);
    try {
      size_t begin = 0, stop = 0;
      const std::vector<Token> tokens = Tokenize(line, begin, stop);
      if (tokens.empty()) continue;
      Step step;
      step.line = lineNo;
      step.text = std::string(line.substr(begin, stop - begin));
      // The leading dot alone separates directives from entry names. A quoted ".png" is a Text
      // token, so it goes to ParseCall and is refused there.
      if (tokens[0].type == TokenType::Bare && tokens[0].text.starts_with("."))
        step.action = ParseDirective(tokens);
      else
        step.action = ParseCall(tokens);
      if (const auto* m = std::get_if<MachineDirective>(&step.action)) {
        // The machine is built before anything runs on it.
        if (machineClosed)
          throw LineError{
              ".machine comes before the first call and .handshake: the PC is built "
              "with it"};
        // Settings add up over several `.machine` lines, each laid over those before it.
        r.script.machine = Overlay(r.script.machine, m->settings);
      } else if (std::holds_alternative<Call>(step.action) ||
                 std::holds_alternative<HandshakeDirective>(step.action)) {
        // Reached only when the line parsed, so a faulty call does not bring a second error on a
        // `.machine` line after it.
        machineClosed = true;
      }
      // A `.machine` line is kept as a step as well, although its settings are already merged and
      // the replayer does no work for it.
      r.script.steps.push_back(std::move(step));
    } catch (const LineError& e) {
      r.errors.push_back({file, lineNo, e.reason});
    }
  }
  return r;
}

ReadResult ReadScriptFile(const std::string& path) {
  std::error_code ec;
  // Tested first because some systems let a directory be opened as a file and fail only on
  // reading. With the error_code form a missing path gives false, and the open below reports it.
  if (std::filesystem::is_directory(path, ec)) {
    ReadResult r;
    r.script.file = path;
    r.errors.push_back({path, 0, "cannot read: it is a directory"});
    return r;
  }
  // Binary mode hands the bytes over unchanged; ParseScript deals with carriage returns itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ReadResult r;
    r.script.file = path;
    r.errors.push_back({path, 0, std::string("cannot read: ") + std::strerror(errno)});
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    ReadResult r;
    r.script.file = path;
    r.errors.push_back({path, 0, "cannot read: input error"});
    return r;
  }
  // An empty file arrives here as empty text and gives a script with no steps and no errors.
  return ParseScript(text.str(), path);
}

}  // namespace wd::tools
