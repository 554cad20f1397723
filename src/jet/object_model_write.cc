// The object model's writing half: Database::CreateTable and friends, and editing through
// recordsets. A Database that writes reopens its file for writing once and shares that
// pager with every recordset opened afterwards, so what one writes the others read.
#include <map>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/database.h"
#include "jet/recordset.h"
#include "jet/table/row_encoder.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

// Which writer (and Database) a pager belongs to; recordsets find theirs through it.
struct Owner {
  // A weak pointer, so the registry does not keep a writer alive. Once no shared owner holds it,
  // lock() yields null and WriterOf refuses with 3027.
  std::weak_ptr<DatabaseWriter> writer;
  Database* database = nullptr;
};
std::map<const Pager*, Owner>& Owners() {
  static std::map<const Pager*, Owner> owners;
  return owners;
}

// Finds the pager's registered owner and returns the writer, filling *database with the Database
// that registered it. Throws 3027 when the pager was never registered or its writer has expired.
std::shared_ptr<DatabaseWriter> WriterOf(const Pager& pager, Database** database) {
  auto it = Owners().find(&pager);
  std::shared_ptr<DatabaseWriter> w = it == Owners().end() ? nullptr : it->second.writer.lock();
  if (!w) {
    throw Error(3027, "Cannot update.  Database or object is read-only.", "DAO.Recordset",
                "the recordset's database has not enabled writing");
  }
  *database = it->second.database;
  return w;
}

[[noreturn]] void NotEditing() {
  throw Error(3020, "Update or CancelUpdate without AddNew or Edit.", "DAO.Recordset");
}

}  // namespace

std::unique_ptr<Database> Database::Create(const std::string& path) {
  CreateDatabase(path);
  return Open(path);
}

void Database::EnableWriting() {
  // A second call keeps the existing writer and pager, so recordsets opened earlier go on sharing
  // them.
  if (writer_) return;
  auto pager = std::make_shared<Pager>(File::Open(pager_->path(), true));
  writer_ = std::make_shared<DatabaseWriter>(pager);
  pager_ = std::move(pager);
  // The header is read again from the newly opened file.
  header_ = Header::Read(*pager_);
  // Registered under the new pager's address, so recordsets that hold this pager can find the
  // writer.
  Owners()[pager_.get()] = {writer_, this};
  AfterWrite();
}

void Database::AfterWrite() {
  // Reloads the catalog and drops the cached table and catalog definitions, so later lookups read
  // what was just written.
  catalog_ = ReadCatalog(*pager_, header_.code_page);
  tables_.clear();
  catalog_def_.reset();
}

void Database::CreateTable(const std::string& name, std::vector<Field> fields) {
  EnableWriting();
  writer_->CreateTable(name, fields);
  AfterWrite();
}

void Database::DeleteTable(std::string_view name) {
  EnableWriting();
  writer_->DeleteTable(std::string(name));
  AfterWrite();
}

void Database::RenameColumn(std::string_view table, std::string_view old_name,
                            std::string_view new_name) {
  EnableWriting();
  writer_->RenameColumn(std::string(table), std::string(old_name), std::string(new_name));
  AfterWrite();
}

void Recordset::AddNew() {
  Database* db;
  // Called only for its check: without writing enabled this throws 3027 before any edit state is
  // set.
  WriterOf(*pager_, &db);
  // One value per table field, each null of its field's type. Mode 1 is a new row and mode 2 an
  // edit of the current row.
  edit_values_.assign(table_->fields().size(), Value());
  for (size_t i = 0; i < edit_values_.size(); ++i) edit_values_[i].SetNull(table_->fields()[i].type);
  edit_mode_ = 1;
}

void Recordset::Edit() {
  if (eof_) ThrowNoCurrentRecord();
  Database* db;
  auto writer = WriterOf(*pager_, &db);
  // The values are read through the writer, indexed by table field rather than by recordset
  // column.
  edit_values_ = writer->Table(table_->name()).Read({current_.page, current_.row});
  edit_mode_ = 2;
}

void Recordset::SetValue(int i, const Value& value) {
  if (edit_mode_ == 0) NotEditing();
  if (i < 0 || i >= FieldCount()) ThrowItemNotFound(std::to_string(i));
  // columns_ maps the recordset's column i to its table field, and the value is converted to that
  // field's type.
  edit_values_[columns_[i]] = CoerceToField(FieldAt(i), value);
}

void Recordset::SetValue(std::string_view name, const Value& value) {
  for (int i = 0; i < FieldCount(); ++i) {
    if (SameName(FieldAt(i).name, name)) return SetValue(i, value);
  }
  ThrowItemNotFound(name);
}

void Recordset::CancelUpdate() {
  if (edit_mode_ == 0) NotEditing();
  edit_mode_ = 0;
  edit_values_.clear();
}

void Recordset::Update() {
  if (edit_mode_ == 0) NotEditing();
  Database* db;
  auto writer = WriterOf(*pager_, &db);
  TableWriter& table = writer->Table(table_->name());
  // The mode is kept because edit_mode_ is cleared before the row is looked up again.
  const int mode = edit_mode_;
  if (mode == 1) {
    table.Insert(edit_values_);
  } else {
    table.Update({current_.page, current_.row}, edit_values_);
  }
  // Reached only when Insert or Update returned. If they throw, the edit stays open for another
  // Update or CancelUpdate.
  edit_mode_ = 0;
  edit_values_.clear();
  if (mode == 2) {
    // The row may have moved; read it again from where it now lives.
    RowLocation at;
    // When Resolve fails, the recordset keeps its previous current position.
    if (TableScan::Resolve(*pager_, current_.page, current_.row, at)) SetCurrent(at);
  }
  // Refreshes the catalog of the Database that registered this pager.
  db->AfterWrite();
}

}  // namespace tolvane::jet
