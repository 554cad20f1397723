/*
 * Inserts, updates and deletes the rows of one table, keeping its data pages, long-value pages,
 * index trees and the counts on its definition page in step. The definition comes from
 * ReadDefinition, which reuses a parsed one kept with the shared pages while the schema version
 * and its pages' versions are unchanged. Each operation coerces the values and checks column rules
 * and unique indexes first. It then encodes the row (EncodeRow is given this writer), places or
 * rewrites it, and edits each index tree by the row's home page and row. Last come WriteCounts, a
 * flush and a RowChangeNotice report.
 */
#include "jet/write/table_writer.h"

#include <cstring>
#include <unordered_map>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/index/key.h"
#include "jet/page/page_cache.h"
#include "jet/page/usage_map.h"
#include "jet/table/catalog.h"
#include "jet/table/equality_index.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"
#include "jet/write/index_store.h"
#include "jet/write/raw_definition.h"

namespace tolvane::jet {
namespace {

// The rules Access keeps on every insert and update: a Required column holds a value, a
// text column whose AllowZeroLength is No holds no empty text.
void CheckColumnRules(const TableDef& table, const std::vector<Value>& values) {
  const auto& fields = table.fields();
  // Walks only as many fields as there are values; its one caller passes coerced values, so
  // assigned autonumbers already count as present.
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const Field& f = fields[i];
    const Value& v = values[i];
    if (f.required && v.is_null()) {
      throw Error(3314,
                  "The field '" + table.name() + "." + f.name +
                      "' cannot contain a Null value because the Required property for this field is set to True.  "
                      "Enter a value in this field.",
                  "DAO.Field");
    }
    if (!f.allow_zero_length && (f.type == DataType::kText || f.type == DataType::kMemo) && v.is_text() &&
        v.text().empty()) {
      throw Error(3315, "Field '" + table.name() + "." + f.name + "' cannot be a zero-length string.", "DAO.Field");
    }
  }
}

// Frees the row of the page whose bytes start at `start` (not row `except`, the row that
// points there): a moved copy that nothing reaches any more.
void FreeRowStartingAt(uint8_t* page, uint32_t ps, size_t start, int except) {
  // Only the first match is freed. Rows with no bytes never match, and `except` (-1 when the
  // pointing row is on another page) keeps the pointing row itself from matching.
  for (int r = 0; r < data_page::RowCount(page, ps); ++r) {
    size_t s, e;
    uint16_t f;
    data_page::RowBounds(page, ps, r, s, e, f);
    if (r != except && s == start && e > s) {
      data_page::FreeRow(page, ps, r);
      return;
    }
  }
}

// A table's definition as its writer reads it. Current while the pages of the definition
// and the set of tables are unchanged.
struct KeptDefinition {
  std::string name;
  bool is_system = false;
  uint64_t schema_version = 0;
  std::vector<std::pair<uint32_t, uint64_t>> page_versions;  // the chain's pages
  std::shared_ptr<const TableDef> table;
  std::vector<RawDefinition::LongValueMaps> long_value_maps;

  bool Current(const SharedPages& shared, const std::string& of_name, bool of_system) const {
    // Stale when the name or system flag differs, the shared schema version has moved, or any page
    // of the definition chain has a different version than when it was read.
    if (name != of_name || is_system != of_system || schema_version != shared.schema_version()) return false;
    for (const auto& [page, version] : page_versions) {
      if (shared.page_version(page) != version) return false;
    }
    return true;
  }
};

// The definitions writers read, by their first page, kept with the shared pages: a writer
// is made on every open. Each is current by its own rule.
struct KeptDefinitions {
  std::unordered_map<uint32_t, std::shared_ptr<const KeptDefinition>> by_page;
};

std::shared_ptr<const KeptDefinition> ReadDefinition(WriteSession& session, uint32_t tdef_page, std::string name,
                                                     bool is_system, RowPointer catalog_row) {
  SharedPages& shared = session.pager().shared();
  KeptDefinitions* kept = nullptr;
  // With plain_path nothing is kept and every call parses afresh; otherwise a current entry for
  // tdef_page is returned as is, and a stale one is replaced below.
  if (!session.pager().options().plain_path) {
    std::shared_ptr<KeptDefinitions>& slot = shared.Slot<KeptDefinitions>();
    if (!slot) slot = std::make_shared<KeptDefinitions>();
    kept = slot.get();
    auto it = kept->by_page.find(tdef_page);
    if (it != kept->by_page.end() && it->second->Current(shared, name, is_system)) return it->second;
  }
  auto d = std::make_shared<KeptDefinition>();
  d->name = name;
  d->is_system = is_system;
  // The versions are taken before the definition is parsed, so any later change to them makes this
  // entry stale.
  d->schema_version = shared.schema_version();
  RawDefinition raw = RawDefinition::Read(session, tdef_page);
  for (uint32_t page : raw.pages) d->page_versions.emplace_back(page, shared.page_version(page));
  d->long_value_maps = std::move(raw.long_value_maps);
  auto table = std::make_shared<TableDef>(TableDef::Read(session.pager(), tdef_page, std::move(name), is_system));
  // Page 0 means no catalog row was given, and no catalog properties are applied.
  if (catalog_row.page != 0) {
    const TableDef catalog = TableDef::Read(session.pager(), kCatalogTdefPage, "MSysObjects", true);
    table->ApplyProperties(
        ReadCatalogProperties(session.pager(), catalog, catalog_row.page, catalog_row.row, session.header().code_page));
  }
  d->table = std::move(table);
  if (kept) kept->by_page[tdef_page] = d;
  return d;
}

}  // namespace

class TableWriter::IndexStore : public MappedIndexPages {
 public:
  using MappedIndexPages::MappedIndexPages;
};

TableWriter::TableWriter(WriteSession& session, uint32_t tdef_page, std::string name, bool is_system,
                         RowPointer catalog_row)
    : session_(session) {
  const std::shared_ptr<const KeptDefinition> definition =
      ReadDefinition(session, tdef_page, std::move(name), is_system, catalog_row);
  table_ = definition->table;
  // Rows carry a null mask of max_cols bits: a column numbered beyond it cannot be written.
  for (const Field& f : table_->fields()) {
    if (f.col_num >= table_->max_cols()) {
      ThrowCorrupt(session.pager().path(), "column '" + f.name + "' of table '" + table_->name() +
                                               "' is numbered beyond the table's column count");
    }
  }
  // Working copies of the definition's counts; WriteCounts writes them back after each change.
  row_count_ = table_->row_count();
  autonumber_ = table_->next_autonumber();
  // unique_counts_, stores_ and the keys from Keys are parallel to physical_indexes: entry i of
  // each is the same index.
  for (const auto& ix : table_->physical_indexes()) {
    unique_counts_.push_back(ix.unique_entry_count);
    stores_.push_back(std::make_unique<IndexStore>(session_, ix.usage_map));
  }
  // The long-value arrays are indexed by field position, not column number; maps for columns that
  // match no field are skipped.
  const size_t n = table_->fields().size();
  lval_pages_.assign(n, 0);
  lval_owned_.assign(n, RowPointer{});
  lval_free_.assign(n, RowPointer{});
  for (const auto& m : definition->long_value_maps) {
    const int i = table_->FieldOfColumn(m.col_num);
    if (i < 0) continue;
    lval_owned_[i] = m.owned;
    lval_free_[i] = m.free;
    // Long values go on to the column's emptiest page rather than always a new one.
    size_t best = 0;
    for (uint32_t p : ReadUsageMap(session_.pager(), m.owned)) {
      Page page = session_.pager().page(p);
      if (!page.is(PageType::kData) || page.U32(DataPageFormat::owner) != kLongValueOwner) continue;
      const size_t free = page.U16(DataPageFormat::free_space);
      if (free > best) {
        best = free;
        lval_pages_[i] = p;
      }
    }
  }
  // The last of its data pages in map order: looked for from the end.
  const std::vector<uint32_t> owned = ReadUsageMap(session_.pager(), table_->owned_pages());
  // Scans the map from its end and stops at the first data page owned by this table's definition
  // page.
  for (auto p = owned.rbegin(); p != owned.rend() && last_page_ == 0; ++p) {
    Page page = session_.pager().page(*p);
    if (page.is(PageType::kData) && OwnerOfDataPage(page) == tdef_page) last_page_ = *p;
  }
}

TableWriter::~TableWriter() = default;

IndexTree TableWriter::Tree(size_t i) {
  return IndexTree(*stores_[i], IndexPageLayout::For(table_->jet_version()), table_->physical_indexes()[i].root_page,
                   table_->tdef_page());
}

std::vector<Value> TableWriter::Coerce(const std::vector<Value>& values, bool assign_autonumbers) {
  const auto& fields = table_->fields();
  if (values.size() != fields.size()) {
    ThrowItemNotFound("expected " + std::to_string(fields.size()) + " values");
  }
  std::vector<Value> out;
  out.reserve(values.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    // Only Insert assigns: a null in a Long AutoNumber column gets the counter plus one, e.g.
    // counter 41 gives the row 42 and leaves 42, the value WriteCounts stores.
    if (assign_autonumbers && (f.flags & kColumnAutoNumber) && values[i].is_null() && f.type == DataType::kLong) {
      Value v;
      v.SetLong(static_cast<int32_t>(++autonumber_));
      out.push_back(v);
      continue;
    }
    out.push_back(CoerceToField(f, values[i]));
    // Refused here, before a long value of an earlier field is written to its LVAL page.
    if (table_->jet_version() == 3 && out.back().is_text()) {
      StoredText(3, f.code_page, out.back().text(), f.name);
    }
    // An explicit number above the counter moves it, as in Access.
    if (assign_autonumbers && (f.flags & kColumnAutoNumber) && f.type == DataType::kLong && !out.back().is_null() &&
        out.back().long_value() > static_cast<int32_t>(autonumber_)) {
      autonumber_ = static_cast<uint32_t>(out.back().long_value());
    }
  }
  CheckColumnRules(*table_, out);
  return out;
}

bool TableWriter::KeyIndexed(size_t index, const std::vector<Value>& values) const {
  return IndexListsRow(*table_, table_->physical_indexes()[index], [&](size_t i) -> const Value& { return values[i]; });
}

std::vector<std::string> TableWriter::Keys(const std::vector<Value>& values) const {
  // One key per physical index, even for an index that does not list the row; KeyIndexed decides
  // whether a key is used.
  std::vector<std::string> keys;
  for (const auto& ix : table_->physical_indexes()) {
    keys.push_back(
        KeyOfRow(*table_, ix, TextKeyOrderFor(session_.header()), [&](size_t i) -> const Value& { return values[i]; }));
  }
  return keys;
}

void TableWriter::CheckUnique(const std::vector<std::string>& keys, const std::vector<Value>& values,
                              const std::vector<std::string>* old_keys) const {
  const auto& physical = table_->physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    if (!(physical[i].flags & TableDefFormat::kIndexUnique) || !KeyIndexed(i, values)) continue;
    if (IsNullKey(physical[i], keys[i])) {
      // Nulls are never duplicates of each other, but a primary key holds none.
      for (const Index& ix : table_->indexes()) {
        if (ix.physical == static_cast<int>(i) && ix.is_primary()) {
          throw Error(3058, "Index or primary key cannot contain a Null value.", "DAO.Recordset", table_->name());
        }
      }
      continue;
    }
    // On update an unchanged key is skipped, because the tree already holds this row's own entry
    // for it.
    if (old_keys && (*old_keys)[i] == keys[i]) continue;
    auto* self = const_cast<TableWriter*>(this);
    if (self->Tree(i).ContainsKey(keys[i])) {
      throw Error(3022,
                  "The changes you requested to the table were not successful because they "
                  "would create duplicate values in the index, primary key, or relationship.  "
                  "Change the data in the field or fields that contain duplicate data, remove "
                  "the index, or redefine the index to permit duplicate entries and try again.",
                  "DAO.Recordset", table_->name());
    }
  }
}

size_t TableWriter::MaxLongValueRow() const {
  // The page's only row: its offset entry, and room Access leaves.
  return session_.page_size() - DataPageFormat::For(table_->jet_version()).row_offsets -
         DataPageFormat::row_offset_size - 16;
}

RowPointer TableWriter::AddLongValueRow(size_t field, const std::string& bytes) {
  const uint32_t ps = session_.page_size();
  uint32_t& lval_page = lval_pages_[field];
  // The field's current page is tried first; when the row does not fit, that page is cleared from
  // the field's free map so it is not offered again.
  if (lval_page != 0) {
    std::vector<uint8_t> page = session_.CopyPage(lval_page);
    int r = data_page::AddRow(page.data(), ps, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    if (r >= 0) {
      session_.WritePage(lval_page, page.data());
      return {lval_page, static_cast<uint8_t>(r)};
    }
    if (lval_free_[field].page != 0) session_.SetMapBit(lval_free_[field], lval_page, false);
  }
  std::vector<uint8_t> page(ps);
  data_page::Init(page.data(), ps, kLongValueOwner);
  int r = data_page::AddRow(page.data(), ps, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (r < 0) ThrowCorrupt(session_.pager().path(), "long value row larger than a page");
  // The new page becomes the field's current page through the reference lval_page, and is marked
  // in the field's owned and free maps when it has them.
  lval_page = session_.AppendPage(page.data());
  if (lval_owned_[field].page != 0) session_.SetMapBit(lval_owned_[field], lval_page, true);
  if (lval_free_[field].page != 0) session_.SetMapBit(lval_free_[field], lval_page, true);
  return {lval_page, static_cast<uint8_t>(r)};
}

std::vector<std::pair<size_t, RowPointer>> TableWriter::LongValueRows(RowHome home) const {
  std::vector<std::pair<size_t, RowPointer>> out;
  RowLocation at;
  if (!TableScan::Resolve(session_.pager(), home.page, home.row, at)) return out;
  RowDecoder decoder(session_.pager(), *table_, session_.header().code_page);
  decoder.Load(session_.pager().page(at.data_page), at.slot);
  for (size_t i = 0; i < table_->fields().size(); ++i) {
    const uint8_t* d;
    size_t n;
    using L = LongValueFormat;
    // Only long-value fields whose stored header has at least L::size bytes are followed; kinds
    // other than one-row and chained add nothing.
    if (!table_->fields()[i].is_long_value() || !decoder.StoredBytes(i, d, n) || n < L::size) continue;
    const uint32_t kind = Get32(d + L::length) & L::kKindMask;
    RowPointer p = RowPointer::FromU32(Get32(d + L::pointer));
    if (kind == L::kOneRow) {
      out.push_back({i, p});
    } else if (kind == L::kChained) {
      // A chain: each row names the next; a damaged chain frees what it can reach.
      for (size_t guard = 0; p.page != 0 && guard < 1u << 16; ++guard) {
        if (p.page >= session_.pager().page_count()) break;
        const Page page = session_.pager().page(p.page);
        if (!page.is(PageType::kData) || p.row >= RowCount(page, table_->jet_version())) break;
        const RowSlot slot = FindRow(page, table_->jet_version(), p.row);
        out.push_back({i, p});
        if (slot.size() < L::chain_data) break;
        p = RowPointer::FromU32(page.U32(slot.start + L::chain_next));
      }
    }
  }
  return out;
}

void TableWriter::FreeLongValueRows(const std::vector<std::pair<size_t, RowPointer>>& rows) {
  const uint32_t ps = session_.page_size();
  for (const auto& [field, at] : rows) {
    std::vector<uint8_t> page = session_.CopyPage(at.page);
    if (!IsPageType(page.data(), PageType::kData) || Get32(page.data() + DataPageFormat::owner) != kLongValueOwner ||
        at.row >= data_page::RowCount(page.data(), ps)) {
      continue;
    }
    // Each row copies its page afresh, so rows sharing a page are freed one after another. A
    // positive result leaves the page in use; it becomes the field's current page if the field has
    // none.
    if (data_page::FreeRow(page.data(), ps, at.row) > 0) {
      session_.WritePage(at.page, page.data());
      if (lval_pages_[field] == 0) lval_pages_[field] = at.page;
      continue;
    }
    // Nothing lives on it any more: out of every long-value map of the table, then free.
    for (size_t k = 0; k < lval_pages_.size(); ++k) {
      if (lval_owned_[k].page != 0) session_.SetMapBit(lval_owned_[k], at.page, false);
      if (lval_free_[k].page != 0) session_.SetMapBit(lval_free_[k], at.page, false);
      if (lval_pages_[k] == at.page) lval_pages_[k] = 0;
    }
    session_.FreePage(at.page);
  }
}

RowHome TableWriter::Place(const std::string& row, uint16_t flags) {
  const uint32_t ps = session_.page_size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
  // The table's last page is tried first; `flags` (kRowDeleted for the moved copy Update places)
  // are set on the new row.
  if (last_page_ != 0) {
    std::vector<uint8_t> page = session_.CopyPage(last_page_);
    int r = data_page::AddRow(page.data(), ps, bytes, row.size());
    if (r >= 0) {
      if (flags) data_page::SetRowFlags(page.data(), ps, r, flags);
      session_.WritePage(last_page_, page.data());
      return {last_page_, static_cast<uint8_t>(r)};
    }
    // Full for rows like this one: no longer offered as having free space.
    session_.SetMapBit(table_->free_space_pages(), last_page_, false);
  }
  std::vector<uint8_t> page(ps);
  data_page::Init(page.data(), ps, table_->tdef_page());
  int r = data_page::AddRow(page.data(), ps, bytes, row.size());
  if (r < 0) throw Error(3047, "Record is too large.", "DAO.Recordset");
  if (flags) data_page::SetRowFlags(page.data(), ps, r, flags);
  // The page is written before it is marked in the table's owned and free-space maps.
  last_page_ = session_.AppendPage(page.data());
  session_.SetMapBit(table_->owned_pages(), last_page_, true);
  session_.SetMapBit(table_->free_space_pages(), last_page_, true);
  return {last_page_, static_cast<uint8_t>(r)};
}

// Only the first definition page is rewritten; a unique count whose slot would lie past its end is
// not stored.
void TableWriter::WriteCounts() {
  const TableDefFormat& F = TableDefFormat::For(table_->jet_version());
  std::vector<uint8_t> page = session_.CopyPage(table_->tdef_page());
  Put32(page.data() + F.row_count, row_count_);
  Put32(page.data() + F.autonumber, autonumber_);
  for (size_t i = 0; i < unique_counts_.size(); ++i) {
    const size_t at = F.unique_count(i);
    if (at + 4 <= page.size()) Put32(page.data() + at, unique_counts_[i]);
  }
  session_.WritePage(table_->tdef_page(), page.data());
}

RowHome TableWriter::Insert(const std::vector<Value>& values) {
  // Coerce may advance the counter; it is restored when any check fails, so a refused row uses up
  // no number.
  const uint32_t saved_autonumber = autonumber_;
  std::vector<Value> row_values;
  std::vector<std::string> keys;
  try {
    row_values = Coerce(values, true);
    keys = Keys(row_values);
    CheckUnique(keys, row_values, nullptr);
  } catch (...) {
    autonumber_ = saved_autonumber;
    throw;
  }
  // Created before the first write; Done runs only after the flush.
  RowChangeNotice notice(session_.pager());
  // EncodeRow may write long values through this writer before the row itself is placed.
  std::string row = EncodeRow(*table_, row_values, *this);
  RowHome home = Place(row, 0);
  const auto& physical = table_->physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    if (!KeyIndexed(i, row_values)) continue;
    IndexTree tree = Tree(i);
    // unique_counts_ counts distinct keys: inserting keys a, a, b takes it from 0 to 1, 1, then 2.
    if (!tree.ContainsKey(keys[i])) ++unique_counts_[i];
    tree.Insert({keys[i], home.page, home.row, 0});
  }
  ++row_count_;
  WriteCounts();
  session_.Flush();
  notice.Done(table_->tdef_page(), home.page, home.row, nullptr, &row_values);
  return home;
}

std::vector<Value> TableWriter::Read(RowHome home) const {
  RowLocation at;
  if (!TableScan::Resolve(session_.pager(), home.page, home.row, at)) {
    throw Error(errc::kNoCurrentRecord, "No current record.", "DAO.Recordset");
  }
  RowDecoder decoder(session_.pager(), *table_, session_.header().code_page);
  decoder.Load(session_.pager().page(at.data_page), at.slot);
  std::vector<Value> out(table_->fields().size());
  for (size_t i = 0; i < out.size(); ++i) decoder.Decode(i, out[i]);
  return out;
}

void TableWriter::Update(RowHome home, const std::vector<Value>& values) {
  std::vector<Value> old_values = Read(home);
  std::vector<Value> row_values = Coerce(values, false);
  std::vector<std::string> old_keys = Keys(old_values);
  std::vector<std::string> keys = Keys(row_values);
  CheckUnique(keys, row_values, &old_keys);
  // Collected before the rewrite, whose encoding replaces the old pointers, and freed only after
  // the new row and its index entries are in place.
  const auto old_long_values = LongValueRows(home);

  RowChangeNotice notice(session_.pager());
  RowLocation at;
  TableScan::Resolve(session_.pager(), home.page, home.row, at);
  const uint32_t ps = session_.page_size();
  std::string row = EncodeRow(*table_, row_values, *this);
  // A shorter row is padded to the old slot's size so it is overwritten in place, which may be at
  // a moved copy rather than at home.
  if (row.size() < at.slot.size()) row = PadRow(*table_, row, at.slot.size());
  if (row.size() == at.slot.size()) {
    std::vector<uint8_t> page = session_.CopyPage(at.data_page);
    std::memcpy(page.data() + at.slot.start, row.data(), row.size());
    session_.WritePage(at.data_page, page.data());
  } else {
    // A longer row is placed as a new copy flagged kRowDeleted, and the home row becomes a 4-byte
    // pointer to it flagged kRowOverflow, so the home page and row in the index entries still lead
    // to it. E.g. page 300 row 2 is stored as 300 << 8 | 2 = 76802.
    RowHome moved = Place(row, kRowDeleted);
    std::vector<uint8_t> page = session_.CopyPage(home.page);
    size_t start, end;
    uint16_t flags;
    data_page::RowBounds(page.data(), ps, home.row, start, end, flags);
    if (end - start < 4) throw Error(3047, "Record is too large.", "DAO.Recordset");
    std::memset(page.data() + start, 0, end - start);
    Put32(page.data() + start, (moved.page << 8) | moved.row);
    data_page::SetRowFlags(page.data(), ps, home.row, kRowOverflow);
    session_.WritePage(home.page, page.data());
    if (at.data_page != home.page || at.slot.start != start) {
      // The row had moved before: its previous copy is no longer reached, and its space is free.
      std::vector<uint8_t> old = session_.CopyPage(at.data_page);
      FreeRowStartingAt(old.data(), ps, at.slot.start, at.data_page == home.page ? home.row : -1);
      session_.WritePage(at.data_page, old.data());
    }
  }
  const auto& physical = table_->physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    bool was = KeyIndexed(i, old_values), is = KeyIndexed(i, row_values);
    // An index whose listing and key are both unchanged keeps its entry, which names the same
    // home.
    if (was == is && old_keys[i] == keys[i]) continue;
    IndexTree tree = Tree(i);
    if (was) {
      tree.Remove({old_keys[i], home.page, home.row, 0});
      // The distinct-key count drops only when no other row still holds the old key.
      if (!tree.ContainsKey(old_keys[i]) && unique_counts_[i] > 0) --unique_counts_[i];
    }
    if (is) {
      if (!tree.ContainsKey(keys[i])) ++unique_counts_[i];
      tree.Insert({keys[i], home.page, home.row, 0});
    }
  }
  FreeLongValueRows(old_long_values);
  WriteCounts();
  session_.Flush();
  notice.Done(table_->tdef_page(), home.page, home.row, &old_values, &row_values);
}

void TableWriter::Delete(RowHome home) {
  std::vector<Value> old_values = Read(home);
  std::vector<std::string> old_keys = Keys(old_values);
  const auto old_long_values = LongValueRows(home);
  RowChangeNotice notice(session_.pager());
  RowLocation at;
  TableScan::Resolve(session_.pager(), home.page, home.row, at);
  const uint32_t ps = session_.page_size();
  // As Access leaves them: the row's pointer 0xC000 with no bytes, and a moved row's copy
  // deleted with it, both their spaces free on their pages.
  std::vector<uint8_t> page = session_.CopyPage(home.page);
  size_t start, end;
  uint16_t flags;
  data_page::RowBounds(page.data(), ps, home.row, start, end, flags);
  // A home row flagged kRowOverflow only points at a copy, which is freed first: on the home page
  // within the copy written below, without matching the home row, or else on its own page.
  if (flags & kRowOverflow) {
    if (at.data_page == home.page) {
      FreeRowStartingAt(page.data(), ps, at.slot.start, home.row);
    } else {
      std::vector<uint8_t> copy = session_.CopyPage(at.data_page);
      FreeRowStartingAt(copy.data(), ps, at.slot.start, -1);
      session_.WritePage(at.data_page, copy.data());
    }
  }
  data_page::FreeRow(page.data(), ps, home.row);
  session_.WritePage(home.page, page.data());
  const auto& physical = table_->physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    if (!KeyIndexed(i, old_values)) continue;
    IndexTree tree = Tree(i);
    tree.Remove({old_keys[i], home.page, home.row, 0});
    if (!tree.ContainsKey(old_keys[i]) && unique_counts_[i] > 0) --unique_counts_[i];
  }
  // Long values are freed after the row and its index entries are gone.
  FreeLongValueRows(old_long_values);
  --row_count_;
  WriteCounts();
  session_.Flush();
  notice.Done(table_->tdef_page(), home.page, home.row, &old_values, nullptr);
}

}  // namespace tolvane::jet
