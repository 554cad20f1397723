#include "jet/sql/query.h"

#include <algorithm>
#include <numeric>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/parser.h"
#include "jet/table/row_decoder.h"

namespace tolvane::jet {

QueryResult RunQuery(std::string_view sql, const TableLookup& find_table, const Pager& pager,
                     uint16_t code_page) {
  SelectStatement st = ParseSelect(sql);
  auto table = find_table(st.table);
  if (!table) ThrowInputTableNotFound(st.table);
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

  RowDecoder decoder(pager, def, code_page);
  Evaluator eval(decoder, def.fields().size());
  TableScan scan(pager, def);
  std::vector<RowLocation> rows;
  std::vector<Value> keys;  // rows × order keys
  RowLocation at;
  while (scan.Next(at)) {
    decoder.Load(pager.page(at.data_page), at.slot);
    eval.NextRow();
    if (st.where && eval.Test(*st.where) != Truth::kTrue) continue;
    rows.push_back(at);
    for (const auto& k : st.order_by) keys.push_back(eval.Field(k.field));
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
