// Schema changes of tables that may hold rows. Indexes are spliced into the definition and
// built from the rows (every key checked before the first write); a column added or dropped
// takes the rows out through the table's writer and puts them back through a writer of the
// new definition, so long values, indexes and counts follow the ordinary paths.
#include <algorithm>
#include <exception>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/index/key.h"
#include "jet/page/usage_map.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"
#include "jet/write/database_writer.h"
#include "jet/write/index_store.h"
#include "jet/write/raw_definition.h"
#include "jet/write/schema_change.h"

namespace tolvane::jet {
namespace {

// The message of error 3022, raised when a unique index would get a repeated key.
const char kDuplicateKey[] =
    "The changes you requested to the table were not successful because they would create duplicate values in the "
    "index, primary key, or relationship.  Change the data in the field or fields that contain duplicate data, "
    "remove the index, or redefine the index to permit duplicate entries and try again.";

// Every live row of `table` with its home and values, in storage order.
struct StoredRow {
  RowHome home;
  std::vector<Value> values;
};
// Every row is held in memory, read through the writer with its full values, in the scan's storage
// order.
std::vector<StoredRow> ReadRows(WriteSession& s, TableWriter& writer) {
  std::vector<StoredRow> rows;
  TableScan scan(s.pager(), writer.table());
  RowLocation loc;
  while (scan.Next(loc)) {
    RowHome home{loc.page, loc.row};
    rows.push_back({home, writer.Read(home)});
  }
  return rows;
}

// 3303 when a relationship names `column` of `table` (any column when it is empty) on
// either side.
void RefuseIfColumnRelated(DatabaseWriter& db, const std::string& table, const std::string& column, bool index) {
  bool has = false;
  // The catalog is checked first, so a file without MSysRelationships returns before its writer is
  // asked for.
  for (const auto& e : db.Catalog()) has = has || (e.is_table() && SameName(e.name, "MSysRelationships"));
  if (!has) return;
  TableWriter& rel = db.Table("MSysRelationships");
  const TableDef& rt = rel.table();
  // sides[0] is the child table and column, and sides[1] the parent table and column.
  const int sides[2][2] = {{rt.FindField("szObject"), rt.FindField("szColumn")},
                           {rt.FindField("szReferencedObject"), rt.FindField("szReferencedColumn")}};
  for (const auto& side : sides) {
    // If any of the four columns is missing, nothing is refused.
    if (side[0] < 0 || side[1] < 0) return;
  }
  for (const StoredRow& r : ReadRows(db.session(), rel)) {
    for (const auto& side : sides) {
      const Value& t = r.values[side[0]];
      const Value& c = r.values[side[1]];
      // Rows with a Null table or column are skipped; names are compared with SameName.
      if (t.is_null() || !SameName(t.text(), table) || c.is_null() || !SameName(c.text(), column)) continue;
      throw Error(3303,
                  index ? "Cannot delete this index or table.  It is either the current index or is used in a "
                          "relationship."
                        : "Cannot delete this field.  It's part of one or more relationships.",
                  "DAO.Database", table + "." + column + " is part of a relationship");
    }
  }
}

// The writer of the table is read again after a change to its definition; after a change
// undone every writer is, since what they keep (counts, last pages) went with it.
class ForgetWriter {
 public:
  // Records how many exceptions were in flight at construction. More of them at destruction means
  // the change is unwinding from a throw.
  ForgetWriter(std::map<std::string, std::unique_ptr<TableWriter>>& writers, std::string key)
      : writers_(writers), key_(std::move(key)), failures_(std::uncaught_exceptions()) {}
  ~ForgetWriter() {
    // On a throw every cached writer is dropped; otherwise only this table's writer is, so the
    // next Table() call reads the new definition.
    if (std::uncaught_exceptions() > failures_)
      writers_.clear();
    else
      writers_.erase(key_);
  }

 private:
  std::map<std::string, std::unique_ptr<TableWriter>>& writers_;
  std::string key_;
  int failures_;
};

// Marks a usage-map row deleted (its page holds other maps).
void DeleteMapRow(WriteSession& s, RowPointer map) {
  // Page 0 means there is no map row to delete.
  if (map.page == 0) return;
  std::vector<uint8_t> page = s.CopyPage(map.page);
  // The flags mark the slot deleted; other rows on the page stay as they are.
  data_page::SetRowFlags(page.data(), s.page_size(), map.row, kRowDeleted | kRowOverflow);
  s.WritePage(map.page, page.data());
}

// Where a new map row may go: the page of the table's own maps.
uint32_t MapPageOf(const TableDef& t) { return t.owned_pages().page; }

}  // namespace

void DatabaseWriter::CreateIndex(const std::string& table, const IndexSpec& index) {
  // Everything is checked and every key is built before the first write; the definition is then
  // spliced and written, and finally the tree is filled from the sorted entries.
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, table);
  if (!e) ThrowItemNotFound(table, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  ForgetWriter forget(writers_, FoldName(entry.name));
  TableWriter& writer = Table(entry.name);
  // A copy of the definition as it stood before the change.
  const TableDef def = writer.table();
  const int jet = session_.pager().jet_version();

  CheckName(index.name, "index name");
  // Names clash regardless of case, and a second primary key is refused.
  for (const Index& ix : def.indexes()) {
    if (SameName(ix.name, index.name)) {
      throw Error(3375, "Table '" + entry.name + "' already has an index named '" + index.name + "'.", "DAO.Indexes");
    }
    if (index.primary && ix.is_primary()) throw Error(3283, "Primary key already exists.", "DAO.Indexes", entry.name);
  }
  // A table holds at most 32 logical indexes.
  if (def.indexes().size() >= 32) throw Error(3308, "Too many indexes on table.", "DAO.TableDef", entry.name);
  if (index.columns.empty() || index.columns.size() > TableDefFormat::kIndexColumns) {
    throw Error(3279, "Too many fields in index.", "DAO.Index", index.name);
  }
  // Built only to compute flags and keys before the real index exists.
  PhysicalIndex probe;
  probe.flags = IndexFlags(jet, index);
  std::vector<uint16_t> col_nums;
  for (size_t c = 0; c < index.columns.size(); ++c) {
    const int i = def.FindField(index.columns[c]);
    if (i < 0) ThrowItemNotFound(index.columns[c], "DAO.Index");
    const Field& f = def.fields()[i];
    if (!IsKeyableType(f.type)) {
      throw Error(3251, "Operation is not supported for this type of object.", "DAO.Index", f.name);
    }
    col_nums.push_back(f.col_num);
    // `descending` may be shorter than `columns`, and missing entries mean ascending: columns
    // {A,B} with descending {true} give A descending and B ascending.
    probe.columns.push_back({f.col_num, !(c < index.descending.size() && index.descending[c])});
  }

  // Every key, and whether the rows allow the index, before anything is written.
  std::vector<IndexEntry> entries;
  const TextKeyOrder order = TextKeyOrderFor(session_.header());
  for (const StoredRow& r : ReadRows(session_, writer)) {
    auto value = [&](size_t i) -> const Value& { return r.values[i]; };
    if (!IndexListsRow(def, probe, value)) continue;
    IndexEntry x;
    x.key = KeyOfRow(def, probe, order, value);
    x.page = r.home.page;
    x.row = r.home.row;
    // For a Required or primary index, a Null in any of its columns refuses the whole index with
    // 3058 before anything is written.
    if ((probe.flags & TableDefFormat::kIndexRequired) || index.primary) {
      for (const IndexColumn& c : probe.columns) {
        if (r.values[def.FieldOfColumn(c.col_num)].is_null()) {
          throw Error(3058, "Index or primary key cannot contain a Null value.", "DAO.Index", index.name);
        }
      }
    }
    entries.push_back(std::move(x));
  }
  // Sorting makes equal keys adjacent and puts the entries in the order the tree is filled.
  std::sort(entries.begin(), entries.end());
  uint32_t distinct = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    // `distinct` counts runs of equal keys, so a,a,b gives 2. In a unique index a repeat is
    // refused unless IsNullKey says it is a Null key.
    const bool repeated = k > 0 && entries[k].key == entries[k - 1].key;
    distinct += !repeated;
    if (repeated && (probe.flags & TableDefFormat::kIndexUnique) && !IsNullKey(probe, entries[k].key)) {
      throw Error(3022, kDuplicateKey, "DAO.Index", index.name);
    }
  }

  RawDefinition raw = RawDefinition::Read(session_, entry.tdef_page());
  // Called only for its 3421 throw, so a name that cannot be stored fails before NewIndex writes
  // pages.
  raw.NameEntry(index.name);  // storable, before the first write
  const uint32_t logical_count = raw.logical_count(), physical_count = raw.physical_count();
  uint32_t number = 0;
  // One past the highest logical index number in use: numbers 0, 1 and 4 give 5.
  for (const Index& ix : def.indexes()) number = std::max(number, static_cast<uint32_t>(ix.number) + 1);
  NewIndexEntries made =
      NewIndex(session_, entry.tdef_page(), MapPageOf(def), index, col_nums, number, physical_count, distinct);
  // From the last section to the first, so the offsets read stay right.
  raw.Insert(raw.lv_maps, raw.NameEntry(index.name));
  raw.Insert(raw.index_names, made.logical);
  raw.Insert(raw.logical, made.physical);
  raw.Insert(raw.columns, made.counts);
  const TableDefFormat& F = TableDefFormat::For(jet);
  // The header counts must be set before Reparse, which finds the sections from them.
  Put32(raw.bytes.data() + F.num_idx, logical_count + 1);
  Put32(raw.bytes.data() + F.num_real_idx, physical_count + 1);
  raw.Reparse(session_.pager().path());
  raw.Write(session_);

  // The tree is built only after the definition naming its root and map has been written.
  MappedIndexPages pages(session_, made.map);
  IndexTree tree(pages, IndexPageLayout::For(jet), made.root, entry.tdef_page());
  for (const IndexEntry& x : entries) tree.Insert(x);
  // Done only once every entry is in the tree.
  change.Done();
}

void DatabaseWriter::DropIndex(const std::string& table, const std::string& index) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, table);
  if (!e) ThrowItemNotFound(table, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  ForgetWriter forget(writers_, FoldName(entry.name));
  const TableDef def = Table(entry.name).table();
  int target = -1;
  // The last index whose name matches with SameName is the target.
  for (size_t k = 0; k < def.indexes().size(); ++k) {
    if (SameName(def.indexes()[k].name, index)) target = static_cast<int>(k);
  }
  if (target < 0) ThrowItemNotFound(index, "DAO.Indexes");
  const Index ix = def.indexes()[target];
  // An index on any column named in a relationship is refused as well as a foreign-key index.
  if (ix.is_foreign_key()) {
    throw Error(3303,
                "Cannot delete this index or table.  It is either the current index or is used in a relationship.",
                "DAO.Indexes", index);
  }
  for (const IndexColumn& c : ix.columns) {
    const int f = def.FieldOfColumn(c.col_num);
    if (f >= 0) RefuseIfColumnRelated(*this, entry.name, def.fields()[f].name, true);
  }
  // When another logical index uses the same physical index, only the logical entry and its name
  // go; the B-tree stays.
  bool shared = false;
  for (const Index& other : def.indexes())
    shared = shared || (&other != &def.indexes()[target] && other.physical == ix.physical);

  RawDefinition raw = RawDefinition::Read(session_, entry.tdef_page());
  const int jet = raw.jet_version;
  const TableDefFormat& F = TableDefFormat::For(jet);
  // Logical entries are in `indexes()` order; their numbers stay (other tables' foreign
  // keys name them), those after a removed B-tree refer to one less.
  const size_t name_at = raw.index_name_offsets[target];
  // The name is erased first because its section lies after the logical entries, so logical_at is
  // still correct.
  raw.Erase(name_at, raw.NameEntry(raw.logical_names[target]).size());
  const size_t logical_at = raw.logical + F.logical.size * target;
  raw.Erase(logical_at, F.logical.size);
  // The header still holds the old count, since num_idx is rewritten below.
  const uint32_t logical_count = raw.logical_count() - 1;
  for (uint32_t k = 0; k < logical_count; ++k) {
    uint8_t* l = raw.bytes.data() + raw.logical + F.logical.size * k;
    const uint32_t physical = Get32(l + F.logical.physical);
    // References above the removed physical index move down by one: 3 becomes 2 when 1 is removed.
    if (!shared && physical > static_cast<uint32_t>(ix.physical)) Put32(l + F.logical.physical, physical - 1);
  }
  Put32(raw.bytes.data() + F.num_idx, logical_count);
  // Only pages listed in the usage map that are index pages owned by this table are freed, and
  // only after the new definition is written.
  std::vector<uint32_t> doomed;
  RowPointer map;
  if (!shared) {
    const PhysicalIndex& p = def.physical_indexes()[ix.physical];
    map = p.usage_map;
    for (uint32_t page : ReadUsageMap(session_.pager(), map)) {
      const Page pg = session_.pager().page(page);
      if (IsIndexPage(pg.U8(PageHeaderFormat::type)) && pg.U32(PageHeaderFormat::owner) == entry.tdef_page()) {
        doomed.push_back(page);
      }
    }
    // The physical entry is erased before the per-index count entry at the start of the sections,
    // so the later offset is removed first.
    raw.Erase(raw.physical + F.physical.size * ix.physical, F.physical.size);
    raw.Erase(F.sections + F.real_index.size * ix.physical, F.real_index.size);
    Put32(raw.bytes.data() + F.num_real_idx, raw.physical_count() - 1);
  }
  raw.Reparse(session_.pager().path());
  raw.Write(session_);
  DeleteMapRow(session_, map);
  for (uint32_t page : doomed) session_.FreePage(page);
  change.Done();
}

// All rows are read and deleted, the definition is spliced and written, and the rows are inserted
// again through a writer of the new definition with the new column empty.
void DatabaseWriter::AddColumn(const std::string& table, const Field& field) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, table);
  if (!e) ThrowItemNotFound(table, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  ForgetWriter forget(writers_, FoldName(entry.name));
  TableWriter& old_writer = Table(entry.name);
  const TableDef def = old_writer.table();
  const int jet = session_.pager().jet_version();
  // The field as ValidateFields returns it, so later checks use that form.
  const Field f = ValidateFields({field}, jet).front();
  if (def.FindField(f.name) >= 0) throw Error(3191, "Cannot define field more than once.", "DAO.Field", f.name);
  // Limits: 255 fields, and a max_cols below 0xFFFE so that col_num + 1 fits.
  if (def.fields().size() >= 255 || def.max_cols() >= 0xFFFE) {
    throw Error(3190, "Too many fields defined.", "DAO.TableDef", entry.name);
  }
  // Past every column number given so far; the fixed area grows at its end, variable
  // columns take the next slot.
  const uint16_t col_num = def.max_cols();
  uint16_t fixed_offset = 0, var_index = 0;
  for (const Field& c : def.fields()) {
    if (c.is_fixed()) fixed_offset = std::max<uint16_t>(fixed_offset, c.fixed_offset + c.fixed_width());
    if (!c.is_fixed()) var_index = std::max<uint16_t>(var_index, c.var_index + 1);
  }
  RawDefinition raw = RawDefinition::Read(session_, entry.tdef_page());
  // Built before the writes, so an unstorable name raises 3421 while nothing has changed.
  const std::vector<uint8_t> name = raw.NameEntry(f.name);
  // The existing rows would get Null in a Required column.
  if (f.required && def.row_count() > 0) {
    throw Error(3314,
                "The field '" + entry.name + "." + f.name +
                    "' cannot contain a Null value because the Required property for this field is set to True.  "
                    "Enter a value in this field.",
                "DAO.Field");
  }
  std::vector<StoredRow> rows = ReadRows(session_, old_writer);

  for (const StoredRow& r : rows) old_writer.Delete(r.home);
  // Read again because the deletes changed the definition's counts.
  raw = RawDefinition::Read(session_, entry.tdef_page());  // the counts the deletes left
  const TableDefFormat& F = TableDefFormat::For(jet);
  if (f.is_long_value()) {
    // A long-value column gets its own usage maps, whose entry is appended after the existing
    // ones.
    auto [owned, free] = NewLongValueMaps(session_, MapPageOf(def));
    raw.Insert(raw.lv_maps + TableDefFormat::LongValueMap::size * raw.long_value_maps.size(),
               LongValueMapEntry(session_.header(), col_num, owned, free));
  }
  // The name goes at the end of the names and the column block at the end of the blocks, with the
  // later section first.
  raw.Insert(raw.physical, name);
  raw.Insert(raw.names, ColumnEntry(session_.header(), f, col_num, var_index, fixed_offset));
  Put16(raw.bytes.data() + F.num_cols, raw.column_count() + 1);
  Put16(raw.bytes.data() + F.max_cols, col_num + 1);
  // var_cols is raised for long-value, text and binary columns.
  if (f.is_long_value() || f.type == DataType::kText || f.type == DataType::kBinary) {
    Put16(raw.bytes.data() + F.var_cols, Get16(raw.bytes.data() + F.var_cols) + 1);
  }
  raw.Reparse(session_.pager().path());
  raw.Write(session_);
  // Dropped so that Table() builds a writer for the new definition.
  Forget(entry.name);

  TableWriter& writer = Table(entry.name);
  // The new column's position in the new definition, where each row gets a default Value.
  const int added = writer.table().FindField(f.name);
  for (StoredRow& r : rows) {
    r.values.insert(r.values.begin() + added, Value());
    // Inserting through the writer keeps long values, indexes and counts on their ordinary paths.
    writer.Insert(r.values);
  }
  change.Done();
}

void DatabaseWriter::DropColumn(const std::string& table, const std::string& column) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, table);
  if (!e) ThrowItemNotFound(table, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  ForgetWriter forget(writers_, FoldName(entry.name));
  TableWriter& old_writer = Table(entry.name);
  const TableDef def = old_writer.table();
  const int jet = session_.pager().jet_version();
  const int field = def.FindField(column);
  if (field < 0) ThrowItemNotFound(column);
  const Field f = def.fields()[field];
  // A column in any physical index is refused with 3280.
  for (const PhysicalIndex& ix : def.physical_indexes()) {
    for (const IndexColumn& c : ix.columns) {
      if (c.col_num == f.col_num) {
        throw Error(3280, "Cannot delete a field that is part of an index or is needed by the system.", "DAO.Fields",
                    entry.name + "." + f.name);
      }
    }
  }
  // The table's last column cannot be dropped.
  if (def.fields().size() == 1)
    throw Error(3190, "Too many fields defined.", "DAO.TableDef", "a table keeps one field");
  RefuseIfColumnRelated(*this, entry.name, f.name, false);
  std::vector<StoredRow> rows = ReadRows(session_, old_writer);

  // Rows are deleted before the definition changes and inserted again afterwards, so each one
  // takes a new home.
  for (const StoredRow& r : rows) old_writer.Delete(r.home);
  RawDefinition raw = RawDefinition::Read(session_, entry.tdef_page());
  const TableDefFormat& F = TableDefFormat::For(jet);
  // The other columns keep their numbers and places, as Access leaves them.
  for (size_t k = 0; k < raw.long_value_maps.size(); ++k) {
    const auto& m = raw.long_value_maps[k];
    if (m.col_num != f.col_num) continue;
    DeleteMapRow(session_, m.owned);
    DeleteMapRow(session_, m.free);
    raw.Erase(raw.lv_maps + TableDefFormat::LongValueMap::size * k, TableDefFormat::LongValueMap::size);
    break;
  }
  size_t block = 0;
  while (block < raw.column_names.size() && !SameName(raw.column_names[block], f.name)) ++block;
  raw.Erase(raw.name_offsets[block], raw.NameEntry(raw.column_names[block]).size());
  raw.Erase(raw.columns + F.column.size * block, F.column.size);
  Put16(raw.bytes.data() + F.num_cols, raw.column_count() - 1);
  // var_cols is lowered for any column that is not fixed.
  if (!f.is_fixed()) Put16(raw.bytes.data() + F.var_cols, Get16(raw.bytes.data() + F.var_cols) - 1);
  raw.Reparse(session_.pager().path());
  raw.Write(session_);
  Forget(entry.name);

  TableWriter& writer = Table(entry.name);
  for (StoredRow& r : rows) {
    // `field` is the position in the old definition, which is the layout these rows were read in.
    r.values.erase(r.values.begin() + field);
    writer.Insert(r.values);
  }
  change.Done();
}

}  // namespace tolvane::jet
