/*
 * Reads MSysObjects through its definition on page 2. ReadCatalog first checks that the five
 * columns a CatalogEntry needs exist and have the expected types. It then scans every row in
 * storage order and copies those columns into entries. ReadCatalogProperties goes back to one row
 * by its page and row number and parses that row's LvProp blob.
 */
#include "jet/table/catalog.h"

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/table/definition.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {

bool CatalogEntry::is_system() const {
  if (flags & 0x80000002u) return true;
  // Names shorter than four characters count as system only through their flags.
  return name.size() >= 4 && SameName(std::string_view(name).substr(0, 4), "MSys");
}

std::vector<CatalogEntry> ReadCatalog(const Pager& pager, uint16_t code_page) {
  const TableDef def = TableDef::Read(pager, kCatalogTdefPage, "MSysObjects", true);
  const int id = def.FindField("Id");
  const int parent = def.FindField("ParentId");
  const int name = def.FindField("Name");
  const int type = def.FindField("Type");
  const int flags = def.FindField("Flags");
  // Both checks come before the scan, so a damaged catalog throws before any row is decoded.
  if (id < 0 || name < 0 || type < 0 || flags < 0 || parent < 0) {
    ThrowCorrupt(pager.path(), "the system catalog lacks its Id, ParentId, Name, Type or Flags column");
  }
  auto is = [&](int i, DataType t) { return def.fields()[i].type == t; };
  if (!is(id, DataType::kLong) || !is(parent, DataType::kLong) || !is(name, DataType::kText) ||
      !is(type, DataType::kInteger) || !is(flags, DataType::kLong)) {
    ThrowCorrupt(pager.path(), "the system catalog's columns have unexpected types");
  }
  std::vector<CatalogEntry> out;
  TableScan scan(pager, def);
  RowDecoder decoder(pager, def, code_page);
  RowLocation at;
  Value v;
  while (scan.Next(at)) {
    decoder.Load(pager.page(at.data_page), at.slot);
    CatalogEntry e;
    e.page = at.page;
    e.row = at.row;
    decoder.Decode(id, v);
    // A null column leaves the entry's zero or empty default.
    if (!v.is_null()) e.id = v.long_value();
    decoder.Decode(parent, v);
    if (!v.is_null()) e.parent_id = v.long_value();
    decoder.Decode(name, v);
    if (!v.is_null()) e.name = v.text();
    decoder.Decode(type, v);
    if (!v.is_null()) e.type = v.integer();
    decoder.Decode(flags, v);
    // Flags is a signed Long, so the cast keeps its bit pattern: -2147483648 becomes 0x80000000,
    // the system flag.
    if (!v.is_null()) e.flags = static_cast<uint32_t>(v.long_value());
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<PropertyBlock> ReadCatalogProperties(const Pager& pager, const TableDef& catalog_def, uint32_t page,
                                                 uint8_t row, uint16_t code_page) {
  const int lv_prop = catalog_def.FindField("LvProp");
  // The result is empty, not an error, when the catalog has no LvProp column or that column is not
  // long binary.
  if (lv_prop < 0 || catalog_def.fields()[lv_prop].type != DataType::kLongBinary) return {};
  RowLocation at;
  // The (page, row) pair is the one ReadCatalog stored in the entry; Resolve finds the data page
  // and slot where that row is stored.
  if (!TableScan::Resolve(pager, page, row, at)) return {};
  RowDecoder decoder(pager, catalog_def, code_page);
  decoder.Load(pager.page(at.data_page), at.slot);
  Value blob;
  decoder.Decode(lv_prop, blob);
  if (blob.is_null()) return {};
  return ParseProperties(blob.bytes(), pager.jet_version());
}

}  // namespace tolvane::jet
