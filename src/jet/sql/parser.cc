/*
 * Turns a SELECT text into a SelectStatement by recursive descent over the lexer's tokens:
 * Statement reads the column list, the table, an optional WHERE condition (Or, And, Not,
 * Comparison, Primary) and an optional ORDER BY, in that order. Node and Nesting refuse conditions
 * that grow too deep in tree levels or in written parentheses and NOTs. ParseSelect keeps each
 * parsed statement in a mutex-guarded map of at most 64 entries, keyed by its token kinds and
 * non-literal texts. A later statement with the same key gets a copy of that parse, with its own
 * texts and numbers put in by Filler; it is parsed afresh when they do not fit.
 */
#include "jet/sql/parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/sql/lexer.h"

namespace tolvane::jet {
namespace {

// A number as written, with its sign: a whole number in the Long range is a Long.
Value NumberLiteral(const std::string& text, bool negative) {
  // The sign is applied after strtod because number tokens never carry one. For example, "12"
  // gives Long 12, "2147483648" gives Double, "2147483648" with a minus gives Long -2147483648,
  // and "1e3" gives Double 1000.
  const bool whole = text.find_first_of(".eE") == std::string::npos;
  const double d = std::strtod(text.c_str(), nullptr) * (negative ? -1 : 1);
  if (whole && d >= -2147483648.0 && d <= 2147483647.0) return Value::Long(static_cast<int32_t>(d));
  return Value::Double(d);
}

class Parser {
 public:
  // Takes tokens that are already lexed, so ParseSelect can lex once for both the shape key and
  // the parse.
  Parser(std::string_view sql, std::vector<Token> tokens) : sql_(sql), toks_(std::move(tokens)) {}
  explicit Parser(std::string_view sql) : Parser(sql, Lex(sql)) {}

  // The tokens where the condition's text begins and ends (kNone: the end of the text).
  static constexpr size_t kNone = ~size_t{0};
  size_t where_begin() const { return where_begin_; }
  size_t where_end() const { return where_end_; }

  SelectStatement Statement() {
    SelectStatement st;
    if (!Keyword("SELECT")) {
      throw Error(errc::kInvalidSql,
                  "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', "
                  "or 'UPDATE'.");
    }
    Take();
    SelectList(st);
    if (!Keyword("FROM")) FailSelect();
    Take();
    // Bracketed names pass even when they spell a keyword, because IsReserved only looks at plain
    // names.
    if (!IsName(Peek()) || IsReserved(Peek())) FailFrom();
    st.table = Take().text;
    // Anything but a clause keyword here (an alias, a join, a comma) is beyond this engine.
    if (!AtClauseEnd() && !Keyword("WHERE") && !Keyword("ORDER")) FailFrom();
    if (Keyword("WHERE")) {
      Take();
      // The min keeps the index on the final kEnd token when WHERE is the last word.
      where_begin_ = std::min(pos_, toks_.size() - 1);
      // The condition's end is found before parsing it, so any failure inside it can quote its
      // text. Lex always ends with kEnd, so where_end_ is always set here. An ORDER inside quotes
      // or brackets is a different kind of token and does not end the condition.
      for (size_t k = pos_; k < toks_.size(); ++k) {
        if (toks_[k].kind == Tok::kEnd || IsWord(toks_[k], "ORDER") ||
            (toks_[k].kind == Tok::kSymbol && toks_[k].text == ";")) {
          where_end_ = k;
          break;
        }
      }
      st.where_text = WhereText(sql_, toks_, where_begin_, where_end_);
      where_text_ = &st.where_text;
      st.where = Or();
      // One condition must make up the whole clause. For example, "a = 1 b" leaves "b" behind and
      // fails as a missing operator.
      if (!AtClauseEnd() && !Keyword("ORDER")) FailWhere();
      where_text_ = nullptr;
    }
    if (Keyword("ORDER")) {
      Take();
      if (!Keyword("BY")) FailOrder();
      Take();
      while (true) {
        OrderKey key;
        // Neither "*" nor "t.*" can be a sort key.
        if (!ColumnName(key.column) || key.column.name == "*") FailOrder();
        if (Keyword("ASC")) {
          Take();
        } else if (Keyword("DESC")) {
          Take();
          key.descending = true;
        }
        st.order_by.push_back(std::move(key));
        if (!Symbol(",")) break;
        Take();
      }
      if (!AtClauseEnd()) FailOrder();
    }
    if (Symbol(";")) Take();
    if (Peek().kind != Tok::kEnd) {
      throw Error(errc::kCharactersAfterEnd, "Characters found after end of SQL statement.");
    }
    return st;
  }

  // The text runs from the first condition token up to the token that ends it, or to the end of
  // the text. For example, "... WHERE a = 1 ;" gives "a = 1". `begin` must be a valid token index.
  static std::string WhereText(std::string_view sql, const std::vector<Token>& toks, size_t begin, size_t end) {
    const size_t from = toks[begin].begin;
    const size_t to = end == kNone ? sql.size() : toks[end].begin;
    return std::string(Trim(sql.substr(from, to - from)));
  }

 private:
  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
  }
  // Reads past the end return the last token, which is kEnd, and Take never moves beyond it, so
  // lookahead needs no bounds checks.
  const Token& Peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
  const Token& Take() {
    const Token& t = Peek();
    if (pos_ < toks_.size() - 1) ++pos_;
    return t;
  }
  static bool IsWord(const Token& t, std::string_view w) { return t.kind == Tok::kName && SameName(t.text, w); }
  bool Keyword(std::string_view w) const { return IsWord(Peek(), w); }
  bool Symbol(std::string_view s) const { return Peek().kind == Tok::kSymbol && Peek().text == s; }
  bool AtClauseEnd() const { return Peek().kind == Tok::kEnd || Symbol(";"); }
  static bool IsName(const Token& t) { return t.kind == Tok::kName || t.kind == Tok::kBracketName; }
  static bool IsReserved(const Token& t) {
    if (t.kind != Tok::kName) return false;
    static constexpr std::string_view kWords[] = {"SELECT", "FROM", "WHERE", "ORDER", "BY",   "AND",  "OR",
                                                  "NOT",    "IS",   "NULL",  "ASC",   "DESC", "TRUE", "FALSE"};
    for (auto w : kWords) {
      if (SameName(t.text, w)) return true;
    }
    return false;
  }

  [[noreturn]] void FailSelect() {
    throw Error(3141,
                "The SELECT statement includes a reserved word or an argument name that is "
                "misspelled or missing, or the punctuation is incorrect.");
  }
  [[noreturn]] void FailFrom() { throw Error(errc::kSyntaxInFrom, "Syntax error in FROM clause."); }
  [[noreturn]] void FailOrder() { throw Error(errc::kSyntaxInOrderBy, "Syntax error in ORDER BY clause."); }
  // An unclosed quote anywhere in the statement is reported as a string error, even when parsing
  // stopped elsewhere.
  [[noreturn]] void FailWhere() {
    const std::string text = where_text_ ? *where_text_ : std::string();
    for (const Token& t : toks_) {
      if (t.kind == Tok::kBadString) {
        throw Error(errc::kSyntaxInQuery, "Syntax error in string in query expression '" + text + "'.");
      }
    }
    throw Error(errc::kSyntaxInQuery, "Syntax error (missing operator) in query expression '" + text + "'.");
  }

  [[noreturn]] void FailTooDeep() {
    const std::string text = where_text_ ? *where_text_ : std::string();
    throw Error(errc::kSyntaxInQuery, "Syntax error (nested too deeply) in query expression '" + text + "'.");
  }
  // A node made of its children, refused once the tree grows too deep.
  ExprPtr Node(Expr::Kind kind, ExprPtr left, ExprPtr right = nullptr) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    // A leaf has depth 1, and each node adds one to its deeper child. OR and AND chains lean left,
    // so "a OR b OR ..." with 200 ORs reaches depth 201 and fails, while 199 ORs pass.
    e->depth = 1 + std::max(left->depth, right ? right->depth : 0);
    if (e->depth > kMaxConditionDepth) FailTooDeep();
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }
  // Counts the parentheses and NOTs being parsed: each one is a level of recursion.
  class Nesting {
   public:
    // Node only checks depth after the recursion returns, so input like "((((..." would recurse
    // without limit before any check. This counter checks on the way down instead, and the
    // destructor undoes it when each level is left.
    explicit Nesting(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxConditionDepth) p_.FailTooDeep();
    }
    ~Nesting() { --p_.nesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& p_;
  };

  // name | name.name | name.* | *
  bool ColumnName(ColumnRef& out) {
    if (Symbol("*")) {
      Take();
      out.name = "*";
      return true;
    }
    if (!IsName(Peek()) || IsReserved(Peek())) return false;
    out.name = Take().text;
    if (Symbol(".")) {
      Take();
      // In "t.c" the first name becomes the qualifier. The name after the dot is not checked
      // against reserved words.
      out.qualifier = std::move(out.name);
      out.name.clear();
      if (Symbol("*")) {
        Take();
        out.name = "*";
      } else if (IsName(Peek())) {
        out.name = Take().text;
      } else {
        return false;
      }
    }
    return true;
  }

  void SelectList(SelectStatement& st) {
    while (true) {
      ColumnRef c;
      if (!ColumnName(c)) FailSelect();
      st.columns.push_back(std::move(c));
      if (!Symbol(",")) break;
      Take();
    }
  }

  // The loops group to the left, and And sits below Or, so AND binds tighter than OR.
  ExprPtr Or() {
    ExprPtr left = And();
    while (Keyword("OR")) {
      Take();
      ExprPtr right = And();
      left = Node(Expr::Kind::kOr, std::move(left), std::move(right));
    }
    return left;
  }
  ExprPtr And() {
    ExprPtr left = Not();
    while (Keyword("AND")) {
      Take();
      ExprPtr right = Not();
      left = Node(Expr::Kind::kAnd, std::move(left), std::move(right));
    }
    return left;
  }
  ExprPtr Not() {
    if (Keyword("NOT")) {
      Take();
      Nesting level(*this);
      return Node(Expr::Kind::kNot, Not());
    }
    return Comparison();
  }
  // A comparison takes one operator only. In "a = b = c" the second "=" is left over and fails at
  // the clause end or at ")".
  ExprPtr Comparison() {
    ExprPtr left = Primary();
    if (Keyword("IS")) {
      Take();
      bool negated = false;
      if (Keyword("NOT")) {
        Take();
        negated = true;
      }
      if (!Keyword("NULL")) FailWhere();
      Take();
      return Node(negated ? Expr::Kind::kIsNotNull : Expr::Kind::kIsNull, std::move(left));
    }
    // The lexer gives "<=", ">=" and "<>" as single tokens, so "<" never matches their first
    // character.
    static const std::pair<std::string_view, CompareOp> kOps[] = {{"=", CompareOp::kEq},  {"<>", CompareOp::kNe},
                                                                  {"<", CompareOp::kLt},  {">", CompareOp::kGt},
                                                                  {"<=", CompareOp::kLe}, {">=", CompareOp::kGe}};
    for (const auto& [text, op] : kOps) {
      if (Symbol(text)) {
        Take();
        ExprPtr right = Primary();
        ExprPtr e = Node(Expr::Kind::kCompare, std::move(left), std::move(right));
        e->op = op;
        return e;
      }
    }
    return left;
  }
  ExprPtr Primary() {
    auto e = std::make_unique<Expr>();
    const Token& t = Peek();
    if (t.kind == Tok::kSymbol && t.text == "(") {
      Take();
      Nesting level(*this);
      ExprPtr inner = Or();
      if (!Symbol(")")) FailWhere();
      Take();
      return inner;
    }
    if (t.kind == Tok::kString) {
      e->literal = Value::Text(Take().text);
      return e;
    }
    bool negative = false;
    // A sign is accepted only before a number, so "-a" fails. The sign stays a separate symbol
    // token, which the shape key records and Filler reads back.
    if (t.kind == Tok::kSymbol && (t.text == "-" || t.text == "+")) {
      negative = Take().text == "-";
      if (Peek().kind != Tok::kNumber) FailWhere();
    }
    if (Peek().kind == Tok::kNumber) {
      e->literal = NumberLiteral(Take().text, negative);
      return e;
    }
    // The value is read while the token is still current, before Take moves past it.
    if (Keyword("TRUE") || Keyword("FALSE")) {
      e->literal = Value::Boolean(Keyword("TRUE"));
      Take();
      return e;
    }
    if (Keyword("NULL")) {
      Take();
      e->literal = Value::Null();
      return e;
    }
    // `t` is still the current token here, because the sign path above either failed or returned.
    if (IsName(t) && !IsReserved(t)) {
      e->kind = Expr::Kind::kColumn;
      if (!ColumnName(e->column) || e->column.name == "*") FailWhere();
      return e;
    }
    FailWhere();
  }

  std::string_view sql_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  // Set only while the condition is being parsed, so failures outside it quote no text.
  const std::string* where_text_ = nullptr;
  int nesting_ = 0;
  size_t where_begin_ = kNone, where_end_ = kNone;
};

// The program sends the same statements again and again with other values in them. A
// statement's shape is its tokens with the texts and numbers left out; a statement parsed
// once is kept by its shape, and one of the same shape is that parse with its own values.
struct Shape {
  SelectStatement statement;
  size_t where_begin = Parser::kNone, where_end = Parser::kNone;
};

struct Shapes {
  std::mutex mutex;
  // Shapes are shared, so a statement keeps its shape after the map drops it.
  std::unordered_map<std::string, std::shared_ptr<const Shape>> by_key;
};
// When the map is full it is emptied as a whole (see below), not trimmed by one entry.
constexpr size_t kMaxShapes = 64;

Shapes& TheShapes() {
  // Allocated once and never freed, so the map is never destroyed, even at exit.
  static Shapes* s = new Shapes();
  return *s;
}

// Empty for a statement that cannot be parsed (its failure is left to the parser).
std::string ShapeKey(const std::vector<Token>& toks) {
  // Each token adds its kind as a digit. Names and symbols also add their text and a '\0', which
  // keeps "ab"+"c" apart from "a"+"bc". So "WHERE b = 5" and "WHERE b = 7" share a key, while
  // names written in another case do not.
  std::string key;
  key.reserve(toks.size() * 8);
  for (const Token& t : toks) {
    switch (t.kind) {
      case Tok::kBadString:
      case Tok::kBadBracket:
      case Tok::kBadChar:
        return {};
      case Tok::kString:
      case Tok::kNumber:
        key += static_cast<char>('0' + static_cast<int>(t.kind));
        break;
      default:
        key += static_cast<char>('0' + static_cast<int>(t.kind));
        key += t.text;
        key += '\0';
    }
  }
  return key;
}

// Recursion here is bounded by kMaxConditionDepth, which was enforced while the tree was parsed.
ExprPtr Clone(const Expr& e) {
  auto c = std::make_unique<Expr>();
  c->kind = e.kind;
  c->literal = e.literal;
  c->column = e.column;
  c->field = e.field;
  c->op = e.op;
  c->depth = e.depth;
  if (e.left) c->left = Clone(*e.left);
  if (e.right) c->right = Clone(*e.right);
  return c;
}

// The statement without its shape; its condition a copy of its own.
SelectStatement Copy(const SelectStatement& t) {
  // The shape is not copied, so the copy starts with none.
  SelectStatement st;
  st.columns = t.columns;
  st.table = t.table;
  st.where_text = t.where_text;
  st.order_by = t.order_by;
  if (t.where) st.where = Clone(*t.where);
  return st;
}

// Puts the values of `toks` into the literals of a copy of the shape's condition, in the
// order they were written (the order the tree holds them from left to right). True, False
// and Null are part of the shape.
class Filler {
 public:
  explicit Filler(const std::vector<Token>& toks) : toks_(toks) {}
  // Visits node, then left, then right, which meets literals in the order they were written. Text
  // literals need a kString token and numeric ones a kNumber token. True, False and Null take
  // none. Any mismatch returns false.
  bool Fill(Expr& e) {
    if (e.kind == Expr::Kind::kLiteral && !e.literal.is_null()) {
      if (e.literal.is_text()) {
        const Token* t = Next();
        if (!t || t->kind != Tok::kString) return false;
        e.literal = Value::Text(t->text);
      } else if (e.literal.type() == DataType::kLong || e.literal.type() == DataType::kDouble) {
        const Token* t = Next();
        if (!t || t->kind != Tok::kNumber) return false;
        const size_t at = static_cast<size_t>(t - toks_.data());
        // Equal keys mean equal sign symbols, so the token before the number gives its sign. For
        // example, a kept "b = -5" filled from "b = -7" gives Long -7.
        const bool negative = at > 0 && toks_[at - 1].kind == Tok::kSymbol && toks_[at - 1].text == "-";
        e.literal = NumberLiteral(t->text, negative);
      }
    }
    return (!e.left || Fill(*e.left)) && (!e.right || Fill(*e.right));
  }
  // Fails when the text holds more strings or numbers than the shape has literals.
  bool AllUsed() { return Next() == nullptr; }

 private:
  const Token* Next() {
    while (next_ < toks_.size() && toks_[next_].kind != Tok::kString && toks_[next_].kind != Tok::kNumber) ++next_;
    return next_ < toks_.size() ? &toks_[next_++] : nullptr;
  }
  const std::vector<Token>& toks_;
  size_t next_ = 0;
};

}  // namespace

SelectStatement ParseSelectAfresh(std::string_view sql) { return Parser(sql).Statement(); }

// Statements with bad tokens get empty keys and are parsed directly, which is where their failure
// is raised.
SelectStatement ParseSelect(std::string_view sql) {
  std::vector<Token> toks = Lex(sql);
  const std::string key = ShapeKey(toks);
  if (key.empty()) return Parser(sql, std::move(toks)).Statement();
  Shapes& shapes = TheShapes();
  std::shared_ptr<const Shape> shape;
  {
    // The lock covers only the lookup. Copying and filling happen outside it, and the shared_ptr
    // keeps the shape alive even if the map is cleared meanwhile.
    std::lock_guard<std::mutex> lock(shapes.mutex);
    auto it = shapes.by_key.find(key);
    if (it != shapes.by_key.end()) shape = it->second;
  }
  if (shape) {
    SelectStatement st = Copy(shape->statement);
    Filler filler(toks);
    if (st.where) {
      // Equal keys mean equal token sequences, so the kept token indices cut the condition out of
      // this text.
      st.where_text = Parser::WhereText(sql, toks, shape->where_begin, shape->where_end);
      // A statement that does not fit the shape is parsed afresh and not stored.
      if (!filler.Fill(*st.where)) return Parser(sql, std::move(toks)).Statement();
    }
    if (!filler.AllUsed()) return Parser(sql, std::move(toks)).Statement();
    // Sharing the kept shape lets later steps reuse work they have keyed by it, such as the
    // bindings in query.cc.
    st.shape = std::move(shape);
    return st;
  }
  Parser parser(sql, toks);
  // If parsing throws, nothing is stored, so failing statements never become shapes.
  SelectStatement st = parser.Statement();
  auto kept = std::make_shared<Shape>();
  // A separate copy is kept, since the returned statement's tree is changed later, for example
  // when its fields are bound.
  kept->statement = Copy(st);
  kept->where_begin = parser.where_begin();
  kept->where_end = parser.where_end();
  st.shape = kept;
  std::lock_guard<std::mutex> lock(shapes.mutex);
  if (shapes.by_key.size() >= kMaxShapes) shapes.by_key.clear();
  // If another thread stored the same key in the meantime, emplace leaves that entry in place.
  shapes.by_key.emplace(key, std::move(kept));
  return st;
}

}  // namespace tolvane::jet
