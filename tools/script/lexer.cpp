/*
 * Cuts one script line into tokens in a single pass from left to right and throws LineError at the
 * first fault. Tokenize skips spaces and tabs, stops at a # or the line's end, and tells from a
 * token's first characters whether it is a text, a list or a bare word. ReadText takes over at a
 * quote, moves the shared position past the text and appends the decoded bytes to the arena. The
 * other tokens stay views of the line. The caller clears the arena between lines, since Tokenize
 * empties just the token list.
 */
#include "tools/script/lexer.h"

namespace wd::tools::script_syntax {

void Lexer::ReadText(std::string_view line, size_t& pos, Token& t) {
  const size_t start = pos++;
  t.type = TokenType::Text;
  arena.push_back(0);  // room for a counted string's length
  // An offset rather than a pointer, because later pushes may move the arena.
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
        // The mark goes on after decoding: \x41 gives 41h, or C1h between two \~.
        arena.push_back(
            static_cast<uint8_t>((HexValue(line[pos + 2]) * 16 + HexValue(line[pos + 3])) | mark));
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

void Lexer::Tokenize(std::string_view line, size_t& textBegin, size_t& textEnd) {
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
        // The first ) ends the list, so a # between the parentheses starts no comment.
        const size_t close = line.find(')', pos);
        const char* listName = t.isBytes ? "bytes" : "words";
        if (close == std::string_view::npos)
          throw LineError{"unterminated " + std::string(listName) + "(..): a ) is missing"};
        // Both bytes( and words( are six characters long.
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
    // Set after a token and not after spaces, so the frame leaves out trailing blanks and the
    // comment: `  Text "A" 1  # x` is framed as 2 to 12.
    textEnd = pos;
  }
}

}  // namespace wd::tools::script_syntax
