// The object model: a database file, its tables, and recordsets on tables and queries.
// This is what the program's adapter calls; the layers below it (pages, definitions, rows,
// the writer) stay out of its sight. A database reads until writing is enabled; then it
// reopens its file for writing once, over the same cached pages, and shares that pager and
// its writer with every recordset opened afterwards, so what one writes the others read.
// Pages, catalog and definitions are shared with other opens of the same unchanged file
// in the process (see page/page_cache.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/options.h"
#include "jet/base/value.h"
#include "jet/page/header.h"
#include "jet/page/pager.h"
#include "jet/recordset.h"
#include "jet/table/catalog.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

class DatabaseWriter;

class Database {
 public:
  // Each open works by `options` (base/options.h), and so does whatever it opens later
  // (EnableWriting, recordsets, queries).
  //
  // 3024 missing file, 3343 not a Jet 3 / Jet 4 database, 3031 password-protected,
  // 3049 damaged beyond reading its catalog.
  static std::unique_ptr<Database> Open(const std::string& path, const Options& options = Options());
  // Opened with writing enabled where the file allows it (read-only files and folders where
  // no lock file can be made open for reading), with one open of the file instead of two;
  // 3045 when another process writes the file, 3049 when it is damaged.
  static std::unique_ptr<Database> OpenWritable(const std::string& path, const Options& options = Options());
  // A new empty Jet 4 (or, with 3, Jet 3) file, opened; 3204 when `path` exists.
  static std::unique_ptr<Database> Create(const std::string& path, int jet_version = 4,
                                          const Options& options = Options());

  // In catalog order; system tables only when asked for.
  std::vector<std::string> TableNames(bool include_system = false) const;
  TableDef GetTableDef(std::string_view name) const;            // 3265 when missing
  std::unique_ptr<Recordset> OpenTable(std::string_view name);  // 3078 when missing
  std::unique_ptr<Recordset> OpenQuery(std::string_view sql);
  int JetVersion() const { return pager_->jet_version(); }
  const Options& options() const { return pager_->options(); }

  const Header& header() const { return header_; }
  const Pager& pager() const { return *pager_; }
  const std::vector<CatalogEntry>& catalog() const;
  // The cached definition of a table; null when there is none of that name.
  std::shared_ptr<const TableDef> FindTable(std::string_view name) const;

  // Writing. The first call reopens the file for writing (3027 when it is read-only, 3045
  // when another process writes it, 3049 when its structures are damaged: a damaged file
  // is never written unless the options turn the check off); recordsets opened after that can be edited. Each change is
  // in the file on return, atomic against a kill.
  void EnableWriting();
  void CreateTable(const std::string& name, std::vector<Field> fields);
  void DeleteTable(std::string_view name);  // 3265 when missing
  void RenameColumn(std::string_view table, std::string_view old_name,
                    std::string_view new_name);  // 3265 missing, 3191 name taken
  // After a change: the catalog and table definitions are read again where they changed.
  void AfterWrite();

 private:
  struct Parsed;
  Database() = default;
  // What this database parsed, current with its file.
  Parsed& parsed() const;
  const CatalogEntry* FindEntry(std::string_view name) const;
  std::vector<PropertyBlock> PropertiesOf(const CatalogEntry& entry) const;
  Recordset::Owner owner() { return {writer_, this}; }

  std::shared_ptr<Pager> pager_;
  Header header_;
  // Shared with every other open of the same unchanged file (see page_cache.h).
  std::shared_ptr<Parsed> parsed_;
  // Once writing is enabled. The database is its only owner: recordsets hold it weakly.
  std::shared_ptr<DatabaseWriter> writer_;
};

}  // namespace tolvane::jet
