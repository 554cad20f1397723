/*
 * Runs a script of SQL statements against a database file through a DatabaseWriter that is created
 * when first needed. Run splits the script with SqlScript and parses each statement just before
 * running it. Execute then sends SELECT results to the sink, reports the changed-row count of
 * INSERT, UPDATE and DELETE, and hands data definition to Define. The changes sit in one
 * ChangeScope for the whole script, or in one scope per statement. On a failure, the writer and
 * the cached column defaults are dropped, and an Error is rethrown with the statement's line and
 * column.
 */
#include "jet/sql_script.h"

#include <algorithm>
#include <numeric>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/page/file.h"
#include "jet/sql/expression.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

// The fields of a row decoded as they are asked for, once each.
class DecodedRow : public RowValues {
 public:
  // Each Next starts a new generation, which makes every cached field stale without clearing the
  // vector. A field is decoded only when its stamp differs from the current generation. The
  // decoder must already be loaded with the row before Field is called.
  DecodedRow(RowDecoder& decoder, size_t fields) : decoder_(decoder), values_(fields), stamp_(fields, 0) {}
  void Next() { ++generation_; }
  const Value& Field(int i) override {
    if (stamp_[i] != generation_) {
      decoder_.Decode(static_cast<size_t>(i), values_[i]);
      stamp_[i] = generation_;
    }
    return values_[i];
  }

 private:
  RowDecoder& decoder_;
  std::vector<Value> values_;
  std::vector<uint32_t> stamp_;
  // Starts at 1 while every stamp starts at 0, so no field counts as decoded before the first
  // call.
  uint32_t generation_ = 1;
};

class ValuesRow : public RowValues {
 public:
  // Keeps a reference, so the vector must outlive this object.
  explicit ValuesRow(const std::vector<Value>& values) : values_(values) {}
  const Value& Field(int i) override { return values_[i]; }

 private:
  const std::vector<Value>& values_;
};

// Expressions with no row under them (VALUES, defaults): every name is unknown.
class NoRow : public RowValues {
 public:
  // Any column reference in a VALUES list or a default expression fails as a missing parameter.
  const Value& Field(int) override { throw Error(errc::kTooFewParameters, "Too few parameters. Expected 1."); }
};

[[noreturn]] void ValueCountMismatch() {
  throw Error(3346, "Number of query values and destination fields are not the same.");
}

// A column's DefaultValue where it is a constant; Null where it is not one (a function,
// a name) or there is none; a Yes/No column's default is False.
Value DefaultOf(const Field& f) {
  Value v;
  if (!f.default_value.empty() && !f.is_autonumber()) {
    std::string_view text = f.default_value;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    try {
      SqlExprPtr e = ParseSqlExpression(text);
      ExprBinder binder(nullptr);
      binder.Bind(*e);
      binder.Check();
      NoRow none;
      EvaluateExpr(*e, none, v);
    } catch (const Error&) {
      v = Value();
    }
  }
  if (v.is_null() && f.type == DataType::kBoolean) v = Value::Boolean(false);
  return v;
}

// A primary key is always made unique and required, even when the KeyDef does not set those flags.
IndexSpec ToIndexSpec(const KeyDef& k) {
  IndexSpec s;
  s.name = k.name;
  s.columns = k.columns;
  s.primary = k.primary;
  s.unique = k.unique || k.primary;
  s.required = k.required || k.primary;
  s.ignore_nulls = k.ignore_nulls;
  s.descending = k.descending;
  return s;
}

std::string Place(const SqlScript& script, size_t i) {
  return "line " + std::to_string(script.line(i)) + ", column " + std::to_string(script.column(i));
}

}  // namespace

SqlSession::SqlSession(std::string path, const Options& options) : path_(std::move(path)), options_(options) {}

SqlSession::~SqlSession() = default;

// The writer is created on the first use, and again on the next use after a failure has dropped
// it.
DatabaseWriter& SqlSession::Writer() {
  if (!writer_) writer_ = std::make_unique<DatabaseWriter>(path_, options_);
  return *writer_;
}

// With each set, every statement has its own scope, so a later failure keeps the statements
// already done. Without it, a single scope covers the script and everything is undone together. An
// empty script returns before any writer is opened.
void SqlSession::Run(std::string_view text, ScriptSink& sink, bool each) {
  const SqlScript script(text);
  if (script.size() == 0) return;
  std::unique_ptr<ChangeScope> whole;
  size_t i = 0;
  try {
    if (!each) whole = std::make_unique<ChangeScope>(Writer().session().pager().file());
    for (; i < script.size(); ++i) {
      // Parsing happens inside the loop, so the statements before a syntax error have already run.
      const SqlStatement st = script.Parse(i);
      std::unique_ptr<ChangeScope> own;
      if (each) own = std::make_unique<ChangeScope>(Writer().session().pager().file());
      Execute(st, sink);
      // Done is called only after Execute returns. A scope closed without Done undoes its changes.
      if (own) own->Done();
    }
    if (whole) whole->Done();
  } catch (const Error& e) {
    // The change is undone as the scopes close; the file then takes no more writes
    // through this writer, so the next statement opens it afresh.
    whole.reset();
    // whole is reset first because the scope works on the file that this writer holds. The
    // per-statement scope has already closed while the failure unwound out of the loop.
    writer_.reset();
    defaults_.clear();
    // A failure in whole->Done happens after the loop, with i equal to the statement count. The
    // min clamps it to the last statement.
    const std::string where = Place(script, std::min(i, script.size() - 1));
    throw Error(e.number(), e.what(), e.source(), e.detail().empty() ? where : where + ": " + e.detail());
  } catch (...) {
    whole.reset();
    writer_.reset();
    defaults_.clear();
    throw;
  }
}

void SqlSession::Execute(const SqlStatement& st, ScriptSink& sink) {
  // Reset for every statement; SELECT and definitions never report it through Changed.
  changed_ = 0;
  switch (st.kind) {
    case SqlStatement::Kind::kSelect: {
      std::vector<std::string> names;
      std::vector<std::vector<Value>> rows;
      Select(st, &names, rows);
      sink.Selected(names, rows);
      return;
    }
    case SqlStatement::Kind::kInsert:
      Insert(st);
      break;
    case SqlStatement::Kind::kUpdate:
      Update(st);
      break;
    case SqlStatement::Kind::kDelete:
      Delete(st);
      break;
    default:
      Define(st);
      return;
  }
  sink.Changed(changed_);
}

// Cached under the folded table name. Define and every failure clear the cache, because the
// table's fields may change.
const std::vector<Value>& SqlSession::DefaultsOf(const std::string& table) {
  const std::string key = FoldName(table);
  auto it = defaults_.find(key);
  if (it != defaults_.end()) return it->second;
  std::vector<Value> values;
  for (const Field& f : Writer().Table(table).table().fields()) values.push_back(DefaultOf(f));
  return defaults_[key] = std::move(values);
}

void SqlSession::Insert(const SqlStatement& st) {
  TableWriter& t = Writer().Table(st.table);
  const TableDef& def = t.table();
  std::vector<int> targets;
  // With no column list, the values target every field in order.
  if (st.columns.empty()) {
    targets.resize(def.fields().size());
    std::iota(targets.begin(), targets.end(), 0);
  } else {
    for (const auto& c : st.columns) {
      const int f = def.FindField(c);
      if (f < 0) {
        throw Error(3127, "The INSERT INTO statement contains the following unknown field name: '" + c +
                              "'.  Make sure you have typed the name correctly, and try the operation again.");
      }
      targets.push_back(f);
    }
  }
  const std::vector<Value>& defaults = DefaultsOf(st.table);
  std::vector<Value> row;
  if (!st.source) {
    // "INSERT INTO t (a, b) VALUES (1)" fails here, since 1 value does not match 2 fields.
    if (st.values.size() != targets.size()) ValueCountMismatch();
    // Bound with no table, so a column name in VALUES reaches NoRow and fails.
    ExprBinder binder(nullptr);
    for (const auto& e : st.values) binder.Bind(*e);
    binder.Check();
    row = defaults;
    NoRow none;
    // Unnamed fields keep their defaults. If a column is named twice, the later value wins.
    for (size_t k = 0; k < targets.size(); ++k) EvaluateExpr(*st.values[k], none, row[targets[k]]);
    t.Insert(row);
    changed_ = 1;
    return;
  }
  std::vector<std::vector<Value>> selected;
  Select(*st.source, nullptr, selected);
  // Only the first row's width is checked, because every row of one SELECT has the same width. A
  // SELECT with no rows inserts nothing and leaves the count at 0.
  if (!selected.empty() && selected.front().size() != targets.size()) ValueCountMismatch();
  for (const auto& values : selected) {
    row = defaults;
    for (size_t k = 0; k < targets.size(); ++k) row[targets[k]] = values[k];
    t.Insert(row);
    ++changed_;
  }
}

// names may be null, as it is for INSERT ... SELECT. All names are bound and checked before any
// row is read, so a bad name fails without a scan.
void SqlSession::Select(const SqlStatement& st, std::vector<std::string>* names,
                        std::vector<std::vector<Value>>& rows) {
  DatabaseWriter& w = Writer();
  const TableDef& def = w.Table(st.table).table();
  // The columns shown, with the names unknown to the table taken as parameters (3061).
  std::vector<int> columns;
  ExprBinder binder(&def);
  for (const auto& c : st.select) {
    if (c.name == "*") {
      // "t.*" must name this table.
      if (!c.qualifier.empty() && !SameName(c.qualifier, def.name())) ThrowInputTableNotFound(c.qualifier);
      for (size_t i = 0; i < def.fields().size(); ++i) columns.push_back(static_cast<int>(i));
      continue;
    }
    auto e = std::make_unique<SqlExpr>();
    e->kind = SqlExpr::Kind::kColumn;
    e->column = c;
    binder.Bind(*e);
    columns.push_back(e->field);
  }
  std::vector<SqlExprPtr> order;
  for (const auto& k : st.order_by) {
    auto e = std::make_unique<SqlExpr>();
    e->kind = SqlExpr::Kind::kColumn;
    e->column = k.column;
    binder.Bind(*e);
    order.push_back(std::move(e));
  }
  if (st.where) binder.Bind(*st.where);
  binder.Check();
  if (names) {
    for (int f : columns) names->push_back(def.fields()[f].name);
  }

  Pager& pager = w.session().pager();
  RowDecoder decoder(pager, def, w.session().header().code_page);
  DecodedRow row(decoder, def.fields().size());
  std::vector<std::vector<Value>> keys;
  TableScan scan(pager, def);
  RowLocation at;
  // Rows arrive in storage order. Each one is loaded, then Next marks every cached field stale.
  while (scan.Next(at)) {
    decoder.Load(pager.page(at.data_page), at.slot);
    row.Next();
    // Only rows whose condition is True are kept; False and Null both drop the row.
    if (st.where && TestExpr(*st.where, row) != Truth::kTrue) continue;
    std::vector<Value>& out = rows.emplace_back();
    out.reserve(columns.size());
    for (int f : columns) out.push_back(row.Field(f));
    if (!order.empty()) {
      // keys runs in parallel with rows, one entry per kept row, and is filled only when ordering.
      std::vector<Value>& k = keys.emplace_back();
      for (const auto& e : order) k.push_back(row.Field(e->field));
    }
  }
  if (order.empty() || rows.size() < 2) return;
  std::vector<size_t> by(rows.size());
  std::iota(by.begin(), by.end(), size_t{0});
  // Sorts row indices with stable_sort, so ties keep storage order. A Null sorts below any value,
  // which puts Nulls first when ascending and last when DESC flips the sign. Two Nulls compare
  // equal, and the next key decides.
  std::stable_sort(by.begin(), by.end(), [&](size_t x, size_t y) {
    for (size_t k = 0; k < order.size(); ++k) {
      const Value& a = keys[x][k];
      const Value& b = keys[y][k];
      int c = a.is_null() || b.is_null() ? (a.is_null() == b.is_null() ? 0
                                            : a.is_null()              ? -1
                                                                       : 1)
                                         : CompareValues(a, b);
      if (st.order_by[k].descending) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<std::vector<Value>> sorted;
  sorted.reserve(rows.size());
  // Moves the rows into their sorted order.
  for (size_t i : by) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

namespace {

// The homes of the rows of `def` for which `where` holds (all without it), names bound.
std::vector<RowHome> Matching(DatabaseWriter& w, const TableDef& def, SqlExpr* where) {
  std::vector<RowHome> homes;
  Pager& pager = w.session().pager();
  RowDecoder decoder(pager, def, w.session().header().code_page);
  DecodedRow row(decoder, def.fields().size());
  TableScan scan(pager, def);
  RowLocation at;
  while (scan.Next(at)) {
    if (where) {
      decoder.Load(pager.page(at.data_page), at.slot);
      row.Next();
      if (TestExpr(*where, row) != Truth::kTrue) continue;
    }
    homes.push_back({at.page, at.row});
  }
  return homes;
}

}  // namespace

void SqlSession::Update(const SqlStatement& st) {
  TableWriter& t = Writer().Table(st.table);
  const TableDef& def = t.table();
  ExprBinder binder(&def);
  std::vector<int> targets;
  // SET targets are bound against the table as plain column references.
  for (const auto& c : st.columns) {
    ColumnRef ref;
    ref.name = c;
    auto e = std::make_unique<SqlExpr>();
    e->kind = SqlExpr::Kind::kColumn;
    e->column = ref;
    binder.Bind(*e);
    targets.push_back(e->field);
  }
  for (const auto& e : st.values) binder.Bind(*e);
  if (st.where) binder.Bind(*st.where);
  binder.Check();
  // Every SET sees the row as it was.
  std::vector<Value> next;
  for (const RowHome& home : Matching(Writer(), def, st.where.get())) {
    const std::vector<Value> old = t.Read(home);
    ValuesRow row(old);
    next = old;
    // Values are read from old and written into next, so "SET a = b, b = a" swaps the two columns.
    for (size_t k = 0; k < targets.size(); ++k) EvaluateExpr(*st.values[k], row, next[targets[k]]);
    t.Update(home, next);
    ++changed_;
  }
}

void SqlSession::Delete(const SqlStatement& st) {
  TableWriter& t = Writer().Table(st.table);
  ExprBinder binder(&t.table());
  if (st.where) binder.Bind(*st.where);
  binder.Check();
  for (const RowHome& home : Matching(Writer(), t.table(), st.where.get())) {
    t.Delete(home);
    ++changed_;
  }
}

// The defaults cache is cleared first, because any definition may change a table's fields.
void SqlSession::Define(const SqlStatement& st) {
  DatabaseWriter& w = Writer();
  defaults_.clear();
  const bool jet3 = w.session().pager().jet_version() == 3;
  auto check_field = [&](const Field& f) {
    // Jet 3 files reject Decimal fields with the field-definition syntax error.
    if (jet3 && f.type == DataType::kDecimal) throw Error(3292, "Syntax error in field definition.");
  };
  switch (st.kind) {
    case SqlStatement::Kind::kCreateTable: {
      std::vector<IndexSpec> indexes;
      bool primary = false;
      // Keys from field definitions and from constraints are checked together, so a second primary
      // key fails with 3283. An unnamed primary key is named "PrimaryKey". Any other unnamed key
      // takes the name of its first column, so "a LONG UNIQUE" gives an index named a.
      for (const KeyDef& k : st.keys) {
        IndexSpec s = ToIndexSpec(k);
        if (s.primary) {
          if (primary) throw Error(3283, "Primary key already exists.");
          primary = true;
          if (s.name.empty()) s.name = "PrimaryKey";
        }
        if (s.name.empty()) s.name = k.columns.front();
        indexes.push_back(std::move(s));
      }
      for (const Field& f : st.fields) check_field(f);
      w.CreateTable(st.table, st.fields, indexes);
      return;
    }
    case SqlStatement::Kind::kCreateIndex:
      w.CreateIndex(st.table, ToIndexSpec(st.index));
      return;
    case SqlStatement::Kind::kDropTable: {
      bool found = false;
      // Only catalog entries for non-system tables count; a name that matches none of them fails
      // with 3376.
      for (const auto& e : w.Catalog()) found = found || (e.is_table() && !e.is_system() && SameName(e.name, st.table));
      if (!found) throw Error(3376, "Table '" + st.table + "' does not exist.");
      w.DeleteTable(st.table);
      return;
    }
    case SqlStatement::Kind::kDropIndex:
      w.DropIndex(st.table, st.name);
      return;
    case SqlStatement::Kind::kAddColumn:
      // ALTER TABLE ADD always parses exactly one field, so front() is that field.
      check_field(st.fields.front());
      w.AddColumn(st.table, st.fields.front());
      return;
    case SqlStatement::Kind::kDropColumn:
      w.DropColumn(st.table, st.name);
      return;
    default:
      return;
  }
}

}  // namespace tolvane::jet
