#include "jet/database.h"

#include "jet/base/names.h"
#include "jet/sql/query.h"
#include "jet/structure.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {

std::unique_ptr<Database> Database::Open(const std::string& path) {
  std::unique_ptr<Database> db(new Database());
  db->pager_ = std::make_shared<Pager>(File::Open(path));
  db->header_ = Header::Read(*db->pager_);
  db->catalog_ = ReadCatalog(*db->pager_, db->header_.code_page);
  return db;
}

std::vector<std::string> Database::TableNames(bool include_system) const {
  std::vector<std::string> names;
  for (const auto& e : catalog_) {
    if (e.is_table() && (include_system || !e.is_system())) names.push_back(e.name);
  }
  return names;
}

const CatalogEntry* Database::FindEntry(std::string_view name) const {
  for (const auto& e : catalog_) {
    if (e.is_table() && SameName(e.name, name)) return &e;
  }
  return nullptr;
}

std::shared_ptr<const TableDef> Database::FindTable(std::string_view name) const {
  const CatalogEntry* e = FindEntry(name);
  if (!e) return nullptr;
  auto& slot = tables_[e->tdef_page()];
  if (!slot) {
    auto t = std::make_shared<TableDef>(
        TableDef::Read(*pager_, e->tdef_page(), e->name, e->is_system()));
    t->ApplyProperties(PropertiesOf(*e));
    slot = std::move(t);
  }
  return slot;
}

std::vector<PropertyBlock> Database::PropertiesOf(const CatalogEntry& e) const {
  // The catalog's own definition is needed to read its row; it has no properties of its own
  // worth the recursion.
  if (!catalog_def_) {
    catalog_def_ = std::make_shared<TableDef>(
        TableDef::Read(*pager_, kCatalogTdefPage, "MSysObjects", true));
  }
  const int lv_prop = catalog_def_->FindField("LvProp");
  if (lv_prop < 0 || catalog_def_->fields()[lv_prop].type != DataType::kLongBinary) return {};
  RowLocation at;
  if (!TableScan::Resolve(*pager_, e.page, e.row, at)) return {};
  RowDecoder decoder(*pager_, *catalog_def_, header_.code_page);
  decoder.Load(pager_->page(at.data_page), at.slot);
  Value blob;
  decoder.Decode(lv_prop, blob);
  if (blob.is_null()) return {};
  return ParseProperties(blob.bytes(), pager_->jet_version());
}

TableDef Database::GetTableDef(std::string_view name) const {
  auto t = FindTable(name);
  if (!t) ThrowItemNotFound(name);
  return *t;
}

std::unique_ptr<Recordset> Database::OpenTable(std::string_view name) {
  auto t = FindTable(name);
  if (!t) ThrowInputTableNotFound(name);
  return std::make_unique<TableRecordset>(pager_, t, header_.code_page, owner());
}

std::unique_ptr<Recordset> Database::OpenQuery(std::string_view sql) {
  QueryResult q = RunQuery(
      sql, [this](std::string_view name) { return FindTable(name); }, *pager_, header_.code_page);
  return std::make_unique<QueryRecordset>(pager_, std::move(q.table), header_.code_page,
                                          std::move(q.columns), std::move(q.rows), owner());
}

std::unique_ptr<Database> Database::Create(const std::string& path) {
  CreateDatabase(path);
  return Open(path);
}

void Database::EnableWriting() {
  if (writer_) return;
  auto pager = std::make_shared<Pager>(File::Open(pager_->path(), true));
  // Every time: another process may have changed the file since this one last wrote it.
  if (WriteCheckEnabled()) RequireSoundStructure(*pager, StructureDepth::kQuick);
  writer_ = std::make_shared<DatabaseWriter>(pager);
  pager_ = std::move(pager);
  header_ = Header::Read(*pager_);
  AfterWrite();
}

void Database::AfterWrite() {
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

}  // namespace tolvane::jet
