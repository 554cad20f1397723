/*
 * Implements DatabaseWriter's changes to the set of tables. CreateTable writes the new definition,
 * then inserts the catalog row and the access-control rows inherited from the Tables container
 * through ordinary TableWriters. DeleteTable gathers everything the table owns before its ACE and
 * catalog rows are deleted, then frees those pages. RenameColumn splices a new name into the raw
 * definition and renames the column in the LvProp property blob. Writers are cached by folded name
 * in writers_, and Forget drops one whose definition has changed. The catalog behind Table() is
 * kept in the shared pages and reused while their schema version holds.
 */
#include "jet/write/database_writer.h"

#include <algorithm>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/index/key.h"
#include "jet/page/usage_map.h"
#include "jet/table/properties.h"
#include "jet/table/row_decoder.h"
#include "jet/table/row_encoder.h"
#include "jet/table/scan.h"
#include "jet/write/create_table.h"
#include "jet/write/raw_definition.h"
#include "jet/write/schema_change.h"

namespace tolvane::jet {
namespace {

// Looks up a column that the writer depends on in a system table. A missing column is reported as
// a corrupt file instead of returning -1, so callers can index rows with the result directly.
int FieldIndex(const TableDef& t, const char* name) {
  int i = t.FindField(name);
  if (i < 0) ThrowCorrupt("", std::string("system table lacks column ") + name);
  return i;
}

// The catalog as a writer last read it, kept with the shared pages. Current while the set
// of tables stays as it was (the pages' schema version).
struct KeptCatalog {
  uint64_t schema_version = 0;
  std::vector<CatalogEntry> entries;

  // Stale as soon as any change bumps the shared schema version; the entries are then read again.
  bool Current(const SharedPages& pages) const { return schema_version == pages.schema_version(); }
};

// Calls `visit(location, decoder)` for each row of `table` in storage order, the decoder
// loaded with the row.
template <class Visit>
void ForEachRow(WriteSession& s, const TableDef& table, Visit&& visit) {
  // One decoder serves the whole scan and is reloaded with each row's page and slot.
  RowDecoder decoder(s.pager(), table, s.header().code_page);
  TableScan scan(s.pager(), table);
  RowLocation loc;
  while (scan.Next(loc)) {
    decoder.Load(s.pager().page(loc.data_page), loc.slot);
    visit(loc, decoder);
  }
}

// 3303 when a relationship names `table` on either side.
void RefuseIfRelated(WriteSession& s, const TableDef& relationships, const std::string& table) {
  const int a = relationships.FindField("szObject");
  const int b = relationships.FindField("szReferencedObject");
  // A relationships table without both name columns is treated as naming nothing, so no table is
  // refused.
  if (a < 0 || b < 0) return;
  Value v;
  ForEachRow(s, relationships, [&](const RowLocation&, RowDecoder& decoder) {
    for (int col : {a, b}) {
      decoder.Decode(col, v);
      if (!v.is_null() && SameName(v.text(), table)) {
        throw Error(3303, "Cannot delete this field.  It's part of one or more relationships.", "DAO.Database",
                    "table " + table + " is part of a relationship");
      }
    }
  });
}

// What a table owns: its pages (definition, data, index, long-value and map bitmap pages)
// and its usage-map rows.
struct OwnedStorage {
  std::vector<uint32_t> pages;
  std::vector<RowPointer> maps;
};

// The pages of `map` that are of `type` and owned by `owner`.
void AddMappedPages(WriteSession& s, RowPointer map, uint32_t owner, std::initializer_list<PageType> types,
                    std::vector<uint32_t>& out) {
  // Map bits alone do not decide ownership: a page is kept only when its type is one of `types`
  // and its owner field equals `owner`.
  for (uint32_t p : ReadUsageMap(s.pager(), map)) {
    const Page page = s.pager().page(p);
    bool typed = false;
    for (PageType t : types) typed = typed || page.is(t);
    if (typed && page.U32(PageHeaderFormat::owner) == owner) out.push_back(p);
  }
}

OwnedStorage GatherOwnedStorage(WriteSession& s, const TableDef& def) {
  const uint32_t tdef = def.tdef_page();
  // The raw layout supplies the definition's own page chain and its list of long-value maps.
  RawDefinition layout = RawDefinition::Read(s, tdef);
  OwnedStorage owned;
  owned.pages = layout.pages;
  // The table's owned and free-space maps come first; each index's map and the long-value maps
  // follow.
  owned.maps = {def.owned_pages(), def.free_space_pages()};
  AddMappedPages(s, def.owned_pages(), tdef, {PageType::kData}, owned.pages);
  for (const auto& ix : def.physical_indexes()) {
    owned.maps.push_back(ix.usage_map);
    AddMappedPages(s, ix.usage_map, tdef, {PageType::kIndexNode, PageType::kIndexLeaf}, owned.pages);
  }
  for (const auto& lv : layout.long_value_maps) {
    // Access 97 gives long-value columns no free-space map (0).
    for (const RowPointer& m : {lv.owned, lv.free}) {
      if (m.page != 0) owned.maps.push_back(m);
    }
    // Only pages that still are long-value pages: one emptied and freed may be another
    // table's now.
    AddMappedPages(s, lv.owned, kLongValueOwner, {PageType::kData}, owned.pages);
  }
  using M = UsageMapFormat;
  for (const RowPointer& m : owned.maps) {  // bitmap pages of reference maps
    const Page page = s.pager().page(m.page);
    const RowSlot slot = FindRow(page, s.pager().jet_version(), m.row);
    // Only rows at least M::inline_bitmap long whose type byte marks a reference map are read;
    // their bitmap pages belong to the table too.
    if (slot.size() >= M::inline_bitmap && page.U8(slot.start + M::type) == M::kReference) {
      // The bound stops before a partial reference entry, and a zero reference is an unused slot.
      for (size_t k = M::references; k + M::reference_size <= slot.size(); k += M::reference_size) {
        const uint32_t ref = page.U32(slot.start + k);
        if (ref) owned.pages.push_back(ref);
      }
    }
  }
  // `pages` can list a page twice; ReleaseStorage sorts it and removes the duplicates.
  return owned;
}

// Deletes the access-control rows of object `id` through the indexed delete path.
void DeleteAccessRows(WriteSession& s, TableWriter& acl, int32_t id) {
  const TableDef& at = acl.table();
  const int object_id = FieldIndex(at, "ObjectId");
  std::vector<RowHome> doomed;
  Value v;
  // Matching rows are collected during the scan and deleted after it, so the scan never walks
  // pages that its own deletes change.
  ForEachRow(s, at, [&](const RowLocation& loc, RowDecoder& decoder) {
    decoder.Decode(object_id, v);
    if (!v.is_null() && v.long_value() == id) doomed.push_back({loc.page, loc.row});
  });
  for (RowHome h : doomed) acl.Delete(h);
}

// Map rows are marked deleted (their page may hold other tables' maps); a map page left
// with no live rows is freed with the rest of what the table owned.
void ReleaseStorage(WriteSession& s, OwnedStorage owned) {
  const uint32_t ps = s.page_size();
  std::map<uint32_t, std::vector<uint8_t>> map_pages;
  for (const RowPointer& m : owned.maps) {
    // Each map page is copied once, so a page holding several of this table's maps gets all its
    // flags set on one copy and is written once.
    auto [it, fresh] = map_pages.try_emplace(m.page);
    if (fresh) it->second = s.CopyPage(m.page);
    data_page::SetRowFlags(it->second.data(), ps, m.row, kRowDeleted | kRowOverflow);
  }
  std::vector<uint32_t>& pages = owned.pages;
  for (auto& [number, page] : map_pages) {
    bool live = false;
    const int rows = data_page::RowCount(page.data(), ps);
    for (int r = 0; r < rows; ++r) {
      size_t start, end;
      uint16_t f;
      data_page::RowBounds(page.data(), ps, r, start, end, f);
      live = live || !(f & kRowDeleted);
    }
    // A map page is written back when any row is still live, when it lies below
    // kFirstFreeablePage, when it is not a data page, or when it has an owner. Otherwise it joins
    // the freed pages and its edited copy is dropped.
    if (live || number < kFirstFreeablePage || !IsPageType(page.data(), PageType::kData) ||
        Get32(page.data() + DataPageFormat::owner) != 0) {
      s.WritePage(number, page.data());
    } else {
      pages.push_back(number);
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (uint32_t p : pages) {
    // Pages below kFirstFreeablePage are never freed, even when gathered.
    if (p >= kFirstFreeablePage) s.FreePage(p);
  }
}

}  // namespace

DatabaseWriter::DatabaseWriter(const std::string& path, const Options& options) : session_(path, options) {}
DatabaseWriter::DatabaseWriter(std::shared_ptr<Pager> pager) : session_(std::move(pager)) {}

std::vector<CatalogEntry> DatabaseWriter::Catalog() const {
  // The const_cast is needed because only the non-const session gives out its pager.
  return ReadCatalog(const_cast<WriteSession&>(session_).pager(), session_.header().code_page);
}

const CatalogEntry* DatabaseWriter::FindTable(const std::vector<CatalogEntry>& catalog, const std::string& name) const {
  for (const auto& e : catalog) {
    // Only entries of type kObjectTable count, so queries or other objects of the same name are
    // not matched.
    if (e.is_table() && e.type == kObjectTable && SameName(e.name, name)) return &e;
  }
  return nullptr;
}

void DatabaseWriter::Forget(const std::string& name) { writers_.erase(FoldName(name)); }

TableWriter& DatabaseWriter::Table(const std::string& name) {
  auto it = writers_.find(FoldName(name));
  // A cached writer is returned without consulting the catalog, so a changed table must first be
  // dropped with Forget.
  if (it != writers_.end()) return *it->second;
  // Read afresh in the middle of a change to the set of tables, which this one may be part of.
  std::vector<CatalogEntry> catalog;
  // The cache is bypassed for plain paths and while changing_ is above zero.
  if (session_.pager().options().plain_path || changing_ > 0) {
    catalog = Catalog();
  } else {
    SharedPages& shared = session_.pager().shared();
    std::shared_ptr<KeptCatalog>& kept = shared.Slot<KeptCatalog>();
    if (!kept || !kept->Current(shared)) {
      auto fresh = std::make_shared<KeptCatalog>();
      fresh->entries = Catalog();
      fresh->schema_version = shared.schema_version();
      kept = std::move(fresh);
    }
    // The entries are copied, so `e` points into this call's own vector and is unaffected by a
    // later rebuild of the kept catalog.
    catalog = kept->entries;
  }
  const CatalogEntry* e = FindTable(catalog, name);
  if (!e) ThrowInputTableNotFound(name);
  auto w =
      std::make_unique<TableWriter>(session_, e->tdef_page(), e->name, e->is_system(), RowPointer{e->page, e->row});
  auto& ref = *w;
  // `ref` is taken before the move because `w` is empty afterwards; the key is the same folded
  // name that Forget erases.
  writers_[FoldName(name)] = std::move(w);
  return ref;
}

void DatabaseWriter::CreateTable(const std::string& name, const std::vector<Field>& fields) {
  CreateTable(name, fields, {});
}

void DatabaseWriter::CreateTable(const std::string& name, const std::vector<Field>& in_fields,
                                 const std::vector<IndexSpec>& indexes) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());  // one change, for all its inserts
  CheckName(name, "table name");
  // The catalog is read once, before anything is written; the later lookups for Tables, MSysDb and
  // MSysACEs point into this copy.
  auto catalog = Catalog();
  if (FindTable(catalog, name)) {
    throw Error(3010, "Table '" + name + "' already exists.", "DAO.Database");
  }
  {
    // The name must be keyable in the catalog's ParentIdName index: checked before any
    // page is written, so a refused name leaves the file as it was.
    IndexKeyBuilder probe(TextKeyOrderFor(session_.header()));
    probe.Add(DataType::kText, Value::Text(name), true);
    StoredText(session_.pager().jet_version(), session_.header().code_page, name, name);
  }
  // The result is discarded: only the refusals matter here, and the spec carries the fields as
  // they were given.
  ValidateFields(in_fields, session_.pager().jet_version());
  TableSpec spec;
  spec.name = name;
  spec.fields = in_fields;
  spec.indexes = indexes;
  const uint32_t tdef = WriteTableDefinition(session_, spec);

  // The catalog row, then one access-control row per user the Tables container has.
  const CatalogEntry* tables = nullptr;
  const CatalogEntry* msysdb = nullptr;
  for (const auto& e : catalog) {
    // The Tables container is the entry named Tables under kContainersParent; its id becomes the
    // new row's ParentId and selects the ACE rows to copy.
    if (e.parent_id == kContainersParent && SameName(e.name, "Tables")) tables = &e;
    if (SameName(e.name, "MSysDb")) msysdb = &e;
  }
  if (!tables) ThrowCorrupt(session_.pager().path(), "the catalog has no Tables container");
  TableWriter& objects = Table("MSysObjects");
  const TableDef& ot = objects.table();
  std::vector<Value> row(ot.fields().size());
  // The catalog Id of a table is its TDEF page number.
  row[FieldIndex(ot, "Id")].SetLong(static_cast<int32_t>(tdef));
  row[FieldIndex(ot, "ParentId")].SetLong(tables->id);
  row[FieldIndex(ot, "Name")].SetText(name);
  row[FieldIndex(ot, "Type")].SetInteger(kObjectTable);
  const double now = OleDateNow();
  row[FieldIndex(ot, "DateCreate")].SetDate(now);
  row[FieldIndex(ot, "DateUpdate")].SetDate(now);
  row[FieldIndex(ot, "Flags")].SetLong(0);
  if (msysdb) {
    // The new table takes the Owner of the MSysDb row; without that row the Owner stays unset.
    std::vector<Value> db = objects.Read({msysdb->page, msysdb->row});
    row[FieldIndex(ot, "Owner")] = db[FieldIndex(ot, "Owner")];
  }
  const std::string properties = RequiredProperties(session_.pager().jet_version(), in_fields);
  if (!properties.empty()) {
    row[FieldIndex(ot, "LvProp")].SetBinary(reinterpret_cast<const uint8_t*>(properties.data()), properties.size(),
                                            DataType::kLongBinary);
  }
  objects.Insert(row);

  const CatalogEntry* aces = FindTable(catalog, "MSysACEs");
  if (aces) {
    TableWriter& acl = Table("MSysACEs");
    const TableDef& at = acl.table();
    const int object_id = FieldIndex(at, "ObjectId");
    std::vector<std::vector<Value>> inherited;
    // Each ACE of the Tables container is copied with this table as its object, the fixed ACM
    // value and FInheritable off. The copies are inserted only after the scan has ended.
    ForEachRow(session_, at, [&](const RowLocation&, RowDecoder& decoder) {
      Value v;
      decoder.Decode(object_id, v);
      if (v.is_null() || v.long_value() != tables->id) return;
      std::vector<Value> ace(at.fields().size());
      for (size_t i = 0; i < ace.size(); ++i) decoder.Decode(i, ace[i]);
      ace[object_id].SetLong(static_cast<int32_t>(tdef));
      ace[FieldIndex(at, "ACM")].SetLong(1048575);
      ace[FieldIndex(at, "FInheritable")].SetBoolean(false);
      inherited.push_back(std::move(ace));
    });
    for (const auto& ace : inherited) acl.Insert(ace);
  }
  // Reached only when every step has succeeded.
  change.Done();
}

void DatabaseWriter::DeleteTable(const std::string& name) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, name);
  // As DAO's TableDefs.Delete: a name not in the collection.
  if (!e || e->is_system()) ThrowItemNotFound(name, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  if (FindTable(catalog, "MSysRelationships")) {
    // The relationship check comes before anything is gathered or deleted, so a refusal changes
    // nothing.
    RefuseIfRelated(session_, Table("MSysRelationships").table(), entry.name);
  }
  // What the table owns, gathered before its definition goes.
  OwnedStorage owned = GatherOwnedStorage(session_, Table(entry.name).table());
  // The writer is dropped once its storage has been gathered, so no cached writer outlives the
  // deleted definition.
  Forget(entry.name);
  if (FindTable(catalog, "MSysACEs")) DeleteAccessRows(session_, Table("MSysACEs"), entry.id);
  // Deleting through the MSysObjects writer keeps that table's indexes and counts in step.
  Table("MSysObjects").Delete({entry.page, entry.row});
  // Pages go last, after every row that refers to the table is gone.
  ReleaseStorage(session_, std::move(owned));
  change.Done();
}

void DatabaseWriter::RenameColumn(const std::string& table, const std::string& old_name, const std::string& new_name) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());
  auto catalog = Catalog();
  const CatalogEntry* e = FindTable(catalog, table);
  if (!e) ThrowItemNotFound(table, "DAO.TableDefs");
  const CatalogEntry entry = *e;
  CheckName(new_name, "field name");
  RawDefinition layout = RawDefinition::Read(session_, entry.tdef_page());
  int target = -1;
  std::string stored_old;
  for (size_t k = 0; k < layout.column_names.size(); ++k) {
    const std::string& name = layout.column_names[k];
    // A name equal to both old and new, such as a change of case only, is allowed; any other
    // column already holding new_name is refused.
    if (SameName(name, new_name) && !SameName(name, old_name)) {
      throw Error(3191, "Cannot define field more than once.", "DAO.Field", new_name);
    }
    if (SameName(name, old_name)) {
      target = static_cast<int>(k);
      // The stored spelling is kept so the property blob is searched for the name as it was filed.
      stored_old = name;
    }
  }
  if (target < 0) ThrowItemNotFound(old_name);
  const bool jet3 = layout.jet_version == 3;
  std::string encoded = StoredText(layout.jet_version, session_.header().code_page, new_name, new_name);
  std::string entry_bytes;
  // The length prefix is one byte in Jet 3 and two in Jet 4. For example, a 6-byte encoded name
  // makes a 7-byte entry in Jet 3 and an 8-byte entry in Jet 4.
  if (jet3)
    entry_bytes.push_back(static_cast<char>(encoded.size()));
  else
    Append16(entry_bytes, static_cast<uint16_t>(encoded.size()));
  entry_bytes += encoded;
  size_t at = layout.name_offsets[target];
  // The old entry's size is read with the same prefix rule, so the erase removes exactly its
  // prefix and text.
  size_t old_len = jet3 ? 1 + layout.bytes[at] : 2 + Get16(layout.bytes.data() + at);
  layout.bytes.erase(layout.bytes.begin() + at, layout.bytes.begin() + at + old_len);
  layout.bytes.insert(layout.bytes.begin() + at, entry_bytes.begin(), entry_bytes.end());
  layout.Write(session_);
  // The next Table() call rereads the rewritten definition.
  Forget(entry.name);

  // Column properties (captions, formats) are filed under the column's name.
  TableWriter& objects = Table("MSysObjects");
  const TableDef& ot = objects.table();
  std::vector<Value> row = objects.Read({entry.page, entry.row});
  const int lvprop = ot.FindField("LvProp");
  if (lvprop >= 0 && !row[lvprop].is_null()) {
    std::string props(row[lvprop].bytes());
    // The row is updated, with DateUpdate refreshed, only when the blob actually held the old
    // name.
    if (RenameInPropertyBlob(props, stored_old, new_name, layout.jet_version)) {
      row[lvprop].SetBinary(reinterpret_cast<const uint8_t*>(props.data()), props.size(), DataType::kLongBinary);
      row[FieldIndex(ot, "DateUpdate")].SetDate(OleDateNow());
      objects.Update({entry.page, entry.row}, row);
    }
  }
  change.Done();
}

}  // namespace tolvane::jet
