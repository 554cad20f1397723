// Access SQL statements that change a database, and scripts of them: INSERT, UPDATE,
// DELETE, SELECT with Access's expressions (arithmetic, & for text, LIKE, IN, BETWEEN),
// and the data-definition statements (CREATE / DROP TABLE and INDEX, ALTER TABLE). A
// script is split into statements at ';' (comments -- and /* */ left out); each is parsed
// when its turn comes, so a syntax error is the failure of its own statement. This is a
// separate parser from ParseSelect, whose path the program uses and which stays as it is.
//
// Syntax failures carry Access's numbers: 3129 not a known statement, 3075 a bad
// expression, 3134 INSERT INTO, 3144 UPDATE, 3131 FROM, 3290 CREATE TABLE, 3291 CREATE
// INDEX, 3292 a field definition, 3293 ALTER TABLE, 3295 DROP, 3138 ORDER BY, 3142 text
// after the end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/value.h"
#include "jet/sql/parser.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

struct SqlExpr;
using SqlExprPtr = std::unique_ptr<SqlExpr>;

struct SqlExpr {
  enum class Kind {
    kLiteral,
    kColumn,
    kNegate,
    kArith,
    kConcat,
    kCompare,
    kAnd,
    kOr,
    kNot,
    kLike,
    kIsNull,
    kIn,
    kBetween
  };
  Kind kind = Kind::kLiteral;
  Value literal;
  ColumnRef column;
  int field = -1;  // once bound
  char arith = 0;  // + - * /
  CompareOp op = CompareOp::kEq;
  bool negated = false;          // NOT LIKE, IS NOT NULL, NOT IN, NOT BETWEEN
  std::vector<SqlExprPtr> args;  // operands, left to right
};

// An index or key as a statement declares it.
struct KeyDef {
  std::string name;  // empty: the engine's name for it
  std::vector<std::string> columns;
  std::vector<bool> descending;
  bool primary = false, unique = false, required = false, ignore_nulls = false;
};

struct SqlStatement {
  enum class Kind {
    kSelect,
    kInsert,
    kUpdate,
    kDelete,
    kCreateTable,
    kCreateIndex,
    kDropTable,
    kDropIndex,
    kAddColumn,
    kDropColumn
  };
  Kind kind = Kind::kSelect;
  std::string table;
  // SELECT: its columns ("*" for all), condition and order.
  std::vector<ColumnRef> select;
  SqlExprPtr where;  // SELECT, UPDATE, DELETE; null without WHERE
  std::vector<OrderKey> order_by;
  // INSERT: the columns named (none: all) and the values; UPDATE: the columns set, each
  // with its expression in `values`.
  std::vector<std::string> columns;
  std::vector<SqlExprPtr> values;
  std::unique_ptr<SqlStatement> source;  // INSERT ... SELECT
  // CREATE TABLE, ALTER TABLE ADD (one field): the fields, their keys and the constraints.
  std::vector<Field> fields;
  std::vector<KeyDef> keys;
  // CREATE INDEX; DROP INDEX and ALTER TABLE DROP name what they drop.
  KeyDef index;
  std::string name;
};

// A script split into its statements.
class SqlScript {
 public:
  explicit SqlScript(std::string_view text);

  size_t size() const { return pieces_.size(); }
  // Where statement `i` begins, from 1.
  size_t line(size_t i) const { return pieces_[i].line; }
  size_t column(size_t i) const { return pieces_[i].column; }
  std::string_view text(size_t i) const { return pieces_[i].text; }
  // Statement `i` parsed; its syntax failures thrown.
  SqlStatement Parse(size_t i) const;

 private:
  struct Piece {
    std::string text;
    size_t line = 1, column = 1;
  };
  std::vector<Piece> pieces_;
};

// One statement, alone.
SqlStatement ParseSqlStatement(std::string_view text);

// An expression alone (a column's DefaultValue); its syntax failures thrown.
SqlExprPtr ParseSqlExpression(std::string_view text);

// Names a type of CREATE TABLE (TEXT, LONG, COUNTER, ...) as a field; false when unknown.
bool SqlTypeField(std::string_view type, Field& field);

}  // namespace tolvane::jet
