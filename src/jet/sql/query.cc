#include "jet/sql/query.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/parser.h"
#include "jet/table/equality_index.h"
#include "jet/table/row_decoder.h"

namespace tolvane::jet {
namespace {

// The columns and values of a condition that is `column = value` terms joined by AND.
bool EqualityTerms(const Expr& e, std::vector<int>& columns, std::vector<Value>& values) {
  if (e.kind == Expr::Kind::kAnd) {
    return EqualityTerms(*e.left, columns, values) && EqualityTerms(*e.right, columns, values);
  }
  if (e.kind != Expr::Kind::kCompare || e.op != CompareOp::kEq) return false;
  const Expr* column = e.left.get();
  const Expr* literal = e.right.get();
  if (column->kind == Expr::Kind::kLiteral) std::swap(column, literal);
  if (column->kind != Expr::Kind::kColumn || literal->kind != Expr::Kind::kLiteral || column->field < 0) {
    return false;
  }
  columns.push_back(column->field);
  values.push_back(literal->literal);
  return true;
}

// How a statement of one shape binds to one table: the same names resolve to the same
// fields whatever values the statement carries, so a shape bound once (without failure)
// to a definition needs no second binding while both live.
struct Binding {
  std::weak_ptr<const void> shape;
  std::weak_ptr<const TableDef> table;
  std::vector<int> columns;
  std::vector<int> condition_fields;  // of the condition's columns, left to right
  std::vector<int> order_fields;
};

struct Bindings {
  std::mutex mutex;
  std::vector<Binding> kept;  // most recent last
};
constexpr size_t kMaxBindings = 16;

Bindings& TheBindings() {
  static Bindings* b = new Bindings();
  return *b;
}

void CollectFields(const Expr& e, std::vector<int>& out) {
  if (e.kind == Expr::Kind::kColumn) out.push_back(e.field);
  if (e.left) CollectFields(*e.left, out);
  if (e.right) CollectFields(*e.right, out);
}

void AssignFields(Expr& e, const std::vector<int>& fields, size_t& next) {
  if (e.kind == Expr::Kind::kColumn) e.field = fields[next++];
  if (e.left) AssignFields(*e.left, fields, next);
  if (e.right) AssignFields(*e.right, fields, next);
}

// Binds the statement's names to `table`, from a kept binding where there is one.
std::vector<int> Bind(SelectStatement& st, const std::shared_ptr<const TableDef>& table) {
  Bindings& kept = TheBindings();
  if (st.shape) {
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (const Binding& b : kept.kept) {
      if (b.shape.lock() != st.shape || b.table.lock() != table) continue;
      size_t next = 0;
      if (st.where) AssignFields(*st.where, b.condition_fields, next);
      for (size_t k = 0; k < st.order_by.size(); ++k) st.order_by[k].field = b.order_fields[k];
      return b.columns;
    }
  }
  const TableDef& def = *table;
  Binder binder(def);
  std::vector<int> columns;
  for (const auto& c : st.columns) {
    if (c.name == "*") {
      if (!c.qualifier.empty() && !SameName(c.qualifier, def.name())) {
        ThrowInputTableNotFound(c.qualifier);
      }
      for (size_t i = 0; i < def.fields().size(); ++i) columns.push_back(static_cast<int>(i));
    } else {
      columns.push_back(binder.Resolve(c));
    }
  }
  if (st.where) binder.Condition(*st.where);
  for (auto& k : st.order_by) k.field = binder.Resolve(k.column);
  binder.CheckUnknown();
  if (st.shape) {  // none under the plain engine
    Binding b;
    b.shape = st.shape;
    b.table = table;
    b.columns = columns;
    if (st.where) CollectFields(*st.where, b.condition_fields);
    for (const auto& k : st.order_by) b.order_fields.push_back(k.field);
    std::lock_guard<std::mutex> lock(kept.mutex);
    // Bindings whose shape or table is gone are of no more use.
    kept.kept.erase(std::remove_if(kept.kept.begin(), kept.kept.end(),
                                   [](const Binding& x) { return x.shape.expired() || x.table.expired(); }),
                    kept.kept.end());
    if (kept.kept.size() >= kMaxBindings) kept.kept.erase(kept.kept.begin());
    kept.kept.push_back(std::move(b));
  }
  return columns;
}

}  // namespace

QueryResult RunQuery(std::string_view sql, const TableLookup& find_table, const Pager& pager, uint16_t code_page) {
  // The plain path parses every statement from its text.
  SelectStatement st = pager.options().plain_path ? ParseSelectAfresh(sql) : ParseSelect(sql);
  auto table = find_table(st.table);
  if (!table) ThrowInputTableNotFound(st.table);
  const TableDef& def = *table;
  std::vector<int> columns = Bind(st, table);

  RowDecoder decoder(pager, def, code_page);
  Evaluator eval(decoder, def.fields().size());
  std::vector<RowLocation> rows;
  std::vector<Value> keys;  // rows × order keys
  auto consider = [&](const RowLocation& at) {
    decoder.Load(pager.page(at.data_page), at.slot);
    eval.NextRow();
    if (st.where && eval.Test(*st.where) != Truth::kTrue) return;
    rows.push_back(at);
    for (const auto& k : st.order_by) keys.push_back(eval.Field(k.field));
  };
  // An equality condition is answered from an index of the compared columns, which gives
  // the rows a scan would select, in table order; each is still tested as the scan tests
  // it. Whatever goes wrong on that way, the scan decides, failures included.
  bool answered = false;
  std::vector<int> eq_columns;
  std::vector<Value> eq_values;
  EqualityIndexes* indexes = st.where ? EqualityIndexes::Of(pager) : nullptr;
  if (indexes && EqualityTerms(*st.where, eq_columns, eq_values)) {
    try {
      if (auto ids = indexes->Find(pager, def, code_page, eq_columns, eq_values)) {
        for (RowId id : *ids) {
          RowLocation at;
          if (!TableScan::Resolve(pager, RowIdPage(id), RowIdRow(id), at)) throw std::logic_error("stale index");
          consider(at);
        }
        answered = true;
      }
    } catch (...) {
      rows.clear();
      keys.clear();
    }
  }
  if (!answered) {
    TableScan scan(pager, def);
    RowLocation at;
    while (scan.Next(at)) consider(at);
  }
  if (!st.order_by.empty() && rows.size() > 1) {
    const size_t nk = st.order_by.size();
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      for (size_t k = 0; k < nk; ++k) {
        const Value& a = keys[x * nk + k];
        const Value& b = keys[y * nk + k];
        int c;
        if (a.is_null() || b.is_null()) {
          c = a.is_null() == b.is_null() ? 0 : a.is_null() ? -1 : 1;
        } else {
          c = CompareValues(a, b);
        }
        if (st.order_by[k].descending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    });
    std::vector<RowLocation> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
  }
  return {std::move(table), std::move(columns), std::move(rows)};
}

}  // namespace tolvane::jet
