// The call-script lexer: splits a line into tokens that are views of the line. The bytes of a
// "text" token are decoded into an arena kept from line to line, so that reading a line allocates
// nothing once the arena has grown. Used by the parser (parser.cpp) alone.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/script/script.h"

namespace wd::tools::script_syntax {

// A line fails with the first reason found; the reader then goes on with the next line.
struct LineError {
  std::string reason;
};

inline std::string Quote(std::string_view s) { return QuoteForMessage(s); }

inline bool IsSpace(char c) { return c == ' ' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// The bytes that end a bare token: a space, a tab or the start of a comment.
inline constexpr std::array<bool, 256> kEndsToken = [] {
  std::array<bool, 256> t{};
  t[' '] = t['\t'] = t['#'] = true;
  return t;
}();
inline bool EndsToken(std::string_view line, size_t pos) {
  return pos >= line.size() || kEndsToken[static_cast<unsigned char>(line[pos])];
}

inline std::string Hex2(unsigned v) {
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

// The lexer's state: the tokens of the last line and the bytes they decode to.
struct Lexer {
  TokenList tokens;
  std::vector<uint8_t> arena;

  // Reads the "text" token that starts at line[pos] (the opening quote) and decodes it into
  // the arena.
  void ReadText(std::string_view line, size_t& pos, Token& t);
  // Splits a line into tokens; `#` outside a text starts a comment. `textBegin`/`textEnd` frame
  // what the line holds without its comment.
  void Tokenize(std::string_view line, size_t& textBegin, size_t& textEnd);

  std::span<const uint8_t> TextBytes(const Token& t) const {
    return {arena.data() + t.textAt, t.textSize};
  }
  std::string_view TextView(const Token& t) const {
    return {reinterpret_cast<const char*>(arena.data()) + t.textAt, t.textSize};
  }
};

}  // namespace wd::tools::script_syntax
