// Recordsets: a cursor over rows of one table. The table kind walks the table in storage
// order; the query kind (a dynaset) holds the home location of each row it selected, in
// its order, so its count is known at once and an edit through it can be written back into
// the base table. Values are decoded from the page when first asked for.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/pager.h"
#include "jet/table/definition.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {

class Database;
class DatabaseWriter;

class Recordset {
 public:
  // The database that opened a recordset, for writing through it: its writer, held weakly
  // (a recordset opened before writing was enabled, or that outlives its database, cannot
  // write), and the database itself, which reads its catalog again after each change. The
  // database is the writer's only owner, so a live writer means a live database.
  struct Owner {
    std::weak_ptr<DatabaseWriter> writer;
    Database* database = nullptr;
  };

  virtual ~Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool IsEOF() const { return eof_; }
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  // Table kind: the count the table definition keeps; query kind: the rows selected.
  virtual long RecordCount() const = 0;

  int FieldCount() const { return static_cast<int>(columns_.size()); }
  const Field& FieldAt(int i) const;                      // 3265 out of range
  const Value& ValueAt(int i) const;                      // 3265, or 3021 without a row
  const Value& ValueByName(std::string_view name) const;  // 3265 for a missing name

  // The base table.
  const TableDef& table() const { return *table_; }
  // Home location of the current row (3021 without one).
  const RowLocation& location() const;

  // Editing as DAO does it: AddNew or Edit, SetValue for fields, then Update (3020 without
  // AddNew or Edit). SetValue converts at once (3421, 3163 for a text too long). A query
  // recordset writes into the base table row it shows. Needs a database with writing
  // enabled (3027 otherwise).
  void AddNew();
  void Edit();
  void SetValue(int i, const Value& value);
  void SetValue(std::string_view name, const Value& value);
  void Update();
  void CancelUpdate();

 protected:
  Recordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table, uint16_t code_page,
            std::vector<int> columns, Owner owner);
  void SetCurrent(const RowLocation& at);
  void SetEOF() { eof_ = true; }

 private:
  int IndexOf(std::string_view name) const;        // 3265 when missing
  std::shared_ptr<DatabaseWriter> Writer() const;  // 3027 when the recordset cannot write

  std::shared_ptr<const Pager> pager_;
  std::shared_ptr<const TableDef> table_;
  std::vector<int> columns_;
  RowDecoder decoder_;
  Owner owner_;
  bool eof_ = true;
  RowLocation current_;
  mutable std::vector<Value> values_;
  mutable std::vector<uint32_t> decoded_in_;  // row generation each value belongs to
  uint32_t generation_ = 1;
  enum class EditMode { kNone, kAddNew, kEdit };
  EditMode edit_mode_ = EditMode::kNone;
  std::vector<Value> edit_values_;  // one per field of the base table
};

class TableRecordset : public Recordset {
 public:
  TableRecordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table, uint16_t code_page,
                 Owner owner);
  void MoveFirst() override;
  void MoveNext() override;
  long RecordCount() const override { return static_cast<long>(table().row_count()); }

 private:
  void Advance();
  TableScan scan_;
};

class QueryRecordset : public Recordset {
 public:
  QueryRecordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table, uint16_t code_page,
                 std::vector<int> columns, std::vector<RowLocation> rows, Owner owner);
  void MoveFirst() override;
  void MoveNext() override;
  long RecordCount() const override { return static_cast<long>(rows_.size()); }

 private:
  std::vector<RowLocation> rows_;
  size_t position_ = 0;
};

}  // namespace tolvane::jet
