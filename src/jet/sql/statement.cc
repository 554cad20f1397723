/*
 * Splits Access SQL text into tokens, parses one statement or a lone expression by recursive
 * descent into SqlStatement and SqlExpr trees, and cuts a script into statements at ';'. LexScript
 * always returns a token list whose last token is kEnd. StatementParser walks that list with a
 * cursor that never moves past the kEnd token, so lookahead is always valid. Each statement form
 * fails by throwing an Error with the number of its clause, and a bad expression quotes the text
 * that Mark noted just before the expression was parsed. SqlScript lexes the whole text once to
 * find the ';' boundaries and keeps each statement's text, line and column, so that Parse lexes
 * only that piece again.
 */
#include "jet/sql/statement.h"

#include <algorithm>
#include <cstdlib>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/sql/lexer.h"

namespace tolvane::jet {
namespace {

// The words of a script: those of lexer.h, and Access's #date#, & and / besides; comments
// are passed over.
enum class S { kEnd, kName, kBracket, kString, kNumber, kDate, kSymbol, kBad };

// begin and end are byte offsets into the source. For brackets, dates and strings, text holds only
// what lies between the delimiters.
struct SqlToken {
  S kind = S::kEnd;
  std::string text;
  size_t begin = 0, end = 0;
};

// Matches a blank and the control characters tab through carriage return (9 to 13).
bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of 0x80 and above count as name characters, so multibyte letters stay inside a name.
bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Digit(c) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Past blanks and comments from `i`; an unclosed /* runs to the end.
size_t SkipBlank(std::string_view s, size_t i) {
  while (i < s.size()) {
    if (Space(s[i])) {
      ++i;
    } else if (s.compare(i, 2, "--") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t close = s.find("*/", i + 2);
      i = close == std::string_view::npos ? s.size() : close + 2;
    } else {
      break;
    }
  }
  return i;
}

// Bad tokens do not stop lexing; the parser rejects them when it reaches them. An unclosed bracket
// or date token swallows the rest of the text.
std::vector<SqlToken> LexScript(std::string_view s) {
  std::vector<SqlToken> out;
  size_t i = 0;
  while (true) {
    i = SkipBlank(s, i);
    // The token is added before its kind is known. Its default kind is kEnd, so reaching the end
    // of the input leaves the terminator with begin equal to end, both at the text's size.
    SqlToken& t = out.emplace_back();
    t.begin = i;
    if (i >= s.size()) {
      t.end = i;
      return out;
    }
    const char c = s[i];
    // A name cannot begin with a digit; digits start a number instead.
    if (NameChar(c) && !Digit(c)) {
      size_t j = i;
      while (j < s.size() && NameChar(s[j])) ++j;
      t.kind = S::kName;
      t.text = s.substr(i, j - i);
      i = j;
    } else if (c == '[' || c == '#') {
      // No escape exists: the first matching ']' or '#' ends the token.
      const size_t close = s.find(c == '[' ? ']' : '#', i + 1);
      if (close == std::string_view::npos) {
        t.kind = S::kBad;
        i = s.size();
      } else {
        t.kind = c == '[' ? S::kBracket : S::kDate;
        t.text = s.substr(i + 1, close - i - 1);
        i = close + 1;
      }
    } else if (c == '\'' || c == '"') {
      bool closed = false;
      // QuotedText fills the token's text and reports whether the closing quote was found. Because
      // the whole string becomes one token, a ';' inside quotes never splits a script.
      i = QuotedText(s, i, t.text, closed);
      t.kind = closed ? S::kString : S::kBad;
    } else if (Digit(c) || (c == '.' && i + 1 < s.size() && Digit(s[i + 1]))) {
      const size_t j = NumberEnd(s, i);
      t.kind = S::kNumber;
      t.text = s.substr(i, j - i);
      i = j;
    } else {
      // At the last character d is '\0', so no two-character operator can form there.
      const char d = i + 1 < s.size() ? s[i + 1] : '\0';
      t.kind = S::kSymbol;
      if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=')) {
        t.text = {c, d};
      } else {
        // Any other character becomes a one-character kBad token, which still moves the cursor
        // forward.
        if (std::string_view("=<>(),.*;-+/&").find(c) == std::string_view::npos) t.kind = S::kBad;
        t.text.assign(1, c);
      }
      i += t.text.size();
    }
    t.end = i;
  }
}

// "12" gives Long 12, and "3000000000" gives Double. "1.0" and "1e3" give Double because they
// contain '.', 'e' or 'E'. The sign is applied before the range check, so "2147483648" with
// negative set still fits a Long.
Value NumberValue(const std::string& text, bool negative) {
  const bool whole = text.find_first_of(".eE") == std::string::npos;
  const double d = std::strtod(text.c_str(), nullptr) * (negative ? -1 : 1);
  if (whole && d >= -2147483648.0 && d <= 2147483647.0) return Value::Long(static_cast<int32_t>(d));
  return Value::Double(d);
}

[[noreturn]] void Fail(int number, const std::string& text) { throw Error(number, text, "DAO.Database"); }

constexpr int kSyntaxInInsert = 3134, kSyntaxInUpdate = 3144, kSyntaxInCreateTable = 3290, kSyntaxInCreateIndex = 3291,
              kSyntaxInField = 3292, kSyntaxInAlter = 3293, kSyntaxInDrop = 3295;

// Gives the text for the numbers that do not pass their own message; any other number gets "Syntax
// error.".
const char* Message(int number) {
  switch (number) {
    case kSyntaxInInsert:
      return "Syntax error in INSERT INTO statement.";
    case kSyntaxInUpdate:
      return "Syntax error in UPDATE statement.";
    case kSyntaxInCreateTable:
      return "Syntax error in CREATE TABLE statement.";
    case kSyntaxInCreateIndex:
      return "Syntax error in CREATE INDEX statement.";
    case kSyntaxInField:
      return "Syntax error in field definition.";
    case kSyntaxInAlter:
      return "Syntax error in ALTER TABLE statement.";
    case kSyntaxInDrop:
      return "Syntax error in DROP TABLE or DROP INDEX.";
    case errc::kSyntaxInFrom:
      return "Syntax error in FROM clause.";
    case errc::kSyntaxInOrderBy:
      return "Syntax error in ORDER BY clause.";
    case 3128:
      return "Specify the table containing the records you want to delete.";
  }
  return "Syntax error.";
}

class StatementParser {
 public:
  // Lexes the whole text up front. toks_ never changes afterwards, so references that Take returns
  // stay valid.
  explicit StatementParser(std::string_view sql) : sql_(sql), toks_(LexScript(sql)) {}

  // With no stop words, the whole text must be one condition. "1;" fails: Condition accepts the
  // ';' as an end, but the check here then finds a token other than kEnd.
  SqlExprPtr LoneExpression() {
    SqlExprPtr e = Condition({});
    if (Peek().kind != S::kEnd) BadExpression();
    return e;
  }

  SqlStatement Statement() {
    SqlStatement st;
    if (Word("SELECT")) {
      Select(st);
    } else if (Word("INSERT")) {
      Insert(st);
    } else if (Word("UPDATE")) {
      Update(st);
    } else if (Word("DELETE")) {
      Delete(st);
    } else if (Word("CREATE")) {
      Create(st);
    } else if (Word("DROP")) {
      Drop(st);
    } else if (Word("ALTER")) {
      Alter(st);
    } else {
      Fail(errc::kInvalidSql,
           "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
    }
    // One ';' may close the statement; any token after it fails as characters after the end.
    if (Symbol(";")) Take();
    if (Peek().kind != S::kEnd) Fail(errc::kCharactersAfterEnd, "Characters found after end of SQL statement.");
    return st;
  }

 private:
  // Lookahead past the end is clamped to the final kEnd token.
  const SqlToken& Peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
  const SqlToken& Take() {
    const SqlToken& t = Peek();
    // The cursor stops on kEnd, so repeated Takes at the end keep returning that token.
    if (pos_ < toks_.size() - 1) ++pos_;
    return t;
  }
  bool Is(std::string_view w) const { return Peek().kind == S::kName && SameName(Peek().text, w); }
  // Takes the keyword when it is next.
  bool Word(std::string_view w) {
    if (!Is(w)) return false;
    Take();
    return true;
  }
  bool Symbol(std::string_view s) const { return Peek().kind == S::kSymbol && Peek().text == s; }
  bool TakeSymbol(std::string_view s) {
    if (!Symbol(s)) return false;
    Take();
    return true;
  }
  void Expect(std::string_view s, int failure) {
    if (!TakeSymbol(s)) Fail(failure, Message(failure));
  }
  void ExpectWord(std::string_view w, int failure) {
    if (!Word(w)) Fail(failure, Message(failure));
  }
  // A ';' counts as the end, so each clause check accepts a trailing semicolon.
  bool AtEnd() const { return Peek().kind == S::kEnd || Symbol(";"); }

  // A bare word from this list cannot be used as a name; a bracketed one such as [Select] always
  // can. Words outside the list, such as DESC, are accepted as names.
  static bool Reserved(const SqlToken& t) {
    if (t.kind != S::kName) return false;
    static constexpr std::string_view kWords[] = {
        "SELECT", "FROM",   "WHERE",      "ORDER",   "BY",    "AND",     "OR",     "NOT",  "IS",
        "NULL",   "TRUE",   "FALSE",      "LIKE",    "IN",    "BETWEEN", "VALUES", "SET",  "INTO",
        "INSERT", "UPDATE", "DELETE",     "CREATE",  "TABLE", "INDEX",   "ON",     "DROP", "ALTER",
        "ADD",    "COLUMN", "CONSTRAINT", "PRIMARY", "KEY",   "UNIQUE",  "WITH"};
    for (auto w : kWords) {
      if (SameName(t.text, w)) return true;
    }
    return false;
  }
  bool AtName() const { return (Peek().kind == S::kName && !Reserved(Peek())) || Peek().kind == S::kBracket; }
  std::string Name(int failure) {
    if (!AtName()) Fail(failure, Message(failure));
    return Take().text;
  }

  // name | name.name | name.* | *
  bool ColumnName(ColumnRef& out) {
    if (TakeSymbol("*")) {
      out.name = "*";
      return true;
    }
    if (!AtName()) return false;
    out.name = Take().text;
    if (TakeSymbol(".")) {
      out.qualifier = std::move(out.name);
      if (TakeSymbol("*")) {
        out.name = "*";
      } else if (Peek().kind == S::kName || Peek().kind == S::kBracket) {
        out.name = Take().text;
      } else {
        return false;
      }
    }
    return true;
  }

  // ---- statements

  void Select(SqlStatement& st) {
    st.kind = SqlStatement::Kind::kSelect;
    const int kSelect = 3141;
    const char* kSelectText =
        "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
        "punctuation is incorrect.";
    // At least one column is required, and "*" may be mixed with named columns.
    do {
      ColumnRef c;
      if (!ColumnName(c)) Fail(kSelect, kSelectText);
      st.select.push_back(std::move(c));
    } while (TakeSymbol(","));
    if (!Word("FROM")) Fail(kSelect, kSelectText);
    st.table = Name(errc::kSyntaxInFrom);
    // Only WHERE, ORDER or the end may follow the table name, so "FROM a b" fails as a FROM clause
    // error.
    if (!AtEnd() && !Is("WHERE") && !Is("ORDER")) Fail(errc::kSyntaxInFrom, Message(errc::kSyntaxInFrom));
    // The condition stops at ORDER, which is then taken as the start of ORDER BY.
    if (Word("WHERE")) st.where = Condition({"ORDER"});
    if (Word("ORDER")) {
      ExpectWord("BY", errc::kSyntaxInOrderBy);
      do {
        OrderKey k;
        if (!ColumnName(k.column) || k.column.name == "*")
          Fail(errc::kSyntaxInOrderBy, Message(errc::kSyntaxInOrderBy));
        // ASC is optional and is the default; DESC sets descending.
        if (Word("DESC"))
          k.descending = true;
        else
          Word("ASC");
        st.order_by.push_back(std::move(k));
      } while (TakeSymbol(","));
    }
    // Only text left after the ORDER BY keys reaches this check. A bad WHERE condition has already
    // failed inside Condition.
    if (!AtEnd()) Fail(errc::kSyntaxInOrderBy, Message(errc::kSyntaxInOrderBy));
  }

  void Insert(SqlStatement& st) {
    st.kind = SqlStatement::Kind::kInsert;
    ExpectWord("INTO", kSyntaxInInsert);
    st.table = Name(kSyntaxInInsert);
    // The column list is optional; without it, st.columns stays empty.
    if (TakeSymbol("(")) {
      do st.columns.push_back(Name(kSyntaxInInsert));
      while (TakeSymbol(","));
      Expect(")", kSyntaxInInsert);
    }
    if (Word("VALUES")) {
      Expect("(", kSyntaxInInsert);
      // With no stop words, each value ends where the expression grammar ends, at its own level's
      // ',' or ')'.
      do st.values.push_back(Expression({}));
      while (TakeSymbol(","));
      Expect(")", kSyntaxInInsert);
    } else if (Word("SELECT")) {
      st.source = std::make_unique<SqlStatement>();
      // The nested SELECT does its own end check, and the check below runs again afterwards.
      Select(*st.source);
    } else {
      Fail(kSyntaxInInsert, Message(kSyntaxInInsert));
    }
    if (!AtEnd()) Fail(kSyntaxInInsert, Message(kSyntaxInInsert));
  }

  void Update(SqlStatement& st) {
    st.kind = SqlStatement::Kind::kUpdate;
    st.table = Name(kSyntaxInUpdate);
    ExpectWord("SET", kSyntaxInUpdate);
    do {
      ColumnRef c;
      if (!ColumnName(c) || c.name == "*") Fail(kSyntaxInUpdate, Message(kSyntaxInUpdate));
      // A qualified target such as t.a keeps only the name a.
      st.columns.push_back(c.name);
      Expect("=", kSyntaxInUpdate);
      // WHERE is passed only to bound the text a failure quotes. The parse itself ends at WHERE
      // because WHERE is not an operator.
      st.values.push_back(Expression({"WHERE"}));
    } while (TakeSymbol(","));
    if (Word("WHERE")) st.where = Condition({});
    if (!AtEnd()) Fail(kSyntaxInUpdate, Message(kSyntaxInUpdate));
  }

  void Delete(SqlStatement& st) {
    st.kind = SqlStatement::Kind::kDelete;
    // Accepts "DELETE FROM t", "DELETE * FROM t" and "DELETE t.* FROM t". Any other column between
    // DELETE and FROM fails as a FROM clause error.
    if (!Is("FROM")) {
      // DELETE * FROM t, or DELETE t.* FROM t
      ColumnRef c;
      if (!ColumnName(c) || c.name != "*") Fail(errc::kSyntaxInFrom, Message(errc::kSyntaxInFrom));
    }
    // A missing FROM raises the failure that asks for the table.
    if (!Word("FROM")) Fail(3128, Message(3128));
    st.table = Name(errc::kSyntaxInFrom);
    if (Word("WHERE")) st.where = Condition({});
    if (!AtEnd()) Fail(errc::kSyntaxInFrom, Message(errc::kSyntaxInFrom));
  }

  void Create(SqlStatement& st) {
    if (Word("TABLE")) {
      st.kind = SqlStatement::Kind::kCreateTable;
      st.table = Name(kSyntaxInCreateTable);
      Expect("(", kSyntaxInCreateTable);
      // Field definitions and CONSTRAINT clauses may be mixed in any order, separated by commas.
      do {
        if (Word("CONSTRAINT")) {
          st.keys.push_back(Constraint());
        } else {
          FieldDefinition(st);
        }
      } while (TakeSymbol(","));
      Expect(")", kSyntaxInCreateTable);
      if (!AtEnd()) Fail(kSyntaxInCreateTable, Message(kSyntaxInCreateTable));
      return;
    }
    st.kind = SqlStatement::Kind::kCreateIndex;
    if (Word("UNIQUE")) st.index.unique = true;
    // CREATE followed by neither TABLE nor [UNIQUE] INDEX is reported as a CREATE TABLE syntax
    // error.
    if (!Word("INDEX")) Fail(kSyntaxInCreateTable, Message(kSyntaxInCreateTable));
    st.index.name = Name(kSyntaxInCreateIndex);
    ExpectWord("ON", kSyntaxInCreateIndex);
    st.table = Name(kSyntaxInCreateIndex);
    Expect("(", kSyntaxInCreateIndex);
    do {
      st.index.columns.push_back(Name(kSyntaxInCreateIndex));
      bool desc = false;
      if (Word("DESC"))
        desc = true;
      else
        Word("ASC");
      // descending runs in parallel with columns, holding one entry per indexed column.
      st.index.descending.push_back(desc);
    } while (TakeSymbol(","));
    Expect(")", kSyntaxInCreateIndex);
    // At most one WITH option is taken. PRIMARY also makes the index unique and required.
    if (Word("WITH")) {
      if (Word("PRIMARY")) {
        st.index.primary = st.index.unique = st.index.required = true;
      } else if (Word("DISALLOW")) {
        ExpectWord("NULL", kSyntaxInCreateIndex);
        st.index.required = true;
      } else if (Word("IGNORE")) {
        ExpectWord("NULL", kSyntaxInCreateIndex);
        st.index.ignore_nulls = true;
      } else {
        Fail(kSyntaxInCreateIndex, Message(kSyntaxInCreateIndex));
      }
    }
    if (!AtEnd()) Fail(kSyntaxInCreateIndex, Message(kSyntaxInCreateIndex));
  }

  // col TYPE [(size)] [NOT NULL] [PRIMARY KEY | UNIQUE]
  void FieldDefinition(SqlStatement& st) {
    Field f;
    f.name = Name(kSyntaxInField);
    // The type must be a bare word, not a bracketed one. SqlTypeField fills in the type's default
    // size, which a size clause below may override.
    if (Peek().kind != S::kName || !SqlTypeField(Peek().text, f)) Fail(kSyntaxInField, Message(kSyntaxInField));
    Take();
    // A size clause is allowed only for Decimal, Text and Binary, so "LONG(4)" fails.
    // DECIMAL(10,2) gives precision 10 and scale 2, and DECIMAL(10) gives scale 0.
    if (TakeSymbol("(")) {
      const int a = Size();
      if (f.type == DataType::kDecimal) {
        f.precision = static_cast<uint8_t>(a);
        f.scale = 0;
        if (TakeSymbol(",")) f.scale = static_cast<uint8_t>(Size());
      } else if (f.type == DataType::kText || f.type == DataType::kBinary) {
        f.size = a;
      } else {
        Fail(kSyntaxInField, Message(kSyntaxInField));
      }
      Expect(")", kSyntaxInField);
    }
    if (Word("NOT")) {
      ExpectWord("NULL", kSyntaxInField);
      f.required = true;
    }
    // The inline key has no name and covers only this field. It is kept only when it is unique,
    // and a primary key is always unique.
    KeyDef key;
    if (Word("PRIMARY")) {
      ExpectWord("KEY", kSyntaxInField);
      key.primary = key.unique = key.required = true;
    } else if (Word("UNIQUE")) {
      key.unique = true;
    }
    if (key.unique) {
      key.columns.push_back(f.name);
      st.keys.push_back(std::move(key));
    }
    st.fields.push_back(std::move(f));
  }

  // Only plain digits are accepted, at most 9 of them, so atoi cannot overflow an int. "1.5",
  // "1e2" and "1234567890" all fail.
  int Size() {
    if (Peek().kind != S::kNumber || Peek().text.find_first_not_of("0123456789") != std::string::npos ||
        Peek().text.size() > 9) {
      Fail(kSyntaxInField, Message(kSyntaxInField));
    }
    return std::atoi(Take().text.c_str());
  }

  // CONSTRAINT name {PRIMARY KEY | UNIQUE} (cols)
  KeyDef Constraint() {
    // The constraint's name must be a non-reserved word or a bracketed name, and its column list
    // must not be empty.
    const int kSyntaxInConstraint = 3289;
    const char* text = "Syntax error in CONSTRAINT clause.";
    KeyDef key;
    if (!AtName()) Fail(kSyntaxInConstraint, text);
    key.name = Take().text;
    if (Word("PRIMARY")) {
      if (!Word("KEY")) Fail(kSyntaxInConstraint, text);
      key.primary = key.unique = key.required = true;
    } else if (Word("UNIQUE")) {
      key.unique = true;
    } else {
      Fail(kSyntaxInConstraint, text);
    }
    if (!TakeSymbol("(")) Fail(kSyntaxInConstraint, text);
    do {
      if (!AtName()) Fail(kSyntaxInConstraint, text);
      key.columns.push_back(Take().text);
    } while (TakeSymbol(","));
    if (!TakeSymbol(")")) Fail(kSyntaxInConstraint, text);
    return key;
  }

  // DROP TABLE t puts t in st.table. DROP INDEX i ON t puts i in st.name and t in st.table.
  void Drop(SqlStatement& st) {
    if (Word("TABLE")) {
      st.kind = SqlStatement::Kind::kDropTable;
      st.table = Name(kSyntaxInDrop);
    } else if (Word("INDEX")) {
      st.kind = SqlStatement::Kind::kDropIndex;
      st.name = Name(kSyntaxInDrop);
      ExpectWord("ON", kSyntaxInDrop);
      st.table = Name(kSyntaxInDrop);
    } else {
      Fail(kSyntaxInDrop, Message(kSyntaxInDrop));
    }
    if (!AtEnd()) Fail(kSyntaxInDrop, Message(kSyntaxInDrop));
  }

  void Alter(SqlStatement& st) {
    ExpectWord("TABLE", kSyntaxInAlter);
    st.table = Name(kSyntaxInAlter);
    if (Word("ADD")) {
      st.kind = SqlStatement::Kind::kAddColumn;
      Word("COLUMN");
      FieldDefinition(st);
      // A field that declares PRIMARY KEY or UNIQUE adds a key, and ALTER TABLE ADD rejects that.
      if (!st.keys.empty()) Fail(kSyntaxInAlter, Message(kSyntaxInAlter));
    } else if (Word("DROP")) {
      st.kind = SqlStatement::Kind::kDropColumn;
      Word("COLUMN");
      st.name = Name(kSyntaxInAlter);
    } else {
      Fail(kSyntaxInAlter, Message(kSyntaxInAlter));
    }
    if (!AtEnd()) Fail(kSyntaxInAlter, Message(kSyntaxInAlter));
  }

  // ---- expressions

  // An expression that ends at the end of the statement, a ',' or ')' at its own level,
  // or one of `stops`; its text is what a failure quotes.
  SqlExprPtr Expression(std::vector<std::string_view> stops) {
    // Nothing is checked after the expression here; the caller looks at what follows.
    Mark(stops);
    return Or();
  }
  SqlExprPtr Condition(std::vector<std::string_view> stops) {
    Mark(stops);
    SqlExprPtr e = Or();
    // After the condition, the next token must be the end, a ';', or one of the stop words;
    // anything else is a missing operator.
    if (!AtEnd() && !(Peek().kind == S::kName &&
                      std::any_of(stops.begin(), stops.end(), [&](auto w) { return SameName(Peek().text, w); }))) {
      BadExpression();
    }
    return e;
  }
  // Notes the expression's text, for failures.
  void Mark(const std::vector<std::string_view>& stops) {
    int level = 0;
    size_t k = pos_;
    for (; k < toks_.size() - 1; ++k) {
      const SqlToken& t = toks_[k];
      if (t.kind == S::kSymbol && t.text == "(") ++level;
      // The post-decrement finds a ')' that closes a parenthesis opened before the expression
      // began, and ends the scan there.
      if (t.kind == S::kSymbol && t.text == ")" && level-- == 0) break;
      if (level == 0 && t.kind == S::kSymbol && (t.text == "," || t.text == ";")) break;
      if (t.kind == S::kName && std::any_of(stops.begin(), stops.end(), [&](auto w) { return SameName(t.text, w); }))
        break;
    }
    const size_t from = toks_[pos_].begin, to = k < toks_.size() ? toks_[k].begin : sql_.size();
    std::string_view text = sql_.substr(from, to > from ? to - from : 0);
    while (!text.empty() && Space(text.back())) text.remove_suffix(1);
    expression_text_ = std::string(text);
  }
  [[noreturn]] void BadExpression() {
    // Scans every token of the statement, not just the expression. An unclosed quote anywhere
    // selects the "in string" message.
    const bool bad_string = std::any_of(toks_.begin(), toks_.end(), [&](const SqlToken& t) {
      return t.kind == S::kBad && (sql_[t.begin] == '\'' || sql_[t.begin] == '"');
    });
    Fail(errc::kSyntaxInQuery, std::string(bad_string ? "Syntax error in string" : "Syntax error (missing operator)") +
                                   " in query expression '" + expression_text_ + "'.");
  }

  // Counts nesting depth for as long as it is alive, and fails once the depth passes
  // kMaxConditionDepth. Or (and so every parenthesis), each NOT and each unary sign add one level,
  // which bounds the recursion. The destructor also runs while a failure unwinds, so depth_ stays
  // balanced.
  class Level {
   public:
    explicit Level(StatementParser& p) : p_(p) {
      if (++p_.depth_ > kMaxConditionDepth) {
        Fail(errc::kSyntaxInQuery,
             "Syntax error (nested too deeply) in query expression '" + p_.expression_text_ + "'.");
      }
    }
    ~Level() { --p_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    StatementParser& p_;
  };

  // Builds a node with one or two operands; a null b leaves a unary node.
  static SqlExprPtr Make(SqlExpr::Kind kind, SqlExprPtr a, SqlExprPtr b = nullptr) {
    auto e = std::make_unique<SqlExpr>();
    e->kind = kind;
    e->args.push_back(std::move(a));
    if (b) e->args.push_back(std::move(b));
    return e;
  }

  // Precedence from loosest to tightest: OR, AND, NOT, comparison, &, + and -, * and /, unary
  // sign, primary. Chains group to the left, so "a OR b OR c" becomes Or(Or(a, b), c).
  SqlExprPtr Or() {
    Level level(*this);
    SqlExprPtr left = And();
    while (Word("OR")) left = Make(SqlExpr::Kind::kOr, std::move(left), And());
    return left;
  }
  SqlExprPtr And() {
    SqlExprPtr left = Not();
    while (Word("AND")) left = Make(SqlExpr::Kind::kAnd, std::move(left), Not());
    return left;
  }
  SqlExprPtr Not() {
    if (Word("NOT")) {
      Level level(*this);
      // "NOT NOT x" nests two kNot nodes.
      return Make(SqlExpr::Kind::kNot, Not());
    }
    return Comparison();
  }
  // At most one comparison is taken. In "a = b = c" the second "= c" is left over, and the caller
  // rejects it.
  SqlExprPtr Comparison() {
    SqlExprPtr left = Concat();
    if (Word("IS")) {
      auto e = Make(SqlExpr::Kind::kIsNull, std::move(left));
      e->negated = Word("NOT");
      if (!Word("NULL")) BadExpression();
      return e;
    }
    // NOT is taken here only when LIKE, IN or BETWEEN follows it. Otherwise it stays unread, and
    // "a NOT b" fails in the caller.
    const bool negated =
        Is("NOT") && (Peek(1).kind == S::kName && (SameName(Peek(1).text, "LIKE") || SameName(Peek(1).text, "IN") ||
                                                   SameName(Peek(1).text, "BETWEEN")));
    if (negated) Take();
    if (Word("LIKE")) {
      auto e = Make(SqlExpr::Kind::kLike, std::move(left), Concat());
      e->negated = negated;
      return e;
    }
    if (Word("IN")) {
      auto e = Make(SqlExpr::Kind::kIn, std::move(left));
      e->negated = negated;
      if (!TakeSymbol("(")) BadExpression();
      // The IN list must hold at least one item, and every item is parsed at the & level.
      do e->args.push_back(Concat());
      while (TakeSymbol(","));
      if (!TakeSymbol(")")) BadExpression();
      return e;
    }
    if (Word("BETWEEN")) {
      // The bounds are parsed at the & level, so the AND between them is not a logical AND. "x
      // BETWEEN 1 AND 5 AND y" becomes And(Between(x, 1, 5), y).
      auto e = Make(SqlExpr::Kind::kBetween, std::move(left), Concat());
      e->negated = negated;
      if (!Word("AND")) BadExpression();
      e->args.push_back(Concat());
      return e;
    }
    static const std::pair<std::string_view, CompareOp> kOps[] = {{"=", CompareOp::kEq},  {"<>", CompareOp::kNe},
                                                                  {"<", CompareOp::kLt},  {">", CompareOp::kGt},
                                                                  {"<=", CompareOp::kLe}, {">=", CompareOp::kGe}};
    // "<=", ">=" and "<>" arrive as single tokens, so "<" never matches the start of "<=".
    for (const auto& [text, op] : kOps) {
      if (TakeSymbol(text)) {
        auto e = Make(SqlExpr::Kind::kCompare, std::move(left), Concat());
        e->op = op;
        return e;
      }
    }
    return left;
  }
  SqlExprPtr Concat() {
    SqlExprPtr left = Additive();
    while (TakeSymbol("&")) left = Make(SqlExpr::Kind::kConcat, std::move(left), Additive());
    return left;
  }
  SqlExprPtr Additive() {
    SqlExprPtr left = Multiplicative();
    while (Symbol("+") || Symbol("-")) {
      const char op = Take().text[0];
      left = Make(SqlExpr::Kind::kArith, std::move(left), Multiplicative());
      // arith holds '+' or '-', which is the first character of the operator token.
      left->arith = op;
    }
    return left;
  }
  SqlExprPtr Multiplicative() {
    SqlExprPtr left = Unary();
    while (Symbol("*") || Symbol("/")) {
      const char op = Take().text[0];
      left = Make(SqlExpr::Kind::kArith, std::move(left), Unary());
      left->arith = op;
    }
    return left;
  }
  SqlExprPtr Unary() {
    // A sign directly before a number folds into the literal, so "-5" is Long -5 with no kNegate
    // node. "- -5" becomes kNegate of -5, and "+a" is a itself.
    if (Symbol("-") || Symbol("+")) {
      const bool minus = Take().text == "-";
      Level level(*this);
      if (Peek().kind == S::kNumber) {
        auto e = std::make_unique<SqlExpr>();
        e->literal = NumberValue(Take().text, minus);
        return e;
      }
      SqlExprPtr inner = Unary();
      return minus ? Make(SqlExpr::Kind::kNegate, std::move(inner)) : std::move(inner);
    }
    return Primary();
  }
  SqlExprPtr Primary() {
    // The node starts as a kLiteral holding a default Value, and that node is what NULL returns.
    auto e = std::make_unique<SqlExpr>();
    const SqlToken& t = Peek();
    if (TakeSymbol("(")) {
      // A parenthesis re-enters Or, which adds one nesting level.
      SqlExprPtr inner = Or();
      if (!TakeSymbol(")")) BadExpression();
      return inner;
    }
    switch (t.kind) {
      case S::kString:
        e->literal = Value::Text(Take().text);
        return e;
      case S::kNumber:
        e->literal = NumberValue(Take().text, false);
        return e;
      case S::kDate: {
        double d = 0;
        // The date text is trimmed of blanks before ParseDate, and a date it cannot read fails as
        // a bad expression.
        if (!ParseDate(Trimmed(t.text), d)) BadExpression();
        Take();
        e->literal.SetDate(d);
        return e;
      }
      default:
        break;
    }
    if (Word("TRUE") || Word("FALSE")) {
      // toks_[pos_ - 1] is the TRUE or FALSE word that Word has just taken.
      e->literal = Value::Boolean(SameName(toks_[pos_ - 1].text, "TRUE"));
      return e;
    }
    if (Word("NULL")) return e;
    if (AtName()) {
      e->kind = SqlExpr::Kind::kColumn;
      // Names and bracketed names become column references; "*" and "t.*" are rejected inside
      // expressions.
      if (!ColumnName(e->column) || e->column.name == "*") BadExpression();
      return e;
    }
    BadExpression();
  }
  static std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && Space(s.front())) s.remove_prefix(1);
    while (!s.empty() && Space(s.back())) s.remove_suffix(1);
    return s;
  }

  // Only views the text, so the parser must not outlive the string it was given.
  std::string_view sql_;
  std::vector<SqlToken> toks_;
  size_t pos_ = 0;
  int depth_ = 0;
  // Set by Mark and quoted by BadExpression and by Level's failure.
  std::string expression_text_;
};

}  // namespace

// Type names are compared with SameName. Text and binary types get size 255 and the others 0. On
// an unknown name it returns false and leaves f unchanged.
bool SqlTypeField(std::string_view type, Field& f) {
  static const struct {
    const char* name;
    DataType type;
    int size;
  } kTypes[] = {{"TEXT", DataType::kText, 255},
                {"VARCHAR", DataType::kText, 255},
                {"CHAR", DataType::kText, 255},
                {"MEMO", DataType::kMemo, 0},
                {"LONGTEXT", DataType::kMemo, 0},
                {"BYTE", DataType::kByte, 0},
                {"SHORT", DataType::kInteger, 0},
                {"SMALLINT", DataType::kInteger, 0},
                {"LONG", DataType::kLong, 0},
                {"INTEGER", DataType::kLong, 0},
                {"INT", DataType::kLong, 0},
                {"SINGLE", DataType::kSingle, 0},
                {"REAL", DataType::kSingle, 0},
                {"DOUBLE", DataType::kDouble, 0},
                {"FLOAT", DataType::kDouble, 0},
                {"CURRENCY", DataType::kCurrency, 0},
                {"MONEY", DataType::kCurrency, 0},
                {"DATETIME", DataType::kDate, 0},
                {"DATE", DataType::kDate, 0},
                {"BIT", DataType::kBoolean, 0},
                {"YESNO", DataType::kBoolean, 0},
                {"LOGICAL", DataType::kBoolean, 0},
                {"COUNTER", DataType::kLong, 0},
                {"AUTOINCREMENT", DataType::kLong, 0},
                {"GUID", DataType::kGuid, 0},
                {"DECIMAL", DataType::kDecimal, 0},
                {"NUMERIC", DataType::kDecimal, 0},
                {"BINARY", DataType::kBinary, 255},
                {"VARBINARY", DataType::kBinary, 255},
                {"LONGBINARY", DataType::kLongBinary, 0},
                {"OLEOBJECT", DataType::kLongBinary, 0}};
  for (const auto& t : kTypes) {
    if (!SameName(t.name, type)) continue;
    f.type = t.type;
    f.size = t.size;
    // COUNTER and AUTOINCREMENT are Long fields with the autonumber flag added; flags that were
    // already set are kept.
    if (SameName(type, "COUNTER") || SameName(type, "AUTOINCREMENT")) f.flags |= kColumnAutoNumber;
    if (t.type == DataType::kDecimal) {
      // A bare DECIMAL gets precision 18 and scale 0.
      f.precision = 18;
      f.scale = 0;
    }
    return true;
  }
  return false;
}

SqlStatement ParseSqlStatement(std::string_view text) { return StatementParser(text).Statement(); }

SqlExprPtr ParseSqlExpression(std::string_view text) { return StatementParser(text).LoneExpression(); }

// A statement's text runs from its first token to the end of its last token before the ';'. It
// leaves out the ';' and any leading blanks or comments, but keeps comments in between. Empty
// statements, as in ";;", are skipped.
SqlScript::SqlScript(std::string_view text) {
  const std::vector<SqlToken> toks = LexScript(text);
  size_t first = 0;  // the statement's first token
  // Lines and columns counted once, forward.
  size_t line = 1, line_start = 0, counted = 0;
  // Counts newlines only from the last offset it reached. Offsets arrive in increasing order, so
  // the text is scanned once overall. Columns count bytes, starting from 1.
  auto place = [&](size_t offset, Piece& p) {
    for (; counted < offset; ++counted) {
      if (text[counted] == '\n') {
        ++line;
        line_start = counted + 1;
      }
    }
    p.line = line;
    p.column = offset - line_start + 1;
  };
  for (size_t k = 0; k < toks.size(); ++k) {
    const SqlToken& t = toks[k];
    const bool ends = t.kind == S::kEnd || (t.kind == S::kSymbol && t.text == ";");
    if (!ends) continue;
    // k > first only when at least one token lies between the previous boundary and this one.
    if (k > first) {
      Piece p;
      place(toks[first].begin, p);
      p.text = std::string(text.substr(toks[first].begin, toks[k - 1].end - toks[first].begin));
      pieces_.push_back(std::move(p));
    }
    first = k + 1;
  }
}

// Lexes and parses statement i's text anew, so its syntax errors surface only when it is parsed.
SqlStatement SqlScript::Parse(size_t i) const { return ParseSqlStatement(pieces_[i].text); }

}  // namespace tolvane::jet
