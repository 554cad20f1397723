// Changing a table's rows: insert, update and delete, with everything that must stay in
// step with them: the data pages' offset tables and free space, the table's owned-pages
// and free-space maps, LVAL pages for long values, every index of the table (a change that
// would break a unique index fails with 3022; a key this engine cannot build fails with
// 3251 before anything is written), and the counts in the table definition (rows, last
// autonumber, distinct keys per index).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/base/value.h"
#include "jet/index/tree.h"
#include "jet/table/definition.h"
#include "jet/table/row_encoder.h"
#include "jet/write/row_placement.h"
#include "jet/write/session.h"

namespace tolvane::jet {

class TableWriter;

// Told of each row change before anything of it is written; DatabaseWriter sets one that
// keeps the relationships between tables, which a table writer knows nothing of. It refuses
// a change by throwing. What it returns runs once the writer's own writes are done, as part
// of the same change of the file (cascades).
class RowChangeHook {
 public:
  class FollowUp {
   public:
    virtual ~FollowUp() = default;
    virtual void Run() = 0;
  };
  virtual ~RowChangeHook() = default;
  // `before` is null for an insert (whose `home` is not known yet), `after` for a delete.
  virtual std::unique_ptr<FollowUp> BeforeRowChange(TableWriter& writer, RowHome home, const std::vector<Value>* before,
                                                    const std::vector<Value>* after) = 0;
};

class TableWriter : private LongValueStore {
 public:
  // `catalog_row` is the table's row in MSysObjects, whose properties (Required,
  // AllowZeroLength) the writer keeps; none when its page is 0.
  TableWriter(WriteSession& session, uint32_t tdef_page, std::string name, bool is_system, RowPointer catalog_row = {});
  ~TableWriter() override;

  const TableDef& table() const { return *table_; }
  // Consulted before every row change from now on; null for none.
  void set_hook(RowChangeHook* hook) { hook_ = hook; }

  // `values` has one entry per field (TableDef::fields() order); a null autonumber gets the
  // next number. Returns where the row lives.
  RowHome Insert(const std::vector<Value>& values);
  // Replaces the row whose home is `home`: in place when it fits, else moved with an
  // overflow pointer left at home. Its index entries keep pointing at home.
  void Update(RowHome home, const std::vector<Value>& values);
  void Delete(RowHome home);

  // The current values of the row at `home`.
  std::vector<Value> Read(RowHome home) const;

 private:
  RowPointer AddLongValueRow(size_t field, const std::string& bytes) override;
  size_t MaxLongValueRow() const override;

  std::vector<Value> Coerce(const std::vector<Value>& values, bool assign_autonumbers);
  std::vector<std::string> Keys(const std::vector<Value>& values) const;
  bool KeyIndexed(size_t index, const std::vector<Value>& values) const;
  void CheckUnique(const std::vector<std::string>& keys, const std::vector<Value>& values,
                   const std::vector<std::string>* old_keys) const;
  IndexTree Tree(size_t index);
  // The LVAL rows of the long values of the row at `home`, each with its field; freed
  // (and their pages, once empty) when the row is overwritten or deleted.
  std::vector<std::pair<size_t, RowPointer>> LongValueRows(RowHome home) const;
  void FreeLongValueRows(const std::vector<std::pair<size_t, RowPointer>>& rows);
  void WriteCounts();

  class IndexStore;
  WriteSession& session_;
  std::shared_ptr<const TableDef> table_;
  std::unique_ptr<RowPlacement> placement_;  // where new and moved rows go
  // Per field: the LVAL page its long values go to, and the maps that page is listed in.
  std::vector<uint32_t> lval_pages_;
  std::vector<RowPointer> lval_owned_, lval_free_;
  uint32_t row_count_ = 0;
  uint32_t autonumber_ = 0;
  std::vector<uint32_t> unique_counts_;
  std::vector<std::unique_ptr<IndexStore>> stores_;
  RowChangeHook* hook_ = nullptr;
};

}  // namespace tolvane::jet
