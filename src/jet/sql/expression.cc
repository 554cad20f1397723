/*
 * Evaluates general SQL expressions over a row: arithmetic, concatenation, comparison, LIKE, IN,
 * BETWEEN and Null tests, with Null carried through as Unknown. ExprBinder resolves column names
 * against an optional table and collects the rest as parameters for Check to report. EvaluateExpr
 * computes a value and hands any condition to TestExpr. TestExpr computes a Truth and hands plain
 * values back to EvaluateExpr, so the two recurse into each other. Arithmetic picks the result
 * type from the operand types, and LikeMatch applies the pattern syntax to case-folded code
 * points.
 */
#include "jet/sql/expression.h"

#include <cmath>
#include <cstdlib>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"

namespace tolvane::jet {
namespace {

[[noreturn]] void Mismatch() {
  throw Error(errc::kTypeMismatchInCriteria, "Data type mismatch in criteria expression.");
}

bool IsWhole(DataType t) {
  return t == DataType::kBoolean || t == DataType::kByte || t == DataType::kInteger || t == DataType::kLong;
}

// A value of a kind compared as a number: numbers, Booleans, dates, Currency.
bool Numeric(const Value& v) {
  return !v.is_text() && v.type() != DataType::kBinary && v.type() != DataType::kLongBinary &&
         v.type() != DataType::kGuid;
}

// Text that is a number whole ("12", " 1.5E3 "), as arithmetic takes it.
bool TextNumber(const std::string& s, double& out) {
  // strtod skips leading whitespace itself, and only spaces may follow the number, so " 1.5E3 "
  // passes and "12abc" does not.
  const char* begin = s.c_str();
  char* end = nullptr;
  out = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  return *end == '\0';
}

double NumberOf(const Value& v) {
  if (Numeric(v)) return v.AsDouble();
  double d = 0;
  if (v.is_text() && TextNumber(v.text(), d)) return d;
  // Binary, GUID and non-numeric text cannot take part in arithmetic.
  Mismatch();
}

void Arithmetic(char op, const Value& a, const Value& b, Value& out) {
  if (a.is_null() || b.is_null()) {
    out.SetNull(DataType::kDouble);
    return;
  }
  // Only + with both sides text concatenates; "2" + 3 converts "2" and gives 5 as a Double.
  if (op == '+' && a.is_text() && b.is_text()) {
    out.SetText(a.text() + b.text());
    return;
  }
  const double x = NumberOf(a), y = NumberOf(b);
  double r = 0;
  switch (op) {
    case '+':
      r = x + y;
      break;
    case '-':
      r = x - y;
      break;
    case '*':
      r = x * y;
      break;
    default:
      // Any operator other than +, - and * is taken as division.
      if (y == 0) throw Error(11, "Division by zero");
      r = x / y;
  }
  const bool a_date = a.type() == DataType::kDate, b_date = b.type() == DataType::kDate;
  // A Date plus a number (either order) and a Date minus a number stay Dates; a Date minus a Date
  // falls through to a number.
  if ((op == '+' && (a_date != b_date)) || (op == '-' && a_date && !b_date)) {
    out.SetDate(r);
  } else if (op != '/' && IsWhole(a.type()) && IsWhole(b.type()) && r >= -2147483648.0 && r <= 2147483647.0) {
    out.SetLong(static_cast<int32_t>(r));
  } else {
    out.SetDouble(r);
  }
}

Truth Compare(CompareOp op, const Value& a, const Value& b) {
  if (a.is_null() || b.is_null()) return Truth::kUnknown;
  // Numbers, Booleans and dates compare with each other but not with text, and text compares only
  // with text.
  if (Numeric(a) != Numeric(b) || a.is_text() != b.is_text()) Mismatch();
  return Holds(op, CompareValues(a, b)) ? Truth::kTrue : Truth::kFalse;
}

Truth Negate(Truth t, bool negated) {
  if (!negated || t == Truth::kUnknown) return t;
  return t == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
}

std::vector<uint32_t> CodePoints(std::string_view s) {
  std::vector<uint32_t> out;
  // Folding case here applies to text and pattern alike, so LIKE ignores case.
  for (size_t i = 0; i < s.size();) out.push_back(FoldCase(NextCodePoint(s, i)));
  return out;
}

// One pattern element at `p` against character `c`; `p` moves past it.
bool MatchOne(const std::vector<uint32_t>& pat, size_t& p, uint32_t c) {
  const uint32_t x = pat[p];
  if (x == '?') {
    ++p;
    return true;
  }
  if (x == '#') {
    ++p;
    return c >= '0' && c <= '9';
  }
  if (x != '[') {
    ++p;
    return x == c;
  }
  size_t q = p + 1;
  bool negate = false;
  // "[!" negates the class.
  if (q < pat.size() && pat[q] == '!') {
    negate = true;
    ++q;
  }
  bool hit = false;
  bool first = true;
  // A ']' right after '[' or '[!' is a literal member, so "[]]" matches ']'. A range needs a '-'
  // followed by an end that is not ']', so "[a-]" means 'a' or '-'.
  for (; q < pat.size() && (pat[q] != ']' || first); first = false) {
    if (q + 2 < pat.size() && pat[q + 1] == '-' && pat[q + 2] != ']') {
      hit = hit || (c >= pat[q] && c <= pat[q + 2]);
      q += 3;
    } else {
      hit = hit || c == pat[q];
      ++q;
    }
  }
  // Running off the pattern without a closing ']' fails with "Invalid pattern string".
  if (q >= pat.size()) {
    throw Error(errc::kSyntaxInQuery, "Invalid pattern string.");
  }
  p = q + 1;
  // For example, "[!a-c]" against 'd' finds no hit, and the negation makes it a match.
  return hit != negate;
}

bool Like(const std::vector<uint32_t>& s, size_t i, const std::vector<uint32_t>& pat, size_t p) {
  while (p < pat.size()) {
    if (pat[p] == '*') {
      while (p < pat.size() && pat[p] == '*') ++p;
      if (p == pat.size()) return true;
      // Otherwise each later start in the text is tried for the rest of the pattern, backtracking
      // until one succeeds.
      for (size_t k = i; k < s.size(); ++k) {
        if (Like(s, k, pat, p)) return true;
      }
      return false;
    }
    if (i >= s.size()) return false;
    if (!MatchOne(pat, p, s[i])) return false;
    ++i;
  }
  // Without a '*', the pattern must use up the text exactly: "a?" matches "ab" but not "abc".
  return i == s.size();
}

}  // namespace

bool LikeMatch(std::string_view text, std::string_view pattern) {
  return Like(CodePoints(text), 0, CodePoints(pattern), 0);
}

void ExprBinder::Bind(SqlExpr& e) {
  if (e.kind == SqlExpr::Kind::kColumn) {
    const ColumnRef& c = e.column;
    // With no table, every column is unknown, and so is one whose qualifier names another table.
    const bool same_table = c.qualifier.empty() || (table_ && SameName(c.qualifier, table_->name()));
    e.field = table_ && same_table ? table_->FindField(c.name) : -1;
    if (e.field < 0) {
      const std::string name = c.qualifier.empty() ? c.name : c.qualifier + "." + c.name;
      bool known = false;
      // Each name is noted once, matched with SameName.
      for (const auto& u : unknown_) known = known || SameName(u, name);
      if (!known) unknown_.push_back(name);
    }
  }
  for (auto& a : e.args) Bind(*a);
}

void ExprBinder::Check() const {
  if (!unknown_.empty()) {
    throw Error(errc::kTooFewParameters, "Too few parameters. Expected " + std::to_string(unknown_.size()) + ".",
                "DAO.Database", unknown_.front());
  }
}

void EvaluateExpr(const SqlExpr& e, RowValues& row, Value& out) {
  switch (e.kind) {
    case SqlExpr::Kind::kLiteral:
      out = e.literal;
      return;
    case SqlExpr::Kind::kColumn:
      out = row.Field(e.field);
      return;
    case SqlExpr::Kind::kNegate: {
      EvaluateExpr(*e.args[0], row, out);
      if (out.is_null()) return;
      // Negation is computed as 0 - x, so whole-number types stay Long where the result fits.
      const Value zero = Value::Long(0);
      Value operand = out;
      Arithmetic('-', zero, operand, out);
      return;
    }
    case SqlExpr::Kind::kArith:
    case SqlExpr::Kind::kConcat: {
      Value a, b;
      EvaluateExpr(*e.args[0], row, a);
      EvaluateExpr(*e.args[1], row, b);
      if (e.kind == SqlExpr::Kind::kArith) {
        Arithmetic(e.arith, a, b, out);
      } else if (a.is_null() && b.is_null()) {
        out.SetNull(DataType::kText);
      } else {
        out.SetText((a.is_text() ? a.text() : a.ToText()) + (b.is_text() ? b.text() : b.ToText()));
      }
      return;
    }
    default: {
      // Any other kind is a condition, turned into a Boolean, or into a Null Boolean for Unknown.
      const Truth t = TestExpr(e, row);
      if (t == Truth::kUnknown)
        out.SetNull(DataType::kBoolean);
      else
        out.SetBoolean(t == Truth::kTrue);
    }
  }
}

Truth TestExpr(const SqlExpr& e, RowValues& row) {
  switch (e.kind) {
    case SqlExpr::Kind::kAnd: {
      const Truth a = TestExpr(*e.args[0], row);
      // Same three-valued rules as the condition evaluator: False decides AND, True decides OR,
      // and otherwise Unknown spreads.
      if (a == Truth::kFalse) return a;
      const Truth b = TestExpr(*e.args[1], row);
      if (b == Truth::kFalse) return b;
      return a == Truth::kTrue && b == Truth::kTrue ? Truth::kTrue : Truth::kUnknown;
    }
    case SqlExpr::Kind::kOr: {
      const Truth a = TestExpr(*e.args[0], row);
      if (a == Truth::kTrue) return a;
      const Truth b = TestExpr(*e.args[1], row);
      if (b == Truth::kTrue) return b;
      return a == Truth::kFalse && b == Truth::kFalse ? Truth::kFalse : Truth::kUnknown;
    }
    case SqlExpr::Kind::kNot:
      return Negate(TestExpr(*e.args[0], row), true);
    case SqlExpr::Kind::kIsNull: {
      Value v;
      EvaluateExpr(*e.args[0], row, v);
      return Negate(v.is_null() ? Truth::kTrue : Truth::kFalse, e.negated);
    }
    case SqlExpr::Kind::kCompare: {
      Value a, b;
      EvaluateExpr(*e.args[0], row, a);
      EvaluateExpr(*e.args[1], row, b);
      return Compare(e.op, a, b);
    }
    case SqlExpr::Kind::kLike: {
      Value a, b;
      EvaluateExpr(*e.args[0], row, a);
      EvaluateExpr(*e.args[1], row, b);
      if (a.is_null() || b.is_null()) return Truth::kUnknown;
      const std::string text = a.is_text() ? a.text() : a.ToText();
      const std::string pattern = b.is_text() ? b.text() : b.ToText();
      return Negate(LikeMatch(text, pattern) ? Truth::kTrue : Truth::kFalse, e.negated);
    }
    case SqlExpr::Kind::kIn: {
      Value a, b;
      EvaluateExpr(*e.args[0], row, a);
      if (a.is_null()) return Truth::kUnknown;
      Truth r = Truth::kFalse;
      for (size_t k = 1; k < e.args.size() && r != Truth::kTrue; ++k) {
        EvaluateExpr(*e.args[k], row, b);
        const Truth t = Compare(CompareOp::kEq, a, b);
        // Unknown sticks once seen unless a later item matches: 5 IN (1, Null, 5) is True, 5 IN
        // (1, Null) is Unknown, and so is 5 NOT IN (1, Null).
        if (t == Truth::kTrue || r == Truth::kFalse) r = t;
      }
      return Negate(r, e.negated);
    }
    case SqlExpr::Kind::kBetween: {
      Value a, low, high;
      EvaluateExpr(*e.args[0], row, a);
      EvaluateExpr(*e.args[1], row, low);
      EvaluateExpr(*e.args[2], row, high);
      const Truth x = Compare(CompareOp::kGe, a, low), y = Compare(CompareOp::kLe, a, high);
      Truth r = Truth::kUnknown;
      // A Null bound gives Unknown only if the other bound does not already rule the value out, so
      // 5 BETWEEN 6 AND Null is False.
      if (x == Truth::kFalse || y == Truth::kFalse)
        r = Truth::kFalse;
      else if (x == Truth::kTrue && y == Truth::kTrue)
        r = Truth::kTrue;
      return Negate(r, e.negated);
    }
    default: {
      Value v;
      EvaluateExpr(e, row, v);
      if (v.is_null()) return Truth::kUnknown;
      // A value used as a condition must be numeric; text or binary here is a type mismatch.
      if (!Numeric(v)) Mismatch();
      return v.AsDouble() != 0 ? Truth::kTrue : Truth::kFalse;
    }
  }
}

}  // namespace tolvane::jet
