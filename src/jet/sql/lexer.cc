#include "jet/sql/lexer.h"

namespace tolvane::jet {
namespace {

// The classes of the "C" locale (the program never sets another), without a call per byte.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Letters, digits, '_' and every byte of a UTF-8 sequence.
bool IsNameChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// Each step below makes token `t` from the text at `i` and returns where the next begins.
// Always inlined: Lex runs for every statement, and its loop stays as it was in one piece.

[[gnu::always_inline]] inline size_t LexName(std::string_view s, size_t i, Token& t) {
  size_t j = i;
  while (j < s.size() && IsNameChar(s[j])) ++j;
  t.kind = Tok::kName;
  t.text.assign(s.data() + i, j - i);
  return j;
}

[[gnu::always_inline]] inline size_t LexBracketName(std::string_view s, size_t i, Token& t) {
  const size_t close = s.find(']', i + 1);
  if (close == std::string_view::npos) {
    t.kind = Tok::kBadBracket;
    return s.size();
  }
  t.kind = Tok::kBracketName;
  t.text.assign(s.data() + i + 1, close - i - 1);
  return close + 1;
}

// A doubled quote stands for itself.
[[gnu::always_inline]] inline size_t QuotedAt(std::string_view s, size_t i, std::string& text, bool& closed) {
  const char c = s[i];
  size_t j = i + 1;
  closed = false;
  const size_t quote = s.find(c, j);
  if (quote != std::string_view::npos) text.reserve(quote - j);
  while (j < s.size()) {
    if (s[j] == c) {
      if (j + 1 < s.size() && s[j + 1] == c) {
        text.push_back(c);
        j += 2;
        continue;
      }
      closed = true;
      ++j;
      break;
    }
    text.push_back(s[j++]);
  }
  return j;
}

[[gnu::always_inline]] inline size_t LexQuoted(std::string_view s, size_t i, Token& t) {
  bool closed = false;
  const size_t j = QuotedAt(s, i, t.text, closed);
  t.kind = closed ? Tok::kString : Tok::kBadString;
  return j;
}

[[gnu::always_inline]] inline bool StartsNumber(std::string_view s, size_t i, char c) {
  return IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]));
}

// An exponent counts only with a digit after its sign.
[[gnu::always_inline]] inline size_t NumberEndAt(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && IsDigit(s[j])) ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && IsDigit(s[j])) ++j;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && IsDigit(s[k])) {
      while (k < s.size() && IsDigit(s[k])) ++k;
      j = k;
    }
  }
  return j;
}

[[gnu::always_inline]] inline size_t LexNumber(std::string_view s, size_t i, Token& t) {
  const size_t j = NumberEndAt(s, i);
  t.kind = Tok::kNumber;
  t.text.assign(s.data() + i, j - i);
  return j;
}

[[gnu::always_inline]] inline size_t LexSymbol(std::string_view s, size_t i, char c, Token& t) {
  t.kind = Tok::kSymbol;
  const char d = i + 1 < s.size() ? s[i + 1] : '\0';
  if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=')) {
    t.text = {c, d};
  } else {
    if (std::string_view("=<>(),.*;-+").find(c) == std::string_view::npos) {
      t.kind = Tok::kBadChar;
    }
    t.text.assign(1, c);
  }
  return i + t.text.size();
}

}  // namespace

size_t NumberEnd(std::string_view s, size_t i) { return NumberEndAt(s, i); }

size_t QuotedText(std::string_view s, size_t i, std::string& text, bool& closed) {
  return QuotedAt(s, i, text, closed);
}

std::vector<Token> Lex(std::string_view s) {
  std::vector<Token> out;
  out.reserve(s.size() / 3 + 8);  // a token per three bytes or so in the program's queries
  size_t i = 0;
  while (true) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    Token& t = out.emplace_back();  // made in place: most texts fit a string's own room
    t.begin = i;
    if (i >= s.size()) {
      t.end = i;
      return out;
    }
    const char c = s[i];
    if (IsNameChar(c) && !IsDigit(c)) {
      i = LexName(s, i, t);
    } else if (c == '[') {
      i = LexBracketName(s, i, t);
    } else if (c == '"' || c == '\'') {
      i = LexQuoted(s, i, t);
    } else if (StartsNumber(s, i, c)) {
      i = LexNumber(s, i, t);
    } else {
      i = LexSymbol(s, i, c, t);
    }
    t.end = i;
  }
}

}  // namespace tolvane::jet
