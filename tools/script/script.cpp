// The call-script reader: splits each line into tokens that are views of the line, then checks
// them against the entry catalog and turns them into words and host-memory images. The bytes a
// line's arguments place in host memory are decoded into one buffer kept from line to line, so
// reading a line allocates nothing once the buffers have grown; a message is built only when
// the line is wrong.
#include "tools/script/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "host/driver_block.h"
#include "tools/help/entry_help.h"
#include "tools/help/near_names.h"
#include "tools/output/file_output.h"
#include "tools/output/temp_file.h"
#include "tools/script/number_syntax.h"

namespace wd::tools {
namespace {

using host::ArgKind;

// Host memory one call's arguments may use: the harness's scratch area, each block rounded up
// to a word.
constexpr uint32_t kArgMemoryBytes = host::Harness::kScratchEnd - host::Harness::kScratchStart;
constexpr size_t kMaxCountedLength = 255;
constexpr int32_t kWordMin = -32768;
constexpr int32_t kWordMax = 65535;
constexpr size_t kMessageTokenChars = 60;
// Pieces a file is read in; the buffer holds the longest line and one piece.
constexpr size_t kReadPiece = 256 * 1024;
constexpr size_t kBufferBytes = kMaxLineBytes + kReadPiece;

// Zeroed memory for out-arguments: the largest is a CaptureInfo's six bytes.
constexpr uint8_t kZeros[8] = {};

// A line fails with the first reason found; the reader then goes on with the next line.
struct LineError {
  std::string reason;
};

std::string Quote(std::string_view s) { return QuoteForMessage(s); }

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// The bytes that end a bare token: a space, a tab or the start of a comment.
constexpr std::array<bool, 256> kEndsToken = [] {
  std::array<bool, 256> t{};
  t[' '] = t['\t'] = t['#'] = true;
  return t;
}();
bool EndsToken(std::string_view line, size_t pos) {
  return pos >= line.size() || kEndsToken[static_cast<unsigned char>(line[pos])];
}

std::string Hex2(unsigned v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

enum class TokenType : uint8_t { Bare, Text, List };

struct Token {
  TokenType type = TokenType::Bare;
  std::string_view source;  // the token as written
  std::string_view body;    // Bare: as written; List: what lies between the parentheses
  bool isBytes = false;     // List: bytes(..), else words(..)
  // Text: the decoded bytes are arena[textAt, textAt + textSize), with a free byte before them
  // for a counted string's length and a zero after them for a C string.
  uint32_t textAt = 0;
  uint32_t textSize = 0;
};

// The tokens of a line: the first few, and how many there were. No entry takes more than eight
// arguments and no directive more than two, so of a longer line only the count matters; a line
// of a million tokens costs no more memory than a short one.
class TokenList {
 public:
  static constexpr size_t kKept = 10;
  void clear() { count_ = 0; }
  // A new token, filled in place (a token built aside and copied in stalls the processor on
  // its stores); past the kept ones, a scratch token.
  Token& Add() {
    Token& t = count_ < kKept ? kept_[count_] : overflow_;
    ++count_;
    t.type = TokenType::Bare;
    t.source = t.body = {};
    t.isBytes = false;
    t.textAt = t.textSize = 0;
    return t;
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Token& operator[](size_t i) const { return kept_[i]; }

 private:
  std::array<Token, kKept> kept_{};
  Token overflow_;
  size_t count_ = 0;
};

// Where a word stands, for a message: " (argument 2 of Line)", " in words(..) (argument 2 of
// PlotPoints)", or " (the HostMagic of .handshake)". Two small numbers, so that making one for
// every argument costs nothing; the words are made only for a message.
struct Where {
  int16_t slot = -1;  // -1: the HostMagic of .handshake
  int8_t arg = 0;     // 1-based
  bool inWords = false;

  std::string Text() const {
    std::string s = inWords ? " in words(..)" : "";
    if (slot < 0) return s + " (the HostMagic of .handshake)";
    return s + " (argument " + std::to_string(arg) + " of " +
           std::string(host::kEntryCatalog[slot].name) + ")";
  }
};

uint16_t ParseWord(std::string_view s, const Where& where) {
  const std::optional<int64_t> v = ParseNumber(s);
  if (!v)
    throw LineError{"bad number " + Quote(s) + where.Text() + ": " + std::string(kNumberForms)};
  if (*v < kWordMin || *v > kWordMax)
    throw LineError{"number " + Quote(s) + " is out of range -32768..65535" + where.Text()};
  return static_cast<uint16_t>(*v);
}

std::optional<uint16_t> ParseHex16(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint16_t v = 0;
  for (const char c : s) {
    if (!IsHexDigit(c)) return std::nullopt;
    v = static_cast<uint16_t>(v * 16 + HexValue(c));
  }
  return v;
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
  if (s.empty() || IsDigit(s[0])) return false;
  for (const char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

// --- Messages ---

std::string EscapeForMessage(std::string_view s, size_t cut) {
  std::string out;
  const bool long_ = s.size() > cut;
  if (long_) s = s.substr(0, cut);
  out.reserve(s.size() + 3);
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F)
      out += "\\x" + Hex2(u);
    else
      out += c;
  }
  if (long_) out += "...";
  return out;
}

std::string EscapePrinted(std::string_view s) {
  std::string out;
  for (size_t at = 0; at < s.size();) {
    const size_t end = s.find("\r\n", at);
    out += EscapeForMessage(s.substr(at, end == std::string_view::npos ? s.npos : end - at));
    if (end == std::string_view::npos) break;
    out += "\r\n";
    at = end + 2;
  }
  return out;
}

std::string QuoteForMessage(std::string_view s) {
  return "`" + EscapeForMessage(s, kMessageTokenChars) + "`";
}

std::string ScriptError::Message() const {
  const std::string name = EscapeForMessage(file);
  if (line == 0) return name + ": " + reason;
  return name + ":" + std::to_string(line) + ": " + reason;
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

// --- One line ---

struct LineReader::Impl {
  TokenList tokens;
  std::vector<uint8_t> arena;
  // A call or a handshake has been read: the PC is built by then, so no `.machine` may follow.
  bool machineClosed = false;

  // Reads the "text" token that starts at line[pos] (the opening quote) and decodes it into
  // the arena.
  void ReadText(std::string_view line, size_t& pos, Token& t) {
    const size_t start = pos++;
    t.type = TokenType::Text;
    arena.push_back(0);  // room for a counted string's length
    t.textAt = static_cast<uint32_t>(arena.size());
    // Between two \~ every byte is marked: bit 7 set, which the fonts draw with a bar above.
    uint8_t mark = 0;
    for (;;) {
      if (pos >= line.size()) throw LineError{"unterminated text: a \" is missing"};
      const char c = line[pos];
      const auto u = static_cast<unsigned char>(c);
      if (c == '"') {
        if (mark != 0)
          throw LineError{"a \\~ is not closed: the marked characters end at a second \\~"};
        ++pos;
        break;
      }
      if (c == '\\') {
        if (pos + 1 >= line.size()) throw LineError{"unterminated text: a \" is missing"};
        const char e = line[pos + 1];
        if (e == '\\' || e == '"') {
          arena.push_back(static_cast<uint8_t>(e | mark));
          pos += 2;
        } else if (e == 'x') {
          if (pos + 3 >= line.size() || !IsHexDigit(line[pos + 2]) || !IsHexDigit(line[pos + 3]))
            throw LineError{"bad escape in text: \\x takes two hex digits"};
          arena.push_back(static_cast<uint8_t>(
              (HexValue(line[pos + 2]) * 16 + HexValue(line[pos + 3])) | mark));
          pos += 4;
        } else if (e == '~') {
          mark ^= 0x80;
          pos += 2;
        } else {
          throw LineError{"bad escape " + Quote(line.substr(pos, 2)) +
                          " in text: use \\\\, \\\", \\xNN or \\~ (marks up to the next \\~)"};
        }
        continue;
      }
      if (u < 0x20 || u >= 0x7F)
        throw LineError{"byte " + Hex2(u) + "h in text: write it as \\x" + Hex2(u)};
      arena.push_back(static_cast<uint8_t>(u | mark));
      ++pos;
    }
    t.textSize = static_cast<uint32_t>(arena.size() - t.textAt);
    arena.push_back(0);  // a C string's end
    if (!EndsToken(line, pos))
      throw LineError{"unexpected " + Quote(line.substr(pos, 1)) + " after the closing \""};
    t.source = line.substr(start, pos - start);
  }

  // Splits a line into tokens; `#` outside a text starts a comment. `textBegin`/`textEnd` frame
  // what the line holds without its comment.
  void Tokenize(std::string_view line, size_t& textBegin, size_t& textEnd) {
    tokens.clear();
    size_t pos = 0;
    textBegin = textEnd = 0;
    for (;;) {
      while (pos < line.size() && IsSpace(line[pos])) ++pos;
      if (pos >= line.size() || line[pos] == '#') break;
      const size_t start = pos;
      if (tokens.empty()) textBegin = start;
      Token& t = tokens.Add();
      if (line[pos] == '"') {
        ReadText(line, pos, t);
      } else {
        const std::string_view rest = line.substr(pos);
        if ((rest[0] == 'b' || rest[0] == 'w') &&
            (rest.starts_with("bytes(") || rest.starts_with("words("))) {
          t.type = TokenType::List;
          t.isBytes = rest[0] == 'b';
          const size_t close = line.find(')', pos);
          const char* listName = t.isBytes ? "bytes" : "words";
          if (close == std::string_view::npos)
            throw LineError{"unterminated " + std::string(listName) + "(..): a ) is missing"};
          t.body = line.substr(pos + 6, close - pos - 6);
          pos = close + 1;
          if (!EndsToken(line, pos))
            throw LineError{"unexpected " + Quote(line.substr(pos, 1)) + " after " + listName +
                            "(..)"};
        } else {
          const char* c = line.data() + pos;
          const char* const end = line.data() + line.size();
          while (c != end && !kEndsToken[static_cast<unsigned char>(*c)]) ++c;
          pos = static_cast<size_t>(c - line.data());
          t.body = line.substr(start, pos - start);
        }
        t.source = line.substr(start, pos - start);
      }
      textEnd = pos;
    }
  }

  std::span<const uint8_t> TextBytes(const Token& t) const {
    return {arena.data() + t.textAt, t.textSize};
  }
  std::string_view TextView(const Token& t) const {
    return {reinterpret_cast<const char*>(arena.data()) + t.textAt, t.textSize};
  }

  // The words or bytes of a list, decoded into the arena.
  std::span<const uint8_t> ReadList(const Token& t, const Where& where) {
    const size_t at = arena.size();
    const std::string_view s = t.body;
    size_t pos = 0;
    for (;;) {
      while (pos < s.size() && IsSpace(s[pos])) ++pos;
      if (pos >= s.size()) break;
      const size_t start = pos;
      while (pos < s.size() && !IsSpace(s[pos])) ++pos;
      const std::string_view item = s.substr(start, pos - start);
      if (t.isBytes) {
        const std::optional<uint16_t> b = item.size() <= 2 ? ParseHex16(item) : std::nullopt;
        if (!b)
          throw LineError{"bad byte " + Quote(item) + " in bytes(..): write each as hex, 00 to FF" +
                          where.Text()};
        arena.push_back(static_cast<uint8_t>(*b));
      } else {
        Where inWords = where;
        inWords.inWords = true;
        const uint16_t v = ParseWord(item, inWords);
        arena.push_back(static_cast<uint8_t>(v));
        arena.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    return {arena.data() + at, arena.size() - at};
  }

  void ParseFarArg(const Token& t, ArgKind kind, const Where& where, Arg& a) {
    a.kind = kind;
    switch (t.type) {
      case TokenType::Text:
        if (kind == ArgKind::CountedString) {
          if (t.textSize > kMaxCountedLength)
            throw LineError{"a counted string holds at most 255 bytes, this one has " +
                            std::to_string(t.textSize) + where.Text()};
          arena[t.textAt - 1] = static_cast<uint8_t>(t.textSize);
          a.memory = {arena.data() + t.textAt - 1, t.textSize + 1u};
        } else if (kind == ArgKind::CString) {
          a.memory = {arena.data() + t.textAt, t.textSize + 1u};
        } else {
          throw LineError{"text given for " + std::string(KindName(kind)) + where.Text()};
        }
        a.form = ArgForm::Text;
        return;
      case TokenType::List:
        a.memory = ReadList(t, where);
        a.form = t.isBytes ? ArgForm::Bytes : ArgForm::Words;
        return;
      case TokenType::Bare:
        break;
    }
    const std::string_view s = t.body;
    if (s.starts_with("@")) {
      if (!IsOut(kind))
        throw LineError{"@name marks an out-argument, but this is " + std::string(KindName(kind)) +
                        where.Text()};
      if (!IsName(s.substr(1)))
        throw LineError{"bad out-argument name " + Quote(s) + ": use letters, digits and _" +
                        where.Text()};
      a.form = ArgForm::Out;
      a.name = s.substr(1);
      a.memory = {kZeros, OutSize(kind)};
      return;
    }
    const size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
      const std::optional<uint16_t> seg = ParseHex16(s.substr(0, colon));
      const std::optional<uint16_t> off = ParseHex16(s.substr(colon + 1));
      if (!seg || !off)
        throw LineError{"bad far pointer " + Quote(s) + ": write SEG:OFF in hex, as A000:0000" +
                        where.Text()};
      a.form = ArgForm::Raw;
      a.far = {*seg, *off};
      return;
    }
    throw LineError{
        Quote(s) + " is no far pointer: " + std::string(KindName(kind)) + " is given as " +
        (kind == ArgKind::CountedString || kind == ArgKind::CString ? "\"text\", " : "") +
        (IsOut(kind) ? "@name, " : "") + "bytes(..), words(..) or SEG:OFF" + where.Text()};
  }

  // A list the script gives must hold all the entry reads of it: the driver reads the host's
  // memory past a short list. A raw SEG:OFF points at memory the script does not fill, and
  // "text" always holds what it says; the other lists are checked here, where the call's own
  // words fix how much is read. (A turned bitmap is read only when the driver can turn it,
  // which the run decides: the warnings tell that case.)
  static void CheckListLengths(const Call& call, const host::EntryInfo& info) {
    for (size_t i = 0; i < call.args.size(); ++i) {
      const Arg& a = call.args[i];
      if (a.form != ArgForm::Bytes && a.form != ArgForm::Words) continue;
      const Where where{static_cast<int16_t>(call.slot), static_cast<int8_t>(i + 1), false};
      const size_t have = a.memory.size();
      const std::string held = a.form == ArgForm::Words
                                   ? std::to_string(have / 2) + (have == 2 ? " word" : " words")
                                   : std::to_string(have) + (have == 1 ? " byte" : " bytes");
      const std::string entry(info.name);
      switch (info.args[i]) {
        case ArgKind::Points: {
          // Pair 0, the base point, is always read; then pairs 1 to count - 1, up to a (0, 0)
          // pair, which ends the list.
          const int32_t count = static_cast<int16_t>(call.args[0].word);
          const auto word = [&a](size_t k) {
            return static_cast<uint16_t>(a.memory[k] | a.memory[k + 1] << 8);
          };
          bool whole = have >= 4;
          for (int32_t k = 1; whole && k < count; ++k) {
            const size_t at = static_cast<size_t>(k) * 4;
            if (at + 4 > have)
              whole = false;
            else if (word(at) == 0 && word(at + 2) == 0)
              break;
          }
          if (whole) break;
          const size_t reads = static_cast<size_t>(std::max<int32_t>(count, 1));
          const bool words = a.form == ArgForm::Words;
          throw LineError{
              entry + " reads " + std::to_string(reads) + (reads == 1 ? " point (" : " points (") +
              std::to_string(reads * (words ? 2 : 4)) + (words ? " words)" : " bytes)") +
              " from this list, which holds " + held +
              ": give every point, or end the list early with a 0 0 pair" + where.Text()};
        }
        case ArgKind::Bitmap: {
          // Turned (orientation 1 to 7), the stored bitmap is read only when the driver can
          // turn it; as stored (0), rows times rowBytes bytes.
          if ((call.args[7].word & 0xFF) != 0) break;
          const uint32_t reads = uint32_t{call.args[1].word} * call.args[2].word;
          if (have >= reads) break;
          throw LineError{entry + " reads " + std::to_string(call.args[1].word) + " rows of " +
                          std::to_string(call.args[2].word) +
                          (call.args[2].word == 1 ? " byte (" : " bytes (") +
                          std::to_string(reads) + " bytes) from this bitmap, which holds " + held +
                          where.Text()};
        }
        case ArgKind::CountedString: {
          const size_t reads = have == 0 ? 1 : 1 + size_t{a.memory[0]};
          if (have >= reads) break;
          throw LineError{
              have == 0
                  ? "a counted string starts with its length byte, and this list is empty" +
                        where.Text()
                  : "the length byte of this counted string says " + std::to_string(reads - 1) +
                        " characters, but the list holds " + std::to_string(have - 1) +
                        (have == 2 ? " byte" : " bytes") + " after it" + where.Text()};
        }
        case ArgKind::CString: {
          // Bytes up to a zero, at most maxLen + 1 of them (none for a negative maxLen, at most
          // 255).
          const int32_t maxLen = static_cast<int16_t>(call.args[0].word);
          const size_t limit = maxLen < 0 ? 0 : std::min<size_t>(size_t(maxLen) + 1, 255);
          const auto zero = std::find(a.memory.begin(), a.memory.end(), uint8_t{0});
          const size_t reads =
              std::min(limit, zero == a.memory.end() ? limit : size_t(zero - a.memory.begin()) + 1);
          if (have >= reads) break;
          throw LineError{entry + " reads up to " + std::to_string(reads) +
                          " bytes (maxLen + 1) of this C string, which holds " + held +
                          " and no zero byte to end it: end it with a 0, or write it as \"text\"" +
                          where.Text()};
        }
        default:
          break;
      }
    }
  }

  void ParseCall(Call& call) {
    const Token& head = tokens[0];
    if (head.type != TokenType::Bare)
      throw LineError{"a line starts with an entry name or a directive, not " + Quote(head.source)};
    const std::optional<int> slot = host::FindSlot(head.body);
    if (!slot) throw LineError{"unknown entry " + Quote(head.body) + EntryDidYouMean(head.body)};
    const host::EntryInfo& info = host::kEntryCatalog[*slot];
    const size_t given = tokens.size() - 1;
    if (given != info.argCount) throw LineError{ArgumentCountMessage(*slot, given)};
    call.slot = *slot;
    call.args.clear();
    uint32_t memoryBytes = 0;
    for (size_t i = 0; i < given; ++i) {
      const Token& t = tokens[i + 1];
      const ArgKind kind = info.args[i];
      const Where where{static_cast<int16_t>(*slot), static_cast<int8_t>(i + 1), false};
      Arg& a = call.args.emplace_back();
      if (host::IsFarPointer(kind)) {
        ParseFarArg(t, kind, where, a);
        memoryBytes += (static_cast<uint32_t>(a.memory.size()) + 1) & ~1u;
        if (a.form == ArgForm::Out) {
          for (size_t e = 0; e + 1 < call.args.size(); ++e)
            if (call.args[e].form == ArgForm::Out && call.args[e].name == a.name)
              throw LineError{"the out-argument name " + Quote(t.body) +
                              " is given twice in one call" + where.Text()};
        }
      } else {
        if (t.type != TokenType::Bare || t.body.starts_with("@") ||
            t.body.find(':') != std::string_view::npos)
          throw LineError{"expected a number, not " + Quote(t.source) + where.Text()};
        a.kind = kind;
        a.word = ParseWord(t.body, where);
      }
    }
    // A raw far pointer may not reach the driver's own memory.
    std::array<uint16_t, ArgList::kCapacity> words{};
    for (size_t i = 0; i < given; ++i) words[i] = call.args[i].word;
    for (size_t i = 0; i < given; ++i) {
      if (call.args[i].form != ArgForm::Raw) continue;
      const host::PointerReach reach =
          host::ReachOf(*slot, static_cast<int>(i), std::span(words.data(), given));
      const Where where{static_cast<int16_t>(*slot), static_cast<int8_t>(i + 1), false};
      const std::string why =
          host::DriverBlockRefusal(call.args[i].far, reach, info.args[i], where.Text());
      if (!why.empty()) throw LineError{why};
    }
    if (memoryBytes > kArgMemoryBytes)
      throw LineError{"the arguments need " + std::to_string(memoryBytes) +
                      " bytes of host memory, more than the " + std::to_string(kArgMemoryBytes) +
                      " there are"};
    CheckListLengths(call, info);
  }

  std::string_view ParsePath(const Token& t, std::string_view directive) {
    std::string_view path;
    if (t.type == TokenType::Text)
      path = TextView(t);
    else if (t.type == TokenType::Bare)
      path = t.body;
    else
      throw LineError{"bad file name " + Quote(t.source) + " for " + std::string(directive)};
    if (path.empty()) throw LineError{std::string(directive) + " needs a file name"};
    if (path.find('\0') != std::string_view::npos)
      throw LineError{"a file name holds no zero byte"};
    return path;
  }

  void ParseDirective(Action& action);
};

namespace {

void ExpectOperands(const TokenList& tokens, size_t n, std::string_view usage) {
  if (tokens.size() - 1 != n) throw LineError{"usage: " + std::string(usage)};
}

// The directives, by name. A new directive adds a row here and an alternative to `Action`.
struct DirectiveParser {
  std::string_view name;
  void (*parse)(LineReader::Impl& r, Action& action);
};

constexpr DirectiveParser kDirectives[] = {
    {".handshake",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       ExpectOperands(t, 1, ".handshake MAGIC");
       if (t[1].type != TokenType::Bare) throw LineError{"usage: .handshake MAGIC"};
       action = HandshakeDirective{ParseWord(t[1].body, Where{})};
     }},
    {".png",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       PngDirective png;
       if (t.size() == 3 && t[2].type == TokenType::Bare && t[2].body == "offscreen")
         png.rows = PictureRows::Offscreen;
       else
         ExpectOperands(t, 1, ".png FILE [offscreen]");
       png.path = r.ParsePath(t[1], ".png");
       if (!HasPngExtension(png.path) && !IsSpecialOutput(std::string(png.path)))
         throw LineError{"a PNG's file name ends in .png (or names a device, a FIFO or -), not " +
                         Quote(png.path)};
       action = png;
     }},
    {".dump",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       ExpectOperands(t, 2, ".dump planes|offscreen|capture|trace FILE");
       for (const DumpKind k :
            {DumpKind::Planes, DumpKind::Offscreen, DumpKind::Capture, DumpKind::Trace}) {
         if (t[1].type == TokenType::Bare && t[1].body == DumpKindName(k)) {
           action = DumpDirective{k, r.ParsePath(t[2], ".dump")};
           return;
         }
       }
       throw LineError{"unknown dump " + Quote(t[1].source) +
                       ": use planes, offscreen, capture or trace"};
     }},
    {".machine",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       if (t.size() < 2) throw LineError{"usage: .machine KEY=VALUE ..."};
       if (t.size() > TokenList::kKept)
         throw LineError{"usage: .machine KEY=VALUE ..., at most " +
                         std::to_string(TokenList::kKept - 1) + " of them"};
       MachineDirective m;
       for (size_t i = 1; i < t.size(); ++i) {
         const size_t eq = t[i].body.find('=');
         if (t[i].type != TokenType::Bare || eq == std::string_view::npos)
           throw LineError{"usage: .machine KEY=VALUE ..., not " + Quote(t[i].source)};
         const std::string why =
             SetMachineKey(m.settings, t[i].body.substr(0, eq), t[i].body.substr(eq + 1));
         if (!why.empty()) throw LineError{why};
       }
       // The machine is built before anything runs on it.
       if (r.machineClosed)
         throw LineError{
             ".machine comes before the first call and .handshake: the PC is built with it"};
       action = m;
     }},
    {".pause",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       if (t.size() > 2 || (t.size() == 2 && t[1].type == TokenType::List))
         throw LineError{"usage: .pause [NOTE], the note one word or \"text\""};
       PauseDirective p;
       if (t.size() == 2) p.note = t[1].type == TokenType::Text ? r.TextView(t[1]) : t[1].body;
       action = p;
     }},
};

}  // namespace

void LineReader::Impl::ParseDirective(Action& action) {
  for (const DirectiveParser& d : kDirectives) {
    if (tokens[0].body == d.name) {
      d.parse(*this, action);
      return;
    }
  }
  std::string known;
  std::vector<std::string_view> names;
  for (const DirectiveParser& d : kDirectives) {
    known += (known.empty() ? "" : ", ") + std::string(d.name);
    names.push_back(d.name);
  }
  const std::string near = DidYouMean(tokens[0].body, names);
  throw LineError{"unknown directive " + Quote(tokens[0].body) +
                  (near.empty() ? " (there are " + known + ")" : near)};
}

std::vector<std::string_view> DirectiveNames() {
  std::vector<std::string_view> names;
  for (const DirectiveParser& d : kDirectives) names.push_back(d.name);
  return names;
}

LineReader::LineReader() : impl_(std::make_unique<Impl>()) {}
LineReader::~LineReader() = default;

LineReader::Result LineReader::Read(std::string_view line, int lineNo, Step& step,
                                    std::string& reason) {
  Impl& r = *impl_;
  // Everything a line decodes takes fewer bytes than the line: with this much room the arena
  // never moves while the line is read, and the views into it stay good.
  r.arena.clear();
  r.arena.reserve(line.size() + 16);
  const uint8_t* const base = r.arena.data();
  try {
    size_t begin = 0, stop = 0;
    r.Tokenize(line, begin, stop);
    if (r.tokens.empty()) return Result::kEmpty;
    step.line = lineNo;
    step.text = line.substr(begin, stop - begin);
    const Token& head = r.tokens[0];
    if (head.type == TokenType::Bare && head.body.starts_with(".")) {
      r.ParseDirective(step.action);
      if (std::holds_alternative<HandshakeDirective>(step.action)) r.machineClosed = true;
    } else {
      // Keeps the call's storage when the last step was a call too.
      Call* call = std::get_if<Call>(&step.action);
      if (call == nullptr) call = &step.action.emplace<Call>();
      r.ParseCall(*call);
      r.machineClosed = true;
    }
  } catch (const LineError& e) {
    reason = e.reason;
    return Result::kBad;
  }
  if (r.arena.data() != base) throw std::logic_error("script reader: the line buffer moved");
  return Result::kStep;
}

// --- The text of a script ---

ScriptText::~ScriptText() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (spoolFd_ >= 0 && spoolFd_ != fd_) ::close(spoolFd_);
}

std::unique_ptr<ScriptText> ScriptText::FromMemory(std::string_view text, std::string name) {
  std::unique_ptr<ScriptText> t(new ScriptText());
  t->name_ = std::move(name);
  t->memoryCopy_ = std::string(text);
  t->memory_ = t->memoryCopy_;
  return t;
}

std::unique_ptr<ScriptText> ScriptText::Open(const std::string& path, ScriptError& error) {
  std::unique_ptr<ScriptText> t(new ScriptText());
  const bool standardInput = path == "-";
  t->name_ = standardInput ? "<stdin>" : path;
  error = {t->name_, 0, ""};
  if (path.empty()) {
    error.reason = "cannot read: a script needs a name";
    return nullptr;
  }
  if (standardInput) {
    t->fd_ = STDIN_FILENO;
  } else {
    t->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (t->fd_ < 0) {
      error.reason = std::string("cannot read: ") + std::strerror(errno);
      return nullptr;
    }
    t->ownsFd_ = true;
  }
  struct stat st {};
  if (::fstat(t->fd_, &st) != 0) {
    error.reason = std::string("cannot read: ") + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    error.reason = "cannot read: it is a directory";
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(t->fd_, 0, SEEK_CUR);
    t->startOffset_ = at < 0 ? 0 : at;
    t->checkFile_ = true;
    t->device_ = st.st_dev;
    t->inode_ = st.st_ino;
    t->size_ = st.st_size;
    t->mtimeNs_ = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    t->ctimeNs_ = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  } else {
    // A pipe, a FIFO or a device reads only once: keep what is read for the second pass.
    std::string reason;
    t->spoolFd_ = OpenAnonymousTemp(reason);
    if (t->spoolFd_ < 0) {
      error.reason = "cannot keep a copy of the script: " + reason;
      return nullptr;
    }
  }
  error.reason.clear();
  return t;
}

bool ScriptText::SameFile(ScriptError& error) const {
  if (!checkFile_) return true;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ &&
      st.st_size == size_ && st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == mtimeNs_ &&
      st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec == ctimeNs_)
    return true;
  error = {name_, 0, "the script changed while it was read; nothing was written"};
  return false;
}

bool ScriptText::Fill(ScriptError& error) {
  // Not cleared: read() fills it, and a cleared 1.3 MB buffer would touch every page of it
  // (about 320 page faults) for a script of a few kilobytes.
  if (!buffer_) buffer_.reset(new char[kBufferBytes]);
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, kBufferBytes - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = {name_, 0, std::string("cannot read: ") + std::strerror(errno)};
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return SameFile(error);
    }
    if (firstPass_ && spoolFd_ >= 0) {
      std::string reason;
      if (!WriteAll(
              spoolFd_,
              {reinterpret_cast<const uint8_t*>(buffer_.get() + end_), static_cast<size_t>(n)},
              reason)) {
        error = {name_, 0, "cannot keep a copy of the script: " + reason};
        return false;
      }
    }
    end_ += static_cast<size_t>(n);
    bytesRead_ += static_cast<uint64_t>(n);
    if (bytesRead_ > kMaxScriptBytes) {
      error = {name_, lineNo_ + 1,
               "the script is larger than " + std::to_string(kMaxScriptBytes) +
                   " bytes, the most a script may hold"};
      return false;
    }
    return true;
  }
}

bool ScriptText::NextLine(std::string_view& line, int& lineNo, ScriptError& error) {
  started_ = true;
  std::string_view rest;
  size_t lineEnd = 0;  // where the line's text ends, before '\n'
  size_t next = 0;     // where the next line begins
  if (fd_ < 0) {
    // Text in memory.
    rest = memory_.substr(begin_);
    if (rest.empty()) return false;
    const size_t nl = rest.find('\n');
    lineEnd = nl == std::string_view::npos ? rest.size() : nl;
    next = nl == std::string_view::npos ? rest.size() : nl + 1;
    line = rest.substr(0, lineEnd);
    begin_ += next;
  } else {
    for (;;) {
      const char* from = buffer_.get() + begin_;
      const size_t have = end_ - begin_;
      const void* nl = have ? std::memchr(from, '\n', have) : nullptr;
      if (nl != nullptr) {
        lineEnd = static_cast<size_t>(static_cast<const char*>(nl) - from);
        next = lineEnd + 1;
        break;
      }
      if (have > kMaxLineBytes + 1) {
        error = {name_, lineNo_ + 1,
                 "the line is longer than " + std::to_string(kMaxLineBytes) +
                     " bytes, the most a line may hold"};
        return false;
      }
      if (eof_) {
        if (have == 0) return false;
        lineEnd = next = have;
        break;
      }
      if (!Fill(error)) return false;
    }
    line = std::string_view(buffer_.get() + begin_, lineEnd);
    begin_ += next;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLineBytes) {
    error = {name_, lineNo_ + 1,
             "the line is longer than " + std::to_string(kMaxLineBytes) +
                 " bytes, the most a line may hold"};
    return false;
  }
  // An editor's UTF-8 byte order mark is not part of the first line.
  if (!bomChecked_) {
    bomChecked_ = true;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  lineNo = ++lineNo_;
  return true;
}

bool ScriptText::Rewind(ScriptError& error) {
  if (!started_) return true;
  started_ = false;
  lineNo_ = 0;
  bomChecked_ = false;
  if (fd_ < 0) {
    begin_ = 0;
    return true;
  }
  if (firstPass_ && spoolFd_ >= 0) {
    // The copy must hold all of standard input before it stands in for it.
    while (!eof_) {
      begin_ = end_;
      if (!Fill(error)) return false;
    }
    if (ownsFd_) ::close(fd_);
    fd_ = spoolFd_;
    ownsFd_ = true;
  } else if (!SameFile(error)) {
    return false;
  }
  firstPass_ = false;
  if (::lseek(fd_, spoolFd_ >= 0 ? 0 : startOffset_, SEEK_SET) < 0) {
    error = {name_, 0, std::string("cannot read it again: ") + std::strerror(errno)};
    return false;
  }
  begin_ = end_ = 0;
  eof_ = false;
  bytesRead_ = 0;
  return true;
}

// --- Whole scripts ---

ScriptSummary Check(ScriptText& text, const std::function<void(const ScriptError&)>& onError) {
  ScriptSummary s;
  s.file = text.Name();
  ScriptError error;
  if (!text.Rewind(error)) {
    ++s.errors;
    onError(error);
    return s;
  }
  LineReader reader;
  Step step;
  std::string reason;
  std::string_view line;
  int lineNo = 0;
  for (;;) {
    if (!text.NextLine(line, lineNo, error)) {
      if (!error.reason.empty()) {
        ++s.errors;
        onError(error);
      }
      return s;
    }
    switch (reader.Read(line, lineNo, step, reason)) {
      case LineReader::Result::kEmpty:
        break;
      case LineReader::Result::kBad:
        ++s.errors;
        onError({text.Name(), lineNo, reason});
        break;
      case LineReader::Result::kStep:
        ++s.steps;
        if (std::holds_alternative<Call>(step.action)) ++s.calls;
        if (const auto* d = std::get_if<DumpDirective>(&step.action)) {
          s.usesTrace = s.usesTrace || d->kind == DumpKind::Trace;
          if (s.stdoutLine == 0 && IsStandardOutput(std::string(d->path))) s.stdoutLine = lineNo;
        }
        if (const auto* p = std::get_if<PngDirective>(&step.action))
          if (s.stdoutLine == 0 && IsStandardOutput(std::string(p->path))) s.stdoutLine = lineNo;
        if (const auto* m = std::get_if<MachineDirective>(&step.action))
          s.machine = Overlay(s.machine, m->settings);
        break;
    }
  }
}

std::unique_ptr<ScriptText> OpenChecked(const std::string& path, ScriptSummary& summary,
                                        const std::function<void(const ScriptError&)>& onError) {
  ScriptError openError;
  std::unique_ptr<ScriptText> text = ScriptText::Open(path, openError);
  if (!text) {
    summary = {};
    summary.file = openError.file;
    summary.errors = 1;
    onError(openError);
    return nullptr;
  }
  summary = Check(*text, onError);
  if (!summary.ok()) return nullptr;
  return text;
}

StepReader::StepReader(ScriptText& text, bool skipBadLines)
    : text_(text), skipBadLines_(skipBadLines) {
  if (!text_.Rewind(error_) && error_.reason.empty()) error_.reason = "cannot read it again";
}

const Step* StepReader::Peek() {
  if (!peeked_) {
    peekedStep_ = Next();
    peeked_ = true;
  }
  return peekedStep_;
}

const Step* StepReader::Next() {
  if (peeked_) {
    peeked_ = false;
    return peekedStep_;
  }
  if (Error() != nullptr) return nullptr;
  std::string reason;
  std::string_view line;
  int lineNo = 0;
  for (;;) {
    ScriptError error;
    if (!text_.NextLine(line, lineNo, error)) {
      if (!error.reason.empty()) error_ = std::move(error);
      return nullptr;
    }
    switch (reader_.Read(line, lineNo, step_, reason)) {
      case LineReader::Result::kEmpty:
        continue;
      case LineReader::Result::kBad:
        if (skipBadLines_) continue;
        error_ = {text_.Name(), lineNo,
                  "the script changed since it was checked: " + reason + "; nothing was written"};
        return nullptr;
      case LineReader::Result::kStep:
        return &step_;
    }
  }
}

ReadResult ParseScript(std::string_view text, const std::string& file) {
  ReadResult r;
  const std::unique_ptr<ScriptText> t = ScriptText::FromMemory(text, file);
  r.script = Check(*t, [&](const ScriptError& e) { r.errors.push_back(e); });
  return r;
}

ReadResult ReadScriptFile(const std::string& path) {
  ReadResult r;
  OpenChecked(path, r.script, [&](const ScriptError& e) { r.errors.push_back(e); });
  return r;
}

}  // namespace wd::tools
