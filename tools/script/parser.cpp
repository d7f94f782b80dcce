// The call-script parser: checks a line's tokens (lexer.h) against the entry catalog and turns
// them into words and host-memory images, and reads the directives. A message is built only when
// the line is wrong.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "host/driver_block.h"
#include "tools/help/entry_help.h"
#include "tools/help/near_names.h"
#include "tools/output/file_output.h"
#include "tools/script/lexer.h"
#include "tools/script/number_syntax.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

using host::ArgKind;
using namespace script_syntax;

// Host memory one call's arguments may use: the harness's scratch area, each block rounded up
// to a word.
constexpr uint32_t kArgMemoryBytes = host::Harness::kScratchEnd - host::Harness::kScratchStart;
// The length is stored in one byte, ahead of the characters.
constexpr size_t kMaxCountedLength = 255;
// The range joins the signed and the unsigned reading of a word, so -1 and 65535 are both accepted
// and both become FFFFh.
constexpr int32_t kWordMin = -32768;
constexpr int32_t kWordMax = 65535;
constexpr size_t kMessageTokenChars = 60;

// Zeroed memory for out-arguments: the largest is a CaptureInfo's six bytes.
constexpr uint8_t kZeros[8] = {};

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

// The range check has to come before the cast, which would otherwise wrap a large number into a
// valid-looking word: 65537 would turn into 1. A negative number wraps on purpose, -2 becoming
// FFFEh.
uint16_t ParseWord(std::string_view s, const Where& where) {
  const std::optional<int64_t> v = ParseNumber(s);
  if (!v)
    throw LineError{"bad number " + Quote(s) + where.Text() + ": " + std::string(kNumberForms)};
  if (*v < kWordMin || *v > kWordMax)
    throw LineError{"number " + Quote(s) + " is out of range -32768..65535" + where.Text()};
  return static_cast<uint16_t>(*v);
}

// Plain hex digits without sign, prefix or trailing h. The limit of four digits is what keeps the
// value from overflowing a word. The caller gets nothing on failure and words the message itself.
std::optional<uint16_t> ParseHex16(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint16_t v = 0;
  for (const char c : s) {
    if (!IsHexDigit(c)) return std::nullopt;
    v = static_cast<uint16_t>(v * 16 + HexValue(c));
  }
  return v;
}

// The names carry their article because they are set into the middle of error messages.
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

// Zero also means that the kind is no out-argument, which IsOut relies on. A new out kind needs
// its size here, and kZeros must be at least that long, since ParseFarArg takes the zeroed image
// from it.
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

// The cast to unsigned char matters: std::isalnum is undefined for a negative char, which a byte
// of 80h or above can be.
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
  // The cut counts bytes of the input, not characters of the result: 60 bytes of 01h become 240
  // characters, and the dots follow if there were more.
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
  // Keeps each CR LF pair as a line end and escapes what lies between. A CR or LF standing alone
  // is escaped like other control bytes: A, CR LF, B, LF gives A, CR LF, B\x0A.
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
  // The file name is escaped here, but the reason is added as it stands, so whoever builds a
  // reason must quote the script's own bytes in it.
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

struct LineReader::Impl : script_syntax::Lexer {
  // A call or a handshake has been read: the PC is built by then, so no `.machine` may follow.
  bool machineClosed = false;

  // The words or bytes of a list, decoded into the arena.
  std::span<const uint8_t> ReadList(const Token& t, const Where& where) {
    // The list is appended behind whatever the line's text tokens have already put in the arena,
    // so its start must be noted first. An empty list gives an empty span; CheckListLengths
    // decides whether the entry can take it.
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
        // ParseHex16 would accept four digits, so longer items are turned away first and the cast
        // to a byte loses nothing. 5 and 0A are bytes, 0x0A and 100 are not.
        const std::optional<uint16_t> b = item.size() <= 2 ? ParseHex16(item) : std::nullopt;
        if (!b)
          throw LineError{"bad byte " + Quote(item) + " in bytes(..): write each as hex, 00 to FF" +
                          where.Text()};
        arena.push_back(static_cast<uint8_t>(*b));
      } else {
        Where inWords = where;
        inWords.inWords = true;
        const uint16_t v = ParseWord(item, inWords);
        // Low byte first: words(0x1234 -1) becomes 34 12 FF FF.
        arena.push_back(static_cast<uint8_t>(v));
        arena.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    return {arena.data() + at, arena.size() - at};
  }

  // The token's type settles most of the form: a text fits the two string kinds, a list is taken
  // for every far kind, and a bare word must be @name or SEG:OFF. What a list holds is not judged
  // here, because that can depend on arguments not yet read.
  void ParseFarArg(const Token& t, ArgKind kind, const Where& where, Arg& a) {
    a.kind = kind;
    switch (t.type) {
      case TokenType::Text:
        if (kind == ArgKind::CountedString) {
          if (t.textSize > kMaxCountedLength)
            throw LineError{"a counted string holds at most 255 bytes, this one has " +
                            std::to_string(t.textSize) + where.Text()};
          // Fills the byte ReadText left free in front of the text, so the counted string needs no
          // copy to make room: "R1" is placed as 02 52 31. The length check above must come first,
          // or the cast would cut the length.
          arena[t.textAt - 1] = static_cast<uint8_t>(t.textSize);
          a.memory = {arena.data() + t.textAt - 1, t.textSize + 1u};
        } else if (kind == ArgKind::CString) {
          // The extra byte is the zero ReadText put after the text: "R1" is placed as 52 31 00.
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
    // Tested before the colon, so that @a:b is reported as a bad name and not as a bad far
    // pointer.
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
    // Splits at the first colon. A second one ends up in the offset part, where ParseHex16 refuses
    // it.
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
      // Arguments count from 1 in messages and from 0 in the code.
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
          // Puts a little-endian word together from its two bytes, so that bytes(..) and words(..)
          // are checked alike.
          const auto word = [&a](size_t k) {
            return static_cast<uint16_t>(a.memory[k] | a.memory[k + 1] << 8);
          };
          // The count is argument 0, taken as signed; zero or less still needs the base point's
          // four bytes. With a count of 3, words(10 10 0 0) passes, as pair 1 ends the list.
          // words(10 10 20 20) fails: pair 2 would need bytes 8 to 11 and the list has eight, so
          // the message says 3 points (6 words) against 4 words.
          bool whole = have >= 4;
          for (int32_t k = 1; whole && k < count; ++k) {
            const size_t at = static_cast<size_t>(k) * 4;
            if (at + 4 > have)
              whole = false;
            else if (word(at) == 0 && word(at + 2) == 0)
              break;
          }
          if (whole) break;
          // At least one point, to agree with the base point that is read whatever the count.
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
          // Multiplied in 32 bits, where even 65535 times 65535 fits. In 16 bits, 256 rows of 256
          // bytes would come to 0 and any list would pass.
          const uint32_t reads = uint32_t{call.args[1].word} * call.args[2].word;
          if (have >= reads) break;
          throw LineError{entry + " reads " + std::to_string(call.args[1].word) + " rows of " +
                          std::to_string(call.args[2].word) +
                          (call.args[2].word == 1 ? " byte (" : " bytes (") +
                          std::to_string(reads) + " bytes) from this bitmap, which holds " + held +
                          where.Text()};
        }
        case ArgKind::CountedString: {
          // An empty list lacks even the length byte, so it needs one byte and fails. bytes(03 41
          // 42) needs four bytes and has three: the message says 3 characters against 2 bytes.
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
          // A maxLen of 10 gives a limit of 11 bytes, -1 gives 0, and 300 is held at 255.
          const size_t limit = maxLen < 0 ? 0 : std::min<size_t>(size_t(maxLen) + 1, 255);
          const auto zero = std::find(a.memory.begin(), a.memory.end(), uint8_t{0});
          // A zero in the list ends the reading within the list, so the check can fail just when
          // there is none, as the message says. With a limit of 11, bytes(41 42 00) needs 3 bytes
          // and passes, while bytes(41 42) needs 11 and fails. With a maxLen of 1 the limit is 2,
          // and bytes(41 42) passes without a zero.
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
    // The count must be right before any argument is touched: tokens past the kept ones are
    // counted but cannot be indexed.
    if (given != info.argCount) throw LineError{ArgumentCountMessage(*slot, given)};
    call.slot = *slot;
    // The Call may be the one of an earlier line, so its old arguments have to go first.
    call.args.clear();
    uint32_t memoryBytes = 0;
    for (size_t i = 0; i < given; ++i) {
      const Token& t = tokens[i + 1];
      const ArgKind kind = info.args[i];
      const Where where{static_cast<int16_t>(*slot), static_cast<int8_t>(i + 1), false};
      Arg& a = call.args.emplace_back();
      if (host::IsFarPointer(kind)) {
        ParseFarArg(t, kind, where, a);
        // Rounds up to an even size, as the blocks are placed: 3 bytes count as 4, and 4 stay 4.
        memoryBytes += (static_cast<uint32_t>(a.memory.size()) + 1) & ~1u;
        if (a.form == ArgForm::Out) {
          // Compares with the arguments before this one; the bound leaves out the one just added,
          // which would match itself.
          for (size_t e = 0; e + 1 < call.args.size(); ++e)
            if (call.args[e].form == ArgForm::Out && call.args[e].name == a.name)
              throw LineError{"the out-argument name " + Quote(t.body) +
                              " is given twice in one call" + where.Text()};
        }
      } else {
        // Catches the forms meant for far pointers, so that they get this message and not the one
        // about a bad number.
        if (t.type != TokenType::Bare || t.body.starts_with("@") ||
            t.body.find(':') != std::string_view::npos)
          throw LineError{"expected a number, not " + Quote(t.source) + where.Text()};
        a.kind = kind;
        a.word = ParseWord(t.body, where);
      }
    }
    // A raw far pointer may not reach the driver's own memory.
    std::array<uint16_t, ArgList::kCapacity> words{};
    // How far a pointer reaches can depend on the call's words, including later ones, so this pass
    // waits until the whole line has been read.
    for (size_t i = 0; i < given; ++i) words[i] = call.args[i].word;
    for (size_t i = 0; i < given; ++i) {
      if (call.args[i].form != ArgForm::Raw) continue;
      const host::PointerReach reach =
          host::ReachOf(*slot, static_cast<int>(i), std::span(words.data(), given));
      const Where where{static_cast<int16_t>(*slot), static_cast<int8_t>(i + 1), false};
      const std::string why =
          host::DriverBlockRefusal(call.args[i].far, reach, info.args[i], where.Text());
      // An empty answer means that there is no objection.
      if (!why.empty()) throw LineError{why};
    }
    if (memoryBytes > kArgMemoryBytes)
      throw LineError{"the arguments need " + std::to_string(memoryBytes) +
                      " bytes of host memory, more than the " + std::to_string(kArgMemoryBytes) +
                      " there are"};
    // Comes last because it looks up counts and sizes in other arguments of the call by position,
    // so all of them must be parsed and their number verified.
    CheckListLengths(call, info);
  }

  // Quotes let a file name hold spaces or a #. The result is a view of the line or of the arena,
  // so it must be stored before the next line is read.
  std::string_view ParsePath(const Token& t, std::string_view directive) {
    std::string_view path;
    if (t.type == TokenType::Text)
      path = TextView(t);
    else if (t.type == TokenType::Bare)
      path = t.body;
    else
      throw LineError{"bad file name " + Quote(t.source) + " for " + std::string(directive)};
    if (path.empty()) throw LineError{std::string(directive) + " needs a file name"};
    // A text can contain \x00, and a file name handed to the system as a C string would end there,
    // naming another file.
    if (path.find('\0') != std::string_view::npos)
      throw LineError{"a file name holds no zero byte"};
    return path;
  }

  void ParseDirective(Action& action);
};

namespace {

void ExpectOperands(const TokenList& tokens, size_t n, std::string_view usage) {
  // The directive's own name is a token too and is not counted. Read has already returned for a
  // line without tokens, so the subtraction cannot wrap.
  if (tokens.size() - 1 != n) throw LineError{"usage: " + std::string(usage)};
}

// The directives, by name. A new directive adds a row here and an alternative to `Action`.
struct DirectiveParser {
  std::string_view name;
  // A plain function pointer, so the parsers in the table must be lambdas that capture nothing;
  // the reader's state comes in through `r`.
  void (*parse)(LineReader::Impl& r, Action& action);
};

constexpr DirectiveParser kDirectives[] = {
    {".handshake",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       ExpectOperands(t, 1, ".handshake MAGIC");
       if (t[1].type != TokenType::Bare) throw LineError{"usage: .handshake MAGIC"};
       // A default Where has slot -1, which makes ParseWord's messages name .handshake instead of
       // an argument.
       action = HandshakeDirective{ParseWord(t[1].body, Where{})};
     }},
    {".png",
     [](LineReader::Impl& r, Action& action) {
       const TokenList& t = r.tokens;
       PngDirective png;
       // A third token other than a bare offscreen falls through to ExpectOperands, which then
       // finds two operands instead of one and gives the usage.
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
         // Compares with the names DumpKindName gives, so reading and printing share one spelling.
         // A quoted kind is not accepted.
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
       // Tokens past the kept ones cannot be indexed, so the loop below depends on this limit: ten
       // tokens, which are the directive and nine settings.
       if (t.size() > TokenList::kKept)
         throw LineError{"usage: .machine KEY=VALUE ..., at most " +
                         std::to_string(TokenList::kKept - 1) + " of them"};
       // Collected aside and stored at the end, so that a line with a bad setting leaves `action`
       // as it was.
       MachineDirective m;
       for (size_t i = 1; i < t.size(); ++i) {
         // The first = divides key and value, so a value may contain more of them: A=B=C is key A
         // with value B=C.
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
       // The body of a text token is empty, so its note has to come from the arena. Without a
       // second token the note stays empty.
       if (t.size() == 2) p.note = t[1].type == TokenType::Text ? r.TextView(t[1]) : t[1].body;
       action = p;
     }},
};

}  // namespace

// Expects a bare first token, which Read has checked. Names match exactly, with their dot and in
// the case the table uses.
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
  // With no similar name to suggest, the message lists all directives instead. Both come from
  // kDirectives, so a new row appears in them by itself.
  const std::string near = DidYouMean(tokens[0].body, names);
  throw LineError{"unknown directive " + Quote(tokens[0].body) +
                  (near.empty() ? " (there are " + known + ")" : near)};
}

// The views point at string literals in the table and stay valid for the whole run.
std::vector<std::string_view> DirectiveNames() {
  std::vector<std::string_view> names;
  for (const DirectiveParser& d : kDirectives) names.push_back(d.name);
  return names;
}

LineReader::LineReader() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because std::unique_ptr needs that to delete it.
LineReader::~LineReader() = default;

// Lines of one script must go through the same reader in order, since machineClosed carries over
// from line to line. On kEmpty `step` is untouched; on kBad it may be partly overwritten and must
// not be used.
LineReader::Result LineReader::Read(std::string_view line, int lineNo, Step& step,
                                    std::string& reason) {
  Impl& r = *impl_;
  // Everything a line decodes takes fewer bytes than the line: with this much room the arena
  // never moves while the line is read, and the views into it stay good.
  r.arena.clear();
  // A text adds two bytes around its characters but also has two quotes in the line. The densest
  // list, one-digit words, makes two bytes of a digit and its space: words(1 2 3) is 12 characters
  // and 6 bytes.
  r.arena.reserve(line.size() + 16);
  const uint8_t* const base = r.arena.data();
  try {
    size_t begin = 0, stop = 0;
    r.Tokenize(line, begin, stop);
    if (r.tokens.empty()) return Result::kEmpty;
    step.line = lineNo;
    step.text = line.substr(begin, stop - begin);
    const Token& head = r.tokens[0];
    // A quoted first token is not bare, so even ".png" in quotes goes to ParseCall, which refuses
    // it.
    if (head.type == TokenType::Bare && head.body.starts_with(".")) {
      r.ParseDirective(step.action);
      // Reached when the directive was read without a fault; a bad .handshake leaves .machine
      // allowed. The same holds for calls below.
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
  // A std::logic_error and outside the try, so that a broken size assumption is not reported as a
  // mistake in the script. It would mean that views taken during the line no longer point at the
  // arena.
  if (r.arena.data() != base) throw std::logic_error("script reader: the line buffer moved");
  return Result::kStep;
}

}  // namespace wd::tools
