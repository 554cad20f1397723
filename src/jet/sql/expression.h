// Evaluating the expressions of statement.h as Access does: Null in arithmetic gives Null,
// & joins texts and takes Null for "", comparisons of text ignore case and trailing
// blanks, anything compared with Null is unknown, LIKE takes Access's wildcards (* ? # and
// [...] with ! for "not"). Names are bound to a table's fields once, before the rows.
//
// Failures: 3061 (unknown names, "Too few parameters"), 3464 (a comparison or arithmetic
// of values that do not go together), 3075 (a LIKE pattern with an unclosed '[').
#pragma once

#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/statement.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

// Binds the names of expressions to `table` (none: every name is unknown), collecting
// the unknown ones; Check() then fails with 3061 for them.
class ExprBinder {
 public:
  explicit ExprBinder(const TableDef* table) : table_(table) {}
  void Bind(SqlExpr& e);
  void Check() const;

 private:
  const TableDef* table_;
  std::vector<std::string> unknown_;
};

// The values of the row an expression is evaluated on.
class RowValues {
 public:
  virtual ~RowValues() = default;
  virtual const Value& Field(int i) = 0;
};

// The value of `e` on `row`, into `out`.
void EvaluateExpr(const SqlExpr& e, RowValues& row, Value& out);
// `e` as a condition.
Truth TestExpr(const SqlExpr& e, RowValues& row);

// Access's LIKE, without regard to case: `pattern` of * ? # [abc] [a-z] [!x].
bool LikeMatch(std::string_view text, std::string_view pattern);

}  // namespace tolvane::jet
