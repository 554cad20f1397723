/*
 * Implements the recordset cursor: a base class holding the current row, lazily decoded values and
 * an edit buffer, plus a table kind that walks a TableScan and a query kind that steps through a
 * fixed list of row locations. Moving calls SetCurrent, which loads the row into the decoder and
 * bumps a generation counter so values cached for the previous row are decoded again on request.
 * Edits go through the owning database's writer: AddNew or Edit opens the buffer, SetValue fills
 * it, and Update or CancelUpdate closes it.
 */
#include "jet/recordset.h"

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/database.h"
#include "jet/table/row_encoder.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

std::vector<int> AllFields(const TableDef& t) {
  std::vector<int> v(t.fields().size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(i);
  return v;
}

[[noreturn]] void NotEditing() { throw Error(3020, "Update or CancelUpdate without AddNew or Edit.", "DAO.Recordset"); }

}  // namespace

// decoded_in_ starts at 0 while generation_ starts at 1, so no value counts as decoded before the
// first row is loaded.
Recordset::Recordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table, uint16_t code_page,
                     std::vector<int> columns, Owner owner)
    : pager_(std::move(pager)),
      table_(std::move(table)),
      columns_(std::move(columns)),
      decoder_(*pager_, *table_, code_page),
      owner_(std::move(owner)),
      values_(columns_.size()),
      decoded_in_(columns_.size(), 0) {}

const Field& Recordset::FieldAt(int i) const {
  if (i < 0 || i >= FieldCount()) ThrowItemNotFound(std::to_string(i));
  return table_->fields()[columns_[i]];
}

const Value& Recordset::ValueAt(int i) const {
  if (i < 0 || i >= FieldCount()) ThrowItemNotFound(std::to_string(i));
  if (eof_) ThrowNoCurrentRecord();
  // A value is decoded at most once per row, because its stamp matches the generation only after a
  // decode since the last SetCurrent.
  if (decoded_in_[i] != generation_) {
    decoder_.Decode(columns_[i], values_[i]);
    decoded_in_[i] = generation_;
  }
  return values_[i];
}

const Value& Recordset::ValueByName(std::string_view name) const { return ValueAt(IndexOf(name)); }

int Recordset::IndexOf(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i) {
    if (SameName(FieldAt(i).name, name)) return i;
  }
  ThrowItemNotFound(name);
}

const RowLocation& Recordset::location() const {
  if (eof_) ThrowNoCurrentRecord();
  return current_;
}

void Recordset::SetCurrent(const RowLocation& at) {
  current_ = at;
  eof_ = false;
  // Bumping the generation invalidates every cached value; the decoder is then loaded with the new
  // page and slot so later ValueAt calls read this row.
  ++generation_;
  decoder_.Load(pager_->page(at.data_page), at.slot);
}

std::shared_ptr<DatabaseWriter> Recordset::Writer() const {
  std::shared_ptr<DatabaseWriter> writer = owner_.writer.lock();
  if (!writer) {
    throw Error(3027, "Cannot update.  Database or object is read-only.", "DAO.Recordset",
                "the recordset's database has not enabled writing");
  }
  return writer;
}

void Recordset::AddNew() {
  // Called only to fail early with the read-only error before the buffer is touched.
  Writer();
  // The buffer spans every field of the base table, not just the recordset's columns, and each
  // slot starts as a Null of its field's type.
  edit_values_.assign(table_->fields().size(), Value());
  for (size_t i = 0; i < edit_values_.size(); ++i) edit_values_[i].SetNull(table_->fields()[i].type);
  edit_mode_ = EditMode::kAddNew;
}

void Recordset::Edit() {
  if (eof_) ThrowNoCurrentRecord();
  // Edit starts from the full row as the writer reads it at the current location.
  edit_values_ = Writer()->Table(table_->name()).Read({current_.page, current_.row});
  edit_mode_ = EditMode::kEdit;
}

void Recordset::SetValue(int i, const Value& value) {
  if (edit_mode_ == EditMode::kNone) NotEditing();
  if (i < 0 || i >= FieldCount()) ThrowItemNotFound(std::to_string(i));
  // Recordset column i maps through columns_ to its base-table field. The value is converted now,
  // so a bad value fails here rather than at Update.
  edit_values_[columns_[i]] = CoerceToField(FieldAt(i), value);
}

void Recordset::SetValue(std::string_view name, const Value& value) { SetValue(IndexOf(name), value); }

void Recordset::CancelUpdate() {
  if (edit_mode_ == EditMode::kNone) NotEditing();
  edit_mode_ = EditMode::kNone;
  edit_values_.clear();
}

void Recordset::Update() {
  if (edit_mode_ == EditMode::kNone) NotEditing();
  const std::shared_ptr<DatabaseWriter> writer = Writer();
  TableWriter& table = writer->Table(table_->name());
  // The mode is kept because the edit state is cleared before the edit-only re-read below. If
  // Insert or Update throws, the edit stays open.
  const EditMode mode = edit_mode_;
  if (mode == EditMode::kAddNew) {
    table.Insert(edit_values_);
  } else {
    table.Update({current_.page, current_.row}, edit_values_);
  }
  edit_mode_ = EditMode::kNone;
  edit_values_.clear();
  if (mode == EditMode::kEdit) {
    // The row may have moved; read it again from where it now lives.
    RowLocation at;
    if (TableScan::Resolve(*pager_, current_.page, current_.row, at)) SetCurrent(at);
  }
  // After an insert, the current row stays where it was.
  owner_.database->AfterWrite();
}

TableRecordset::TableRecordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table,
                               uint16_t code_page, Owner owner)
    : Recordset(pager, table, code_page, AllFields(*table), std::move(owner)), scan_(*pager, *table) {
  // A new table recordset sits on its first row, or at EOF when the scan finds none.
  MoveFirst();
}

void TableRecordset::MoveFirst() {
  scan_.Rewind();
  Advance();
}

void TableRecordset::MoveNext() {
  if (IsEOF()) ThrowNoCurrentRecord();
  Advance();
}

void TableRecordset::Advance() {
  RowLocation at;
  if (scan_.Next(at))
    SetCurrent(at);
  else
    SetEOF();
}

QueryRecordset::QueryRecordset(std::shared_ptr<const Pager> pager, std::shared_ptr<const TableDef> table,
                               uint16_t code_page, std::vector<int> columns, std::vector<RowLocation> rows, Owner owner)
    : Recordset(std::move(pager), std::move(table), code_page, std::move(columns), std::move(owner)),
      rows_(std::move(rows)) {
  MoveFirst();
}

void QueryRecordset::MoveFirst() {
  position_ = 0;
  if (rows_.empty())
    SetEOF();
  else
    SetCurrent(rows_[0]);
}

void QueryRecordset::MoveNext() {
  if (IsEOF()) ThrowNoCurrentRecord();
  // Past the last row, position_ is left beyond the end and the recordset is at EOF; MoveFirst is
  // the way back.
  if (++position_ < rows_.size())
    SetCurrent(rows_[position_]);
  else
    SetEOF();
}

}  // namespace tolvane::jet
