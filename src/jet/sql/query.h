// A small query language, the part of Access SQL the program uses and what naturally
// surrounds it: SELECT ... FROM one table [WHERE ...] [ORDER BY ...] (see parser.h). A
// query keeps the rows of its table for which its condition is true (see evaluator.h);
// ORDER BY sorts text ignoring case, Nulls first, and keeps the storage order of ties.
// The result says where the rows live, so that a recordset over it can read them and
// write into them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "jet/page/pager.h"
#include "jet/table/definition.h"
#include "jet/table/scan.h"

namespace tolvane::jet {

struct QueryResult {
  std::shared_ptr<const TableDef> table;
  std::vector<int> columns;       // the table's fields the query shows, in its order
  std::vector<RowLocation> rows;  // the rows selected, in order
};

// The definition of the table of that name; null when there is none.
using TableLookup = std::function<std::shared_ptr<const TableDef>(std::string_view name)>;

// Parses, binds names (3078 unknown table, 3061 unknown columns, 3464 mismatched types),
// selects and sorts.
QueryResult RunQuery(std::string_view sql, const TableLookup& find_table, const Pager& pager, uint16_t code_page);

}  // namespace tolvane::jet
