// The words of a query text: names (plain or in brackets), texts in double or single
// quotes (a doubled quote stands for itself), numbers and symbols. Each token keeps where
// it stands, so that a failure can quote the text as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::jet {

enum class Tok {
  kEnd,
  kName,
  kBracketName,
  kString,
  kNumber,
  kSymbol,
  kBadString,   // a quote never closed
  kBadBracket,  // a [ never closed
  kBadChar,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // names unquoted, strings unescaped, symbols as written
  size_t begin = 0, end = 0;
};

// The tokens of `sql`, the last one of kind kEnd. Bad input becomes a token of its own
// (kBadString, kBadBracket, kBadChar) for the parser to refuse where it stands.
std::vector<Token> Lex(std::string_view sql);

// The pieces Lex is made of, for the statement lexer (statement.h): where a number written
// at `i` ends, and the text quoted at `i` (by the quote there) put into `text`, returning
// where it ends (`closed` false when it never does).
size_t NumberEnd(std::string_view s, size_t i);
size_t QuotedText(std::string_view s, size_t i, std::string& text, bool& closed);

}  // namespace tolvane::jet
