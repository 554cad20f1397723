// Changes to a database's set of tables, on top of the row writer: creating a table (its
// definition, usage maps, catalog row and access-control rows, each through the ordinary
// insert path so MSysObjects' and MSysACEs' indexes and counts follow), deleting one
// (catalog and ACE rows with their index entries, every page it owned freed), and renaming
// a column (the definition rewritten; rows and indexes refer to column numbers and stay).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/table/catalog.h"
#include "jet/table/definition.h"
#include "jet/write/create_table.h"
#include "jet/write/relationships.h"
#include "jet/write/session.h"
#include "jet/write/table_writer.h"

namespace tolvane::jet {

class DatabaseWriter {
 public:
  // Opens an existing Jet 3 or Jet 4 file for writing, with `options`.
  explicit DatabaseWriter(const std::string& path, const Options& options = Options());
  explicit DatabaseWriter(std::shared_ptr<Pager> writable_pager);

  // Fields: name, type (DAO codes), size (Text in characters, 1..255; Binary in bytes);
  // kColumnAutoNumber in flags makes a Long an autonumber. 3010 when the table exists.
  void CreateTable(const std::string& name, const std::vector<Field>& fields);
  // The same with indexes (a primary key's index unique and required); Field::required
  // is kept as the column's Required property.
  void CreateTable(const std::string& name, const std::vector<Field>& fields, const std::vector<IndexSpec>& indexes);
  // 3265 when missing. Refuses (3303) a table that relationships refer to.
  void DeleteTable(const std::string& name);
  // 3265 for a missing table or column; 3191 when the new name exists.
  void RenameColumn(const std::string& table, const std::string& old_name, const std::string& new_name);

  // Schema changes of a table that may hold rows; each is one change, and a refusal leaves
  // the file as it was.
  // Builds the index from the rows: 3022 when they hold a duplicate key of a unique index,
  // 3283 for a second primary key, 3375 when the table has an index of that name, 3265 for
  // a missing table or column.
  void CreateIndex(const std::string& table, const IndexSpec& index);
  // 3265 for a missing table or index; 3303 for an index a relationship uses.
  void DropIndex(const std::string& table, const std::string& index);
  // Rows get the new column as Null. 3191 when the table has a column of that name.
  void AddColumn(const std::string& table, const Field& field);
  // Rows rewritten without the column. 3280 when an index uses it; 3303 when a relationship
  // does; 3265 for a missing table or column.
  void DropColumn(const std::string& table, const std::string& column);

  // The writer of a table (kept, so consecutive inserts reuse its state). Its row changes
  // keep the enforced relationships (relationships.h: 3200, 3201).
  TableWriter& Table(const std::string& name);

  WriteSession& session() { return session_; }
  std::vector<CatalogEntry> Catalog() const;

 private:
  const CatalogEntry* FindTable(const std::vector<CatalogEntry>& catalog, const std::string& name) const;
  // 3265 when missing.
  CatalogEntry ExistingTable(const std::string& name) const;
  void Forget(const std::string& name);

  WriteSession session_;
  RelationshipKeeper relationships_{session_, [this](const std::string& name) -> TableWriter& { return Table(name); }};
  int changing_ = 0;                                             // changes to the set of tables under way
  std::map<std::string, std::unique_ptr<TableWriter>> writers_;  // by folded name
};

}  // namespace tolvane::jet
