// Equality look-ups without a scan: for a table and a set of its text or number columns, a
// hash from the columns' values to the rows holding them, in table order. It is built by
// one scan on first use and then kept current by the engine's own row changes (see
// RowChangeNotice); any other change to the file (a write that did not report itself, a
// change to the set of tables, another process's write) drops it, to be built again.
//
// Keys compare as the query evaluator does: text without case and trailing blanks,
// numbers by value whatever their type; a row with Null in a keyed column equals nothing.
// A table holding a number that is not a number (NaN, which the evaluator finds equal to
// everything) gets no index, and the query scans.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/pager.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

// A row's home, packed as page << 8 | row: ascending order is table order.
using RowId = uint64_t;
inline RowId MakeRowId(uint32_t page, uint8_t row) { return (uint64_t{page} << 8) | row; }
inline uint32_t RowIdPage(RowId id) { return static_cast<uint32_t>(id >> 8); }
inline uint8_t RowIdRow(RowId id) { return static_cast<uint8_t>(id & 0xFF); }

// Appends the key of `v` for an equality comparison; false for Null, NaN, or a value of
// a kind this index does not key (binary, GUID).
bool AppendEqualityKey(const Value& v, std::string& key);

// The equality indexes of one file, kept with its shared pages. Current while every write
// to the pages was reported to them (RowChangeNotice) and the set of tables is unchanged:
// the pages' write count and schema version are those they last saw (CheckCurrent); else
// every index is dropped, to be built again.
class EqualityIndexes {
 public:
  // Those of the file `pager` reads; none on the plain path.
  static EqualityIndexes* Of(const Pager& pager);
  ~EqualityIndexes();

  // The rows of `table` whose `columns` equal `values` (one each), in table order; no
  // answer when this cannot be told from an index (unkeyable values or table). May scan
  // the table once to build the index, failing as that scan fails.
  std::optional<std::vector<RowId>> Find(const Pager& pager, const TableDef& table, uint16_t code_page,
                                         const std::vector<int>& columns, const std::vector<Value>& values);
  // How many look-ups an index answered (for tests that must know the index was used).
  uint64_t answered() const { return answered_; }

 private:
  friend class RowChangeNotice;
  class Index;
  explicit EqualityIndexes(SharedPages& pages);
  // Drops every index unless all writes so far were reported.
  void CheckCurrent();

  SharedPages& pages_;
  uint64_t synced_writes_ = 0;
  uint64_t schema_version_ = 0;
  uint64_t answered_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Index>> indexes_;  // by table and columns
};

// Reports one row change of the engine to the file's indexes: made before the change
// writes anything, Done after it wrote everything. A change that fails halfway never
// reports, and the indexes are built again.
class RowChangeNotice {
 public:
  explicit RowChangeNotice(const Pager& pager);
  // `before` and `after` are the row's values (one per field) before and after the change;
  // null for an insert and a delete respectively.
  void Done(uint32_t tdef_page, uint32_t page, uint8_t row, const std::vector<Value>* before,
            const std::vector<Value>* after);

 private:
  const Pager& pager_;
  EqualityIndexes* indexes_;
  bool current_ = false;
};

}  // namespace tolvane::jet
