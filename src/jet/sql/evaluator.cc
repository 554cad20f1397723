/*
 * Binds condition trees to one table's fields and evaluates them on decoded rows using
 * three-valued logic. Binder walks an expression, resolves each column to a field index, records
 * unresolved names as parameters and rejects comparisons between different value kinds.
 * CheckUnknown then turns any recorded names into one error. Evaluator tests a bound tree against
 * the row its decoder holds, decoding each field at most once per row until NextRow. CompareValues
 * is shared by both paths and expects operands of one kind.
 */
#include "jet/sql/evaluator.h"

#include <string_view>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"

namespace tolvane::jet {
namespace {

// Every type not listed, Boolean and dates among them, counts as a number for comparison.
ValueKind KindOf(DataType t) {
  switch (t) {
    case DataType::kText:
    case DataType::kMemo:
      return ValueKind::kText;
    case DataType::kBinary:
    case DataType::kLongBinary:
      return ValueKind::kBinary;
    case DataType::kGuid:
      return ValueKind::kGuid;
    default:
      return ValueKind::kNumber;
  }
}

[[noreturn]] void Mismatch() {
  throw Error(errc::kTypeMismatchInCriteria, "Data type mismatch in criteria expression.");
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

int Binder::Resolve(const ColumnRef& c) {
  // A qualifier naming another table is handled like an unknown name, and the noted name keeps the
  // qualifier.
  if (!c.qualifier.empty() && !SameName(c.qualifier, table_.name())) {
    Unknown(c.qualifier + "." + c.name);
    return -1;
  }
  const int i = table_.FindField(c.name);
  if (i < 0) Unknown(c.qualifier.empty() ? c.name : c.qualifier + "." + c.name);
  return i;
}

ValueKind Binder::Bind(Expr& e) {
  switch (e.kind) {
    case Expr::Kind::kLiteral:
      return e.literal.is_null() ? ValueKind::kAny : KindOf(e.literal.type());
    case Expr::Kind::kColumn:
      e.field = Resolve(e.column);
      return e.field < 0 ? ValueKind::kAny : KindOf(table_.fields()[e.field].type);
    case Expr::Kind::kCompare: {
      const ValueKind a = Bind(*e.left);
      const ValueKind b = Bind(*e.right);
      // kAny stands for a Null literal or an unresolved column, which compares with any kind; a
      // Text column against a number literal fails here.
      if (a != ValueKind::kAny && b != ValueKind::kAny && a != b) Mismatch();
      // A comparison gives a Boolean, which counts as a number, so it can itself be compared with
      // numbers or used as a condition.
      return ValueKind::kNumber;
    }
    case Expr::Kind::kAnd:
    case Expr::Kind::kOr:
      Condition(*e.left);
      Condition(*e.right);
      return ValueKind::kNumber;
    case Expr::Kind::kNot:
      Condition(*e.left);
      return ValueKind::kNumber;
    case Expr::Kind::kIsNull:
    case Expr::Kind::kIsNotNull:
      Bind(*e.left);
      return ValueKind::kNumber;
  }
  return ValueKind::kAny;
}

void Binder::Condition(Expr& e) {
  const ValueKind k = Bind(e);
  if (k != ValueKind::kNumber && k != ValueKind::kAny) Mismatch();
}

void Binder::CheckUnknown() const {
  if (!unknown_.empty()) {
    throw Error(errc::kTooFewParameters, "Too few parameters. Expected " + std::to_string(unknown_.size()) + ".",
                "DAO.Database", unknown_.front());
  }
}

void Binder::Unknown(const std::string& name) {
  for (const auto& u : unknown_) {
    // Names are kept once each, matched with SameName, in the order first met; CheckUnknown
    // reports their count and the first one.
    if (SameName(u, name)) return;
  }
  unknown_.push_back(name);
}

int CompareValues(const Value& a, const Value& b) {
  // Trailing blanks are dropped from both sides before the case-free compare, so "abc  " equals
  // "ABC". b is read as text too, which binding ensures for comparisons.
  if (a.is_text()) return CompareTextNoCase(TrimTrailingBlanks(a.text()), TrimTrailingBlanks(b.text()));
  if (KindOf(a.type()) == ValueKind::kNumber) {
    if (a.type() == DataType::kDecimal || b.type() == DataType::kDecimal) {
      // Exact, as DAO compares a Decimal with any number: a double has 15 to 17 digits.
      Decimal x, y;
      // Both sides go through exact decimal text; if either fails to parse, the compare falls back
      // to doubles below.
      if (ParseDecimal(ExactNumberText(a), kMaxDecimalPrecision, kScaleOfText, x) == DecimalParse::kOk &&
          ParseDecimal(ExactNumberText(b), kMaxDecimalPrecision, kScaleOfText, y) == DecimalParse::kOk) {
        return CompareDecimals(x, y);
      }
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const auto x = a.bytes(), y = b.bytes();
  return x < y ? -1 : x > y ? 1 : 0;
}

const Value& Evaluator::Field(int i) {
  // Same stamping scheme as the recordset: stamp_ starts at 0 and generation_ at 1, so a field is
  // decoded on first use after each NextRow.
  if (stamp_[i] != generation_) {
    decoder_.Decode(i, values_[i]);
    stamp_[i] = generation_;
  }
  return values_[i];
}

Truth Evaluator::Test(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::kAnd: {
      const Truth a = Test(*e.left);
      // False on the left decides AND without evaluating the right; Unknown AND False is False,
      // and Unknown AND True is Unknown.
      if (a == Truth::kFalse) return a;
      const Truth b = Test(*e.right);
      if (b == Truth::kFalse) return b;
      return a == Truth::kTrue && b == Truth::kTrue ? Truth::kTrue : Truth::kUnknown;
    }
    case Expr::Kind::kOr: {
      const Truth a = Test(*e.left);
      if (a == Truth::kTrue) return a;
      const Truth b = Test(*e.right);
      if (b == Truth::kTrue) return b;
      return a == Truth::kFalse && b == Truth::kFalse ? Truth::kFalse : Truth::kUnknown;
    }
    case Expr::Kind::kNot: {
      const Truth a = Test(*e.left);
      return a == Truth::kUnknown ? a : a == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
    }
    case Expr::Kind::kIsNull:
    case Expr::Kind::kIsNotNull: {
      Value scratch;
      const bool null = Operand(*e.left, scratch).is_null();
      // IS NULL and IS NOT NULL never give Unknown.
      return null == (e.kind == Expr::Kind::kIsNull) ? Truth::kTrue : Truth::kFalse;
    }
    case Expr::Kind::kCompare: {
      Value scratch_a, scratch_b;
      const Value& a = Operand(*e.left, scratch_a);
      const Value& b = Operand(*e.right, scratch_b);
      if (a.is_null() || b.is_null()) return Truth::kUnknown;
      return Holds(e.op, CompareValues(a, b)) ? Truth::kTrue : Truth::kFalse;
    }
    case Expr::Kind::kLiteral:
    case Expr::Kind::kColumn: {
      Value scratch;
      const Value& v = Operand(e, scratch);
      if (v.is_null()) return Truth::kUnknown;
      // A bare value used as a condition is true when nonzero, so a Boolean column holding True
      // (-1) passes.
      return v.AsDouble() != 0 ? Truth::kTrue : Truth::kFalse;
    }
  }
  return Truth::kUnknown;
}

const Value& Evaluator::Operand(const Expr& e, Value& scratch) {
  if (e.kind == Expr::Kind::kLiteral) return e.literal;
  if (e.kind == Expr::Kind::kColumn) return Field(e.field);
  const Truth t = Test(e);
  // The nested condition's truth becomes a Boolean value in the caller's scratch, which must
  // outlive the returned reference.
  if (t == Truth::kUnknown)
    scratch.SetNull(DataType::kBoolean);
  else
    scratch.SetBoolean(t == Truth::kTrue);
  return scratch;
}

}  // namespace tolvane::jet
