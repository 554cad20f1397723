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

namespace tolvane::jet {
namespace {

int FieldIndex(const TableDef& t, const char* name) {
  int i = t.FindField(name);
  if (i < 0) ThrowCorrupt("", std::string("system table lacks column ") + name);
  return i;
}

// Marks the set of tables changed when a change to it ends, done or failed halfway, so that
// what was parsed from the catalog and definitions is read again.
class SchemaChange {
 public:
  SchemaChange(WriteSession& s, int& depth) : s_(s), depth_(depth) { ++depth_; }
  ~SchemaChange() {
    --depth_;
    s_.pager().shared().SchemaChanged();
  }

 private:
  WriteSession& s_;
  int& depth_;
};

// The catalog as a writer last read it, kept with the shared pages. Current while the set
// of tables stays as it was (the pages' schema version).
struct KeptCatalog {
  uint64_t schema_version = 0;
  std::vector<CatalogEntry> entries;

  bool Current(const SharedPages& pages) const { return schema_version == pages.schema_version(); }
};

}  // namespace

DatabaseWriter::DatabaseWriter(const std::string& path, const Options& options) : session_(path, options) {}
DatabaseWriter::DatabaseWriter(std::shared_ptr<Pager> pager) : session_(std::move(pager)) {}

std::vector<CatalogEntry> DatabaseWriter::Catalog() const {
  return ReadCatalog(const_cast<WriteSession&>(session_).pager(), session_.header().code_page);
}

const CatalogEntry* DatabaseWriter::FindTable(const std::vector<CatalogEntry>& catalog,
                                              const std::string& name) const {
  for (const auto& e : catalog) {
    if (e.is_table() && e.type == kObjectTable && SameName(e.name, name)) return &e;
  }
  return nullptr;
}

void DatabaseWriter::Forget(const std::string& name) { writers_.erase(FoldName(name)); }

TableWriter& DatabaseWriter::Table(const std::string& name) {
  auto it = writers_.find(FoldName(name));
  if (it != writers_.end()) return *it->second;
  // Read afresh in the middle of a change to the set of tables, which this one may be part of.
  std::vector<CatalogEntry> catalog;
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
    catalog = kept->entries;
  }
  const CatalogEntry* e = FindTable(catalog, name);
  if (!e) ThrowInputTableNotFound(name);
  auto w = std::make_unique<TableWriter>(session_, e->tdef_page(), e->name, e->is_system());
  auto& ref = *w;
  writers_[FoldName(name)] = std::move(w);
  return ref;
}

void DatabaseWriter::CreateTable(const std::string& name, const std::vector<Field>& in_fields) {
  SchemaChange schema_change(session_, changing_);
  ChangeScope change(session_.pager().file());  // one change, for all its inserts
  CheckName(name, "table name");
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
  ValidateFields(in_fields, session_.pager().jet_version());
  TableSpec spec;
  spec.name = name;
  spec.fields = in_fields;
  const uint32_t tdef = WriteTableDefinition(session_, spec);

  // The catalog row, then one access-control row per user the Tables container has.
  const CatalogEntry* tables = nullptr;
  const CatalogEntry* msysdb = nullptr;
  for (const auto& e : catalog) {
    if (e.parent_id == kContainersParent && SameName(e.name, "Tables")) tables = &e;
    if (SameName(e.name, "MSysDb")) msysdb = &e;
  }
  if (!tables) ThrowCorrupt(session_.pager().path(), "the catalog has no Tables container");
  TableWriter& objects = Table("MSysObjects");
  const TableDef& ot = objects.table();
  std::vector<Value> row(ot.fields().size());
  row[FieldIndex(ot, "Id")].SetLong(static_cast<int32_t>(tdef));
  row[FieldIndex(ot, "ParentId")].SetLong(tables->id);
  row[FieldIndex(ot, "Name")].SetText(name);
  row[FieldIndex(ot, "Type")].SetInteger(kObjectTable);
  const double now = OleDateNow();
  row[FieldIndex(ot, "DateCreate")].SetDate(now);
  row[FieldIndex(ot, "DateUpdate")].SetDate(now);
  row[FieldIndex(ot, "Flags")].SetLong(0);
  if (msysdb) {
    std::vector<Value> db = objects.Read({msysdb->page, msysdb->row});
    row[FieldIndex(ot, "Owner")] = db[FieldIndex(ot, "Owner")];
  }
  objects.Insert(row);

  const CatalogEntry* aces = FindTable(catalog, "MSysACEs");
  if (aces) {
    TableWriter& acl = Table("MSysACEs");
    const TableDef& at = acl.table();
    const int object_id = FieldIndex(at, "ObjectId");
    std::vector<std::vector<Value>> inherited;
    RowDecoder decoder(session_.pager(), at, session_.header().code_page);
    TableScan scan(session_.pager(), at);
    RowLocation loc;
    while (scan.Next(loc)) {
      decoder.Load(session_.pager().page(loc.data_page), loc.slot);
      Value v;
      decoder.Decode(object_id, v);
      if (v.is_null() || v.long_value() != tables->id) continue;
      std::vector<Value> ace(at.fields().size());
      for (size_t i = 0; i < ace.size(); ++i) decoder.Decode(i, ace[i]);
      ace[object_id].SetLong(static_cast<int32_t>(tdef));
      ace[FieldIndex(at, "ACM")].SetLong(1048575);
      ace[FieldIndex(at, "FInheritable")].SetBoolean(false);
      inherited.push_back(std::move(ace));
    }
    for (const auto& ace : inherited) acl.Insert(ace);
  }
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
    TableWriter& rel = Table("MSysRelationships");
    const TableDef& rt = rel.table();
    int a = rt.FindField("szObject"), b = rt.FindField("szReferencedObject");
    RowDecoder decoder(session_.pager(), rt, session_.header().code_page);
    TableScan scan(session_.pager(), rt);
    RowLocation loc;
    Value v;
    while (a >= 0 && b >= 0 && scan.Next(loc)) {
      decoder.Load(session_.pager().page(loc.data_page), loc.slot);
      for (int col : {a, b}) {
        decoder.Decode(col, v);
        if (!v.is_null() && SameName(v.text(), entry.name)) {
          throw Error(3303, "Cannot delete this field.  It's part of one or more relationships.",
                      "DAO.Database", "table " + entry.name + " is part of a relationship");
        }
      }
    }
  }

  // What the table owns, gathered before its definition goes.
  const uint32_t tdef = entry.tdef_page();
  TableWriter& victim = Table(entry.name);
  const TableDef def = victim.table();
  RawDefinition layout = RawDefinition::Read(session_, tdef);
  std::vector<uint32_t> pages = layout.pages;
  std::vector<RowPointer> maps = {def.owned_pages(), def.free_space_pages()};
  for (uint32_t p : ReadUsageMap(session_.pager(), def.owned_pages())) {
    Page page = session_.pager().page(p);
    if (page.type() == 0x01 && page.U32(4) == tdef) pages.push_back(p);
  }
  for (const auto& ix : def.physical_indexes()) {
    maps.push_back(ix.usage_map);
    for (uint32_t p : ReadUsageMap(session_.pager(), ix.usage_map)) {
      Page page = session_.pager().page(p);
      if ((page.type() == 0x03 || page.type() == 0x04) && page.U32(4) == tdef) pages.push_back(p);
    }
  }
  for (const auto& lv : layout.long_value_maps) {
    // Access 97 gives long-value columns no free-space map (0).
    for (const RowPointer& m : {lv.owned, lv.free}) {
      if (m.page != 0) maps.push_back(m);
    }
    // Only pages that still are long-value pages: one emptied and freed may be another
    // table's now.
    for (uint32_t p : ReadUsageMap(session_.pager(), lv.owned)) {
      Page page = session_.pager().page(p);
      if (page.type() == 0x01 && page.U32(4) == 0x4C41564C) pages.push_back(p);
    }
  }
  for (const RowPointer& m : maps) {  // bitmap pages of reference maps
    Page page = session_.pager().page(m.page);
    RowSlot slot = FindRow(page, session_.pager().jet_version(), m.row);
    if (slot.size() >= 5 && page.U8(slot.start) == 1) {
      for (size_t k = 1; k + 4 <= slot.size(); k += 4) {
        uint32_t ref = page.U32(slot.start + k);
        if (ref) pages.push_back(ref);
      }
    }
  }
  Forget(entry.name);

  // Access-control rows, then the catalog row, through the indexed delete path.
  if (FindTable(catalog, "MSysACEs")) {
    TableWriter& acl = Table("MSysACEs");
    const TableDef& at = acl.table();
    const int object_id = FieldIndex(at, "ObjectId");
    std::vector<RowHome> doomed;
    RowDecoder decoder(session_.pager(), at, session_.header().code_page);
    TableScan scan(session_.pager(), at);
    RowLocation loc;
    Value v;
    while (scan.Next(loc)) {
      decoder.Load(session_.pager().page(loc.data_page), loc.slot);
      decoder.Decode(object_id, v);
      if (!v.is_null() && v.long_value() == entry.id) doomed.push_back({loc.page, loc.row});
    }
    for (RowHome h : doomed) acl.Delete(h);
  }
  Table("MSysObjects").Delete({entry.page, entry.row});

  // Map rows are marked deleted (their page may hold other tables' maps); a map page left
  // with no live rows is freed with the rest.
  std::map<uint32_t, std::vector<uint8_t>> map_pages;
  for (const RowPointer& m : maps) {
    auto [it, fresh] = map_pages.try_emplace(m.page);
    if (fresh) it->second = session_.CopyPage(m.page);
    data_page::SetRowFlags(it->second.data(), session_.page_size(), m.row, kRowDeleted | kRowOverflow);
  }
  for (auto& [number, page] : map_pages) {
    bool live = false;
    const int rows = data_page::RowCount(page.data(), session_.page_size());
    for (int r = 0; r < rows; ++r) {
      size_t s, e2;
      uint16_t f;
      data_page::RowBounds(page.data(), session_.page_size(), r, s, e2, f);
      live = live || !(f & kRowDeleted);
    }
    if (live || number < 3 || page[0] != 0x01 || page[4] | page[5] | page[6] | page[7]) {
      session_.WritePage(number, page.data());
    } else {
      pages.push_back(number);
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (uint32_t p : pages) {
    if (p >= 3) session_.FreePage(p);
  }
  change.Done();
}

void DatabaseWriter::RenameColumn(const std::string& table, const std::string& old_name,
                                  const std::string& new_name) {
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
    if (SameName(name, new_name) && !SameName(name, old_name)) {
      throw Error(3191, "Cannot define field more than once.", "DAO.Field", new_name);
    }
    if (SameName(name, old_name)) {
      target = static_cast<int>(k);
      stored_old = name;
    }
  }
  if (target < 0) ThrowItemNotFound(old_name);
  const bool jet3 = layout.jet_version == 3;
  std::string encoded = StoredText(layout.jet_version, session_.header().code_page, new_name, new_name);
  std::string entry_bytes;
  if (jet3) entry_bytes.push_back(static_cast<char>(encoded.size()));
  else Append16(entry_bytes, static_cast<uint16_t>(encoded.size()));
  entry_bytes += encoded;
  size_t at = layout.name_offsets[target];
  size_t old_len = jet3 ? 1 + layout.bytes[at] : 2 + Get16(layout.bytes.data() + at);
  layout.bytes.erase(layout.bytes.begin() + at, layout.bytes.begin() + at + old_len);
  layout.bytes.insert(layout.bytes.begin() + at, entry_bytes.begin(), entry_bytes.end());
  layout.Write(session_);
  Forget(entry.name);

  // Column properties (captions, formats) are filed under the column's name.
  TableWriter& objects = Table("MSysObjects");
  const TableDef& ot = objects.table();
  std::vector<Value> row = objects.Read({entry.page, entry.row});
  const int lvprop = ot.FindField("LvProp");
  if (lvprop >= 0 && !row[lvprop].is_null()) {
    std::string props(row[lvprop].bytes());
    if (RenameInPropertyBlob(props, stored_old, new_name, layout.jet_version)) {
      row[lvprop].SetBinary(reinterpret_cast<const uint8_t*>(props.data()), props.size(), DataType::kLongBinary);
      row[FieldIndex(ot, "DateUpdate")].SetDate(OleDateNow());
      objects.Update({entry.page, entry.row}, row);
    }
  }
  change.Done();
}

}  // namespace tolvane::jet
