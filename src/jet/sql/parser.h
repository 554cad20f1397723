// A query statement parsed, its names not yet looked up:
//   SELECT t.* | t.col, ... FROM t [WHERE expr] [ORDER BY t.col [ASC|DESC], ...] [;]
// with parentheses, AND, OR, NOT, = <> < > <= >=, IS [NOT] NULL, texts, numbers, True,
// False and Null in the condition. Keywords and names ignore case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/value.h"

namespace tolvane::jet {

struct ColumnRef {
  std::string qualifier;  // empty when the name stands alone
  std::string name;       // "*" for all columns
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class CompareOp { kEq, kNe, kLt, kGt, kLe, kGe };

struct Expr {
  enum class Kind { kLiteral, kColumn, kCompare, kAnd, kOr, kNot, kIsNull, kIsNotNull };
  Kind kind = Kind::kLiteral;
  Value literal;
  ColumnRef column;
  int field = -1;  // once bound: index into the table's fields
  CompareOp op = CompareOp::kEq;
  ExprPtr left, right;
  int depth = 1;  // of the tree below and including this node
};

// How deep a condition may nest, in tree levels and in parentheses or NOTs written, so
// that parsing, evaluating and freeing it stay within a small stack (1 MB on Windows).
inline constexpr int kMaxConditionDepth = 200;

struct OrderKey {
  ColumnRef column;
  bool descending = false;
  int field = -1;
};

struct SelectStatement {
  std::vector<ColumnRef> columns;
  std::string table;
  ExprPtr where;           // null without WHERE
  std::string where_text;  // as written, for failure messages
  std::vector<OrderKey> order_by;
  // The kept shape the statement was filled from or stored as (null when none): what is
  // worked out once per shape, such as its names bound to a table, is kept by it.
  std::shared_ptr<const void> shape;
};

// Syntax only: 3129 not a SELECT, 3141 a bad column list, 3131 a bad FROM, 3075 a bad
// condition (also one nested beyond kMaxConditionDepth), 3138 a bad ORDER BY, 3142 text
// after the end.
// A statement of a shape parsed before is that parse with its own values put in.
SelectStatement ParseSelect(std::string_view sql);
// The same, always parsed from its text (the plain path: RunQuery parses so when the
// pager's options ask for it; and to compare with).
SelectStatement ParseSelectAfresh(std::string_view sql);

}  // namespace tolvane::jet
