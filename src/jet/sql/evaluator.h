// A parsed statement against one table: its names bound to the table's fields, and its
// condition evaluated row by row as Access does. Text compares without case and trailing
// blanks; a number compared with text is the failure 3464 (Access does not convert);
// anything compared with Null is unknown, and so is NOT of unknown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/sql/parser.h"
#include "jet/table/definition.h"
#include "jet/table/row_decoder.h"

namespace tolvane::jet {

// What kind of value an expression gives, as far as comparisons care.
enum class ValueKind { kAny, kText, kNumber, kBinary, kGuid };

class Binder {
 public:
  explicit Binder(const TableDef& table) : table_(table) {}

  // The field a column names; -1 (noted as an unknown name) when there is none.
  int Resolve(const ColumnRef& column);
  // Binds the names of a condition; 3464 when it compares values of different kinds or
  // uses a value that is not a number or Boolean as a condition.
  void Condition(Expr& e);
  // 3061 "Too few parameters" when any name was unknown: Access takes those for parameters.
  void CheckUnknown() const;

 private:
  ValueKind Bind(Expr& e);
  void Unknown(const std::string& name);

  const TableDef& table_;
  std::vector<std::string> unknown_;
};

enum class Truth { kFalse, kTrue, kUnknown };

// Orders two values of one kind, neither null.
int CompareValues(const Value& a, const Value& b);

// Whether `op` holds of two values that CompareValues ordered as `c`.
inline bool Holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::kEq:
      return c == 0;
    case CompareOp::kNe:
      return c != 0;
    case CompareOp::kLt:
      return c < 0;
    case CompareOp::kGt:
      return c > 0;
    case CompareOp::kLe:
      return c <= 0;
    case CompareOp::kGe:
      return c >= 0;
  }
  return false;
}

// Evaluates bound expressions on the row a decoder has loaded, decoding each field once.
class Evaluator {
 public:
  Evaluator(RowDecoder& decoder, size_t fields) : decoder_(decoder), values_(fields), stamp_(fields, 0) {}

  // The decoder has loaded another row.
  void NextRow() { ++generation_; }
  const Value& Field(int i);
  Truth Test(const Expr& e);

 private:
  // A value: a literal, a column, or a condition as Access's True (-1) / False (0) / Null.
  const Value& Operand(const Expr& e, Value& scratch);

  RowDecoder& decoder_;
  std::vector<Value> values_;
  std::vector<uint32_t> stamp_;
  uint32_t generation_ = 1;
};

}  // namespace tolvane::jet
