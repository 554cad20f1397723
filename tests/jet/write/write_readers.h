// What independent readers (mdb-reader, mdbtools' mdb-export) and this engine's own reader
// read back from a file, as one canonical text per value, so that a test can compare all
// three with what it wrote. Tests skip when the external readers are not installed.
#pragma once

#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/table/definition.h"

namespace tolvane::jet::testing {

using Rows = std::vector<std::vector<std::string>>;

// The canonical text of a value of a column: "\N" for null; numbers so that equal
// values give equal texts; dates to the second; bytes as hex.
std::string Canonical(const Field& field, const Value& value);

// Empty when mdb-export, node or mdb-reader is missing; else why not.
bool ExternalReadersAvailable(std::string* why = nullptr);

Rows RowsFromOurReader(const std::string& path, const std::string& table);
Rows RowsFromMdbReader(const std::string& path, const std::string& table, const std::vector<Field>& fields);
std::vector<std::string> TablesFromMdbReader(const std::string& path);
// The column names mdb-schema lists for the table, in its order.
std::vector<std::string> ColumnsFromMdbSchema(const std::string& path, const std::string& table);
// mdb-export's rows; only the columns whose export is exact are kept (texts, whole
// numbers, Booleans, bytes, Decimals); the others read "-".
Rows RowsFromMdbExport(const std::string& path, const std::string& table, const std::vector<Field>& fields);
// `rows` with only those columns.
Rows ExactForMdbExport(const Rows& rows, const std::vector<Field>& fields);

// Readers list rows in their own order; compared sorted.
Rows Sorted(Rows rows);
// The first cell where two readings differ, or "" when they agree.
std::string FirstDifference(const Rows& got, const Rows& want);
// "" when this engine's reader, mdb-reader and mdb-export (its exact columns) all read the
// table's rows as `expected` (canonical texts, in any order); else the first difference.
std::string ReadersDisagree(const std::string& path, const std::string& table, const std::vector<Field>& fields,
                            Rows expected);

}  // namespace tolvane::jet::testing
