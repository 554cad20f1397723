#include "jet/database.h"

#include "jet/base/names.h"
#include "jet/sql/query.h"
#include "jet/structure.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {

// The catalog and table definitions read from one file, kept with its shared pages. The
// catalog holds while the set of tables is unchanged (the pages' schema version); a
// definition, while its first page (where the counts are) is.
struct Database::Parsed {
  static constexpr uint64_t kUnread = ~uint64_t{0};
  struct Table {
    std::shared_ptr<const TableDef> def;
    uint64_t page_version = 0;
  };
  uint64_t schema_version = kUnread;
  std::vector<CatalogEntry> catalog;
  std::unordered_map<uint32_t, Table> tables;
  std::shared_ptr<const TableDef> catalog_def;
};

namespace {

// That the file passed the check before writing, kept with its shared pages. It never goes
// stale: the shared pages are one version of the file, read from it as it was and changed
// since only by the engine's own writes, which keep a checked file sound; another process's
// write gives the file a new stamp, and so new pages to check.
struct CheckedForWriting {};

// A file is checked before it is written, once per version of it.
void CheckBeforeWriting(const Pager& pager) {
  const Options& options = pager.options();
  if (!options.structure_check) return;
  if (options.plain_path) return RequireSoundStructure(pager, StructureDepth::kQuick);
  std::shared_ptr<CheckedForWriting>& checked = pager.shared().Slot<CheckedForWriting>();
  if (checked) return;
  RequireSoundStructure(pager, StructureDepth::kQuick);
  checked = std::make_shared<CheckedForWriting>();
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, const Options& options) {
  std::unique_ptr<Database> db(new Database());
  db->pager_ = std::make_shared<Pager>(File::Open(path, false, options));
  db->header_ = Header::Read(*db->pager_);
  db->parsed();
  return db;
}

std::unique_ptr<Database> Database::OpenWritable(const std::string& path, const Options& options) {
  if (!options.plain_path) {
    try {
      std::unique_ptr<Database> db(new Database());
      db->pager_ = std::make_shared<Pager>(File::Open(path, true, options));
      CheckBeforeWriting(*db->pager_);
      db->header_ = Header::Read(*db->pager_);
      db->parsed();
      db->writer_ = std::make_shared<DatabaseWriter>(db->pager_);
      return db;
    } catch (const Error& e) {
      // Another writer was already waited for; anything else is failed or let through to
      // reading by the two steps below, as they always did.
      if (e.number() == 3045) throw;
    }
  }
  auto db = Open(path, options);
  try {
    db->EnableWriting();
  } catch (const Error& e) {
    // Read-only, or a folder where no lock file can be made: opened for reading, and each
    // change refused (3027) when it is made. Another writer (3045) or damage (3049) fails.
    if (e.number() != 3027 && e.number() != 3051) throw;
  }
  return db;
}

Database::Parsed& Database::parsed() const {
  SharedPages& shared = pager_->shared();
  if (!parsed_) {
    std::shared_ptr<Parsed>& slot = shared.Slot<Parsed>();
    if (!slot) slot = std::make_shared<Parsed>();
    const_cast<Database*>(this)->parsed_ = slot;
  }
  Parsed& p = *parsed_;
  if (p.schema_version != shared.schema_version()) {
    p.catalog = ReadCatalog(*pager_, header_.code_page);
    p.tables.clear();
    p.catalog_def.reset();
    p.schema_version = shared.schema_version();
  }
  return p;
}

const std::vector<CatalogEntry>& Database::catalog() const { return parsed().catalog; }

std::vector<std::string> Database::TableNames(bool include_system) const {
  std::vector<std::string> names;
  for (const auto& e : catalog()) {
    if (e.is_table() && (include_system || !e.is_system())) names.push_back(e.name);
  }
  return names;
}

const CatalogEntry* Database::FindEntry(std::string_view name) const {
  for (const auto& e : catalog()) {
    if (e.is_table() && SameName(e.name, name)) return &e;
  }
  return nullptr;
}

std::shared_ptr<const TableDef> Database::FindTable(std::string_view name) const {
  const CatalogEntry* e = FindEntry(name);
  if (!e) return nullptr;
  auto& slot = parsed().tables[e->tdef_page()];
  const uint64_t version = pager_->shared().page_version(e->tdef_page());
  if (!slot.def || slot.page_version != version) {
    auto t = std::make_shared<TableDef>(TableDef::Read(*pager_, e->tdef_page(), e->name, e->is_system()));
    t->ApplyProperties(PropertiesOf(*e));
    slot.def = std::move(t);
    slot.page_version = version;
  }
  return slot.def;
}

std::vector<PropertyBlock> Database::PropertiesOf(const CatalogEntry& e) const {
  // The catalog's own definition is needed to read its row; it has no properties of its own
  // worth the recursion.
  auto& catalog_def = parsed().catalog_def;
  if (!catalog_def) {
    catalog_def = std::make_shared<TableDef>(TableDef::Read(*pager_, kCatalogTdefPage, "MSysObjects", true));
  }
  return ReadCatalogProperties(*pager_, *catalog_def, e.page, e.row, header_.code_page);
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
  return std::make_unique<QueryRecordset>(pager_, std::move(q.table), header_.code_page, std::move(q.columns),
                                          std::move(q.rows), owner());
}

std::unique_ptr<Database> Database::Create(const std::string& path, int jet_version, const Options& options) {
  CreateDatabase(path, jet_version, options);
  return Open(path, options);
}

void Database::EnableWriting() {
  if (writer_) return;
  // The same pages, written through a file opened for writing.
  auto pager = std::make_shared<Pager>(File::Open(pager_->path(), true, pager_->options()), *pager_);
  CheckBeforeWriting(*pager);
  writer_ = std::make_shared<DatabaseWriter>(pager);
  pager_ = std::move(pager);
  AfterWrite();
}

void Database::AfterWrite() {
  // The plain engine reads everything again, as it always did.
  if (pager_->options().plain_path) parsed_->schema_version = Parsed::kUnread;
  parsed();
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

void Database::RenameColumn(std::string_view table, std::string_view old_name, std::string_view new_name) {
  EnableWriting();
  writer_->RenameColumn(std::string(table), std::string(old_name), std::string(new_name));
  AfterWrite();
}

}  // namespace tolvane::jet
