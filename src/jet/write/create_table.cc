/*
 * Writes a new table's definition to a write session. WriteTableDefinition validates the fields
 * and indexes and resolves index columns, all before any page is written. It then appends the
 * definition page, usage-map rows, an empty root leaf per index and long-value maps, lays out the
 * definition bytes with DefinitionBuilder, and hands them to RawDefinition::Write.
 * DefinitionBuilder appends one zeroed entry per call and fills it at the offsets TableDefFormat
 * gives, so the section order is set by the order of calls. The free functions ColumnEntry,
 * NewIndex, NewLongValueMaps and LongValueMapEntry build the same entries one at a time, with
 * their own map rows and index root.
 */
#include "jet/write/create_table.h"

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/index/key.h"
#include "jet/index/page.h"
#include "jet/table/row_encoder.h"
#include "jet/write/raw_definition.h"

namespace tolvane::jet {
namespace {

// Inline map: type, start page, a bitmap of 64 (Jet 4) / 128 (Jet 3) bytes.
constexpr size_t MapRowSize(int jet_version) { return jet_version == 3 ? 133 : 69; }
// ColumnFlags starts from one of these, chosen by whether the column is fixed-length.
constexpr uint8_t kFixedFlags = 0x13, kVariableFlags = 0x12;  // as Access 2000 writes them

// Only the four variable-length types are excluded, so every other type, Guid and Decimal
// included, is treated as fixed.
bool IsFixedType(DataType t) {
  return t != DataType::kText && t != DataType::kBinary && t != DataType::kMemo && t != DataType::kLongBinary;
}

// Maps a DAO type to the type byte stored in a column entry.
uint8_t StoredType(DataType t) {
  switch (t) {
    case DataType::kMemo:
      return 0x0C;
    case DataType::kLongBinary:
      return 0x0B;
    case DataType::kGuid:
      return 0x0F;
    case DataType::kDecimal:
      return 0x10;
    default:
      return static_cast<uint8_t>(t);  // 1..10 are the same as DAO's codes
  }
}

// Adds map rows to data pages of maps (owner 0): to `near` while it has room, then to new
// pages at the end of the file.
class MapRows {
 public:
  // With `near` 0 there is no current page, so the first Add appends a new one. Otherwise a copy
  // of `near` is edited and written back.
  MapRows(WriteSession& s, uint32_t near = 0) : s_(s), number_(near) {
    if (number_ != 0) page_ = s_.CopyPage(number_);
  }
  RowPointer Add() {
    std::string row(MapRowSize(s_.pager().jet_version()), '\0');
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
    // AddRow returns a negative number when the row does not fit; with no page yet this is forced
    // to -1.
    int r = number_ ? data_page::AddRow(page_.data(), s_.page_size(), bytes, row.size()) : -1;
    if (r < 0) {
      page_.assign(s_.page_size(), 0);
      data_page::Init(page_.data(), s_.page_size(), 0);
      r = data_page::AddRow(page_.data(), s_.page_size(), bytes, row.size());
      number_ = s_.AppendPage(page_.data());
    }
    // Each Add writes the page again, so every row added is on disk in the session. The row is all
    // zeros, so its bitmap starts empty.
    s_.WritePage(number_, page_.data());
    // The row number is stored in one byte.
    return {number_, static_cast<uint8_t>(r)};
  }

 private:
  WriteSession& s_;
  uint32_t number_ = 0;
  std::vector<uint8_t> page_;
};

}  // namespace

// Returns a copy with sizes and lengths filled in, and throws on the first bad field. Names are
// compared with SameName, so case-different duplicates are rejected too.
std::vector<Field> ValidateFields(const std::vector<Field>& in, int jet_version) {
  if (in.empty() || in.size() > 255) {
    throw Error(3190, "Too many fields defined.", "DAO.Database", "a table needs 1 to 255 fields");
  }
  std::vector<Field> fields = in;
  for (size_t i = 0; i < fields.size(); ++i) {
    Field& f = fields[i];
    CheckName(f.name);
    for (size_t k = 0; k < i; ++k) {
      if (SameName(fields[k].name, f.name)) {
        throw Error(3191, "Cannot define field more than once.", "DAO.Database", f.name);
      }
    }
    switch (f.type) {
      case DataType::kText:
        if (f.size <= 0) f.size = 50;  // DAO's default
        if (f.size > 255) throw Error(3125, "The size of a field can be no more than 255.", "DAO.Field", f.name);
        // The length is in bytes: one per character in Jet 3 and two in Jet 4, so the default 50
        // becomes 100 on Jet 4.
        if (f.length == 0) f.length = static_cast<uint16_t>(jet_version == 3 ? f.size : 2 * f.size);
        break;
      case DataType::kBinary:
        // Unlike text, an out-of-range binary size is clamped to 255 rather than rejected.
        if (f.size <= 0 || f.size > 255) f.size = 255;
        // On Jet 3 the length always equals the size. On Jet 4 a length set by the caller is kept,
        // as with the system tables' 510.
        if (f.length == 0 || jet_version == 3) f.length = static_cast<uint16_t>(f.size);
        break;
      case DataType::kMemo:
      case DataType::kLongBinary:
        f.size = 0;
        f.length = 0;
        break;
      case DataType::kBoolean:
      case DataType::kByte:
      case DataType::kInteger:
      case DataType::kLong:
      case DataType::kCurrency:
      case DataType::kSingle:
      case DataType::kDouble:
      case DataType::kDate:
      case DataType::kGuid:
      case DataType::kDecimal:
        if (f.type == DataType::kDecimal && jet_version == 3) {
          throw Error(3259, "Invalid field data type.", "DAO.Field", f.name + ": Access 97 files have no Decimal type");
        }
        // Boolean takes 1 byte here, while the other fixed types take FixedSizeOf; the size
        // mirrors the length.
        f.length = f.type == DataType::kBoolean ? 1 : FixedSizeOf(f.type);
        f.size = f.length;
        if (f.type == DataType::kDecimal && f.precision == 0) f.precision = 18;
        break;
      default:
        // Any type value not listed above is refused.
        throw Error(3259, "Invalid field data type.", "DAO.Field", f.name);
    }
  }
  return fields;
}

namespace {

constexpr uint16_t kJet3SortOrder = 0x0409;  // General, as Access 97 gives every column
constexpr uint16_t kJet3CodePage = 1252;
constexpr uint8_t kJet4ColumnFlag = 0x10;   // in Access 2000's flags only
constexpr uint8_t kNoCascades = 0x04;       // a logical index's cascade flags, as Access writes them
constexpr uint8_t kDescendingOrder = 0x00;  // an index column slot's order byte (readers take any other as ascending)
constexpr size_t kMaxIndexes = 32;

// The column numbers of each index's columns: 3279 for none or more than the slots hold,
// 3265 for a column the table lacks, 3251 for one that cannot be keyed.
std::vector<std::vector<uint16_t>> ResolveIndexColumns(const TableSpec& spec, const std::vector<Field>& fields) {
  std::vector<std::vector<uint16_t>> out;
  for (const IndexSpec& ix : spec.indexes) {
    if (ix.columns.empty() || ix.columns.size() > TableDefFormat::kIndexColumns) {
      throw Error(3279, "Too many fields in index.", "DAO.Index", ix.name);
    }
    std::vector<uint16_t>& cols = out.emplace_back();
    for (const std::string& name : ix.columns) {
      size_t k = 0;
      while (k < fields.size() && !SameName(fields[k].name, name)) ++k;
      if (k == fields.size()) ThrowItemNotFound(name, "DAO.Index");
      if (!spec.system && !IsKeyableType(fields[k].type))
        throw Error(3251, "Operation is not supported for this type of object.", "DAO.Index", name);
      cols.push_back(static_cast<uint16_t>(k));
    }
  }
  return out;
}

// The pages a new table starts with: its (blank) definition page, its maps and the root
// of each index.
struct TablePages {
  uint32_t tdef = 0;
  // The table's owned-pages and free-space map rows.
  RowPointer owned, free_space;
  std::vector<RowPointer> index_maps;
  std::vector<uint32_t> roots;
  // On Jet 3 the second pointer stays empty.
  std::vector<std::pair<RowPointer, RowPointer>> lv_maps;  // per long-value column
};

// An empty leaf as the root of a new index, listed in the index's map.
uint32_t AddRoot(WriteSession& s, uint32_t tdef, RowPointer map) {
  std::vector<uint8_t> leaf(s.page_size());
  IndexPage empty;
  empty.tdef_page = tdef;
  EncodeIndexPage(empty, IndexPageLayout::For(s.pager().jet_version()), leaf.data());
  const uint32_t root = s.AppendPage(leaf.data());
  s.SetMapBit(map, root, true);
  return root;
}

// The definition page is appended first, so maps and roots can point at its number before its
// contents are written. One MapRows packs every map row onto one page until it fills. The i-th
// index map pairs with roots[i], and lv_maps follow the field order that WriteTableDefinition
// consumes.
TablePages AllocateTablePages(WriteSession& s, const TableSpec& spec, const std::vector<Field>& fields) {
  const int jet = s.pager().jet_version();
  TablePages t;
  std::vector<uint8_t> blank(s.page_size(), 0);
  StartPage(blank.data(), PageType::kTableDef);
  t.tdef = s.AppendPage(blank.data());

  MapRows maps(s);
  t.owned = maps.Add();
  t.free_space = maps.Add();
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    t.index_maps.push_back(maps.Add());
    t.roots.push_back(AddRoot(s, t.tdef, t.index_maps.back()));
  }
  for (const Field& f : fields) {
    if (f.is_long_value()) {
      // Access 97 gives a long-value column an owned map only.
      RowPointer a = maps.Add();
      RowPointer b = jet == 3 ? RowPointer{} : maps.Add();
      t.lv_maps.emplace_back(a, b);
    }
  }
  return t;
}

// Lays out definition entries, each at the offsets TableDefFormat gives.
class DefinitionBuilder {
 public:
  // Take hands over the bytes and empties the builder, so one builder can yield several separate
  // entries, as NewIndex does.
  explicit DefinitionBuilder(const Header& header)
      : header_(header), jet_(header.jet_version), f_(TableDefFormat::For(jet_)) {}

  // The page header and the definition's length are RawDefinition::Write's.
  void Header(const TableSpec& spec, const std::vector<Field>& fields, const TablePages& pages) {
    uint16_t var_count = 0;
    for (const Field& f : fields) var_count += !IsFixedType(f.type);
    const uint32_t indexes = static_cast<uint32_t>(spec.indexes.size());
    Entry(f_.sections);
    if (Has(f_.table_tag)) Set32(f_.table_tag, TableDefFormat::kTableTag);
    Set32(f_.row_count, 0);
    Set32(f_.autonumber, 0);
    if (Has(f_.autonumber_flag)) Set8(f_.autonumber_flag, 1);
    Set8(f_.table_type, spec.system ? TableDefFormat::kSystemTable : TableDefFormat::kUserTable);
    Set16(f_.max_cols, static_cast<uint16_t>(fields.size()));
    Set16(f_.var_cols, var_count);
    Set16(f_.num_cols, static_cast<uint16_t>(fields.size()));
    Set32(f_.num_idx, indexes);
    // Both counts are equal because each logical index gets a physical index of its own.
    Set32(f_.num_real_idx, indexes);  // one B-tree each
    Set32(f_.owned_map, pages.owned.ToU32());
    Set32(f_.free_map, pages.free_space.ToU32());
  }

  void IndexCounts(uint32_t distinct_keys) {
    // `distinct_keys` is the physical index's unique-key count, 0 for a new table.
    Entry(f_.real_index.size);
    Set32(f_.real_index.unique_count, distinct_keys);
  }

  void Column(const Field& f, uint16_t col_num, uint16_t var_index, uint16_t fixed_offset) {
    const auto& C = f_.column;
    const bool fixed = IsFixedType(f.type);
    Entry(C.size);
    Set8(C.type, StoredType(f.type));
    if (Has(C.tag)) Set32(C.tag, TableDefFormat::kTableTag);
    Set16(C.col_num, col_num);
    // The variable index and the fixed offset each apply only to their kind of column and are 0
    // otherwise.
    Set16(C.var_index, fixed ? 0 : var_index);
    Set16(C.col_num_copy, col_num);
    if (Has(C.misc)) Set16(C.misc, 1);
    if (f.type == DataType::kDecimal) {
      Set8(C.precision, f.precision);
      Set8(C.scale, f.scale);
    } else if (C.sort_order_size == 4) {
      // The database's sort order (with its version byte), as Access gives new columns;
      // the text keys of the file follow it.
      Set32(C.sort_order, header_.sort_order);
    } else {
      Set16(C.sort_order, kJet3SortOrder);
    }
    if (Has(C.code_page)) Set16(C.code_page, kJet3CodePage);
    Set8(C.flags, ColumnFlags(f));
    if (Has(C.ext_flags)) {
      const bool text = f.type == DataType::kText || f.type == DataType::kMemo;
      // Compressed Unicode is flagged only for text and memo columns.
      Set8(C.ext_flags, text && f.compressed_unicode() ? 0x01 : 0x00);
    }
    Set16(C.fixed_offset, fixed ? fixed_offset : 0);
    Set16(C.length, f.length);
  }

  void PhysicalIndex(const IndexSpec& ix, const std::vector<uint16_t>& columns, RowPointer map, uint32_t root) {
    const auto& X = f_.physical;
    Entry(X.size);
    if (Has(X.tag)) Set32(X.tag, TableDefFormat::kIndexTag);
    // Every slot is written. For index columns 3 then 1 with descending {false, true}, slot 0
    // holds 3 ascending and slot 1 holds 1 with order byte 0. Slots 2 onward hold kNoColumn and 0.
    // A missing descending entry means ascending.
    for (size_t c = 0; c < TableDefFormat::kIndexColumns; ++c) {
      const size_t slot = X.columns + TableDefFormat::slot_size * c;
      const bool used = c < columns.size();
      const bool descending = c < ix.descending.size() && ix.descending[c];
      Set16(slot + TableDefFormat::slot_column, used ? columns[c] : TableDefFormat::kNoColumn);
      Set8(slot + TableDefFormat::slot_order, !used ? 0 : descending ? kDescendingOrder : TableDefFormat::kAscending);
    }
    Set32(X.usage_map, map.ToU32());
    Set32(X.root_page, root);
    if (Has(X.after_root)) Set32(X.after_root, 0);
    Set8(X.flags, IndexFlags(jet_, ix));
  }

  void LogicalIndex(const IndexSpec& ix, uint32_t number, uint32_t physical) {
    const auto& X = f_.logical;
    Entry(X.size);
    if (Has(X.tag)) Set32(X.tag, TableDefFormat::kTableTag);
    // `number` is the logical index's own number, and `physical` is the physical index it uses. A
    // new table pairs i with i.
    Set32(X.number, number);
    Set32(X.physical, physical);
    Set8(X.foreign_type, 0);
    // No foreign key: no foreign type, index or table.
    Set32(X.foreign_index, TableDefFormat::kNone);
    Set32(X.foreign_table, 0);
    Set8(X.cascade_updates, kNoCascades);
    Set8(X.cascade_deletes, kNoCascades);
    Set8(X.kind, ix.primary ? TableDefFormat::kPrimaryKey : 0);
  }

  void LongValueMap(uint16_t col_num, RowPointer owned, RowPointer free) {
    using M = TableDefFormat::LongValueMap;
    Entry(M::size);
    Set16(M::col_num, col_num);
    Set32(M::owned, owned.ToU32());
    Set32(M::free, free.ToU32());
  }

  void ListEnd() {
    Entry(2);
    Set16(0, TableDefFormat::kListEnd);
  }

  // Names: their length (TableDefFormat::name_length_size bytes), then the stored text.
  void Name(const std::string& name) {
    const std::string n = StoredText(jet_, DefinitionNameCodePage(header_), name, name);
    Entry(f_.name_length_size + n.size());
    // The width of the length prefix comes from the format.
    if (f_.name_length_size == 1)
      Set8(0, static_cast<uint8_t>(n.size()));
    else
      Set16(0, static_cast<uint16_t>(n.size()));
    std::copy(n.begin(), n.end(), d_.begin() + entry_ + f_.name_length_size);
  }

  std::vector<uint8_t> Take() {
    std::vector<uint8_t> out;
    out.swap(d_);
    return out;
  }

 private:
  uint8_t ColumnFlags(const Field& f) const {
    uint8_t flags = IsFixedType(f.type) ? kFixedFlags : kVariableFlags;
    if ((f.flags & kColumnAutoNumber) && f.type == DataType::kLong) flags |= kColumnAutoNumber;
    // Jet 3 clears bit 0x10, so 0x13 becomes 0x03 and 0x12 becomes 0x02.
    if (jet_ == 3) flags &= static_cast<uint8_t>(~kJet4ColumnFlag);
    return flags;
  }
  // Appends a zeroed entry of `size` bytes; the Set calls write into it.
  void Entry(size_t size) {
    // The Set offsets are relative to this entry's start.
    entry_ = d_.size();
    d_.resize(d_.size() + size, 0);
  }
  void Set8(size_t field, uint8_t v) { d_[entry_ + field] = v; }
  void Set16(size_t field, uint16_t v) { Put16(d_.data() + entry_ + field, v); }
  void Set32(size_t field, uint32_t v) { Put32(d_.data() + entry_ + field, v); }

  // A reference to the caller's header, which must outlive the builder.
  const tolvane::jet::Header& header_;
  const int jet_;
  const TableDefFormat& f_;
  std::vector<uint8_t> d_;
  size_t entry_ = 0;
};

}  // namespace

// A primary key is always both unique and required, whatever its other flags say.
uint8_t IndexFlags(int jet_version, const IndexSpec& ix) {
  uint8_t flags = TableDefFormat::For(jet_version).physical.base_flags;
  if (ix.unique || ix.primary) flags |= TableDefFormat::kIndexUnique;
  if (ix.ignore_nulls) flags |= TableDefFormat::kIndexIgnoreNulls;
  if (ix.required || ix.primary) flags |= TableDefFormat::kIndexRequired;
  return flags;
}

// Uses the same layout as the block column_properties builds, but the property name number is
// always 0, so it fits a list whose first name is "Required". For Jet 4 column "Id" the name is 4
// bytes, the record length is 12+4+9=25 and the name block is 10.
std::string RequiredPropertyBlock(int jet_version, const std::string& column) {
  std::string name;
  uint32_t unmappable = 0;
  if (jet_version == 3) {
    ToCodePage(column, kJet3CodePage, name, unmappable);
  } else {
    name = ToUcs2(column);
  }
  // Record (length, type 1), the name block (its length, the name's), then one entry:
  // length, flags 1, Boolean, property name number 0, one byte, true; as Access writes it.
  std::string b(12, '\0');
  b += name;
  const char entry[] = {9, 0, 1, 1, 0, 0, 1, 0, 1};
  b.append(entry, sizeof entry);
  Put32(reinterpret_cast<uint8_t*>(b.data()), static_cast<uint32_t>(b.size()));
  Put16(reinterpret_cast<uint8_t*>(b.data()) + 4, 1);
  Put32(reinterpret_cast<uint8_t*>(b.data()) + 6, static_cast<uint32_t>(6 + name.size()));
  Put16(reinterpret_cast<uint8_t*>(b.data()) + 10, static_cast<uint16_t>(name.size()));
  return b;
}

std::string RequiredProperties(int jet_version, const std::vector<Field>& fields) {
  std::string blocks;
  for (const Field& f : fields) {
    if (f.required) blocks += RequiredPropertyBlock(jet_version, f.name);
  }
  if (blocks.empty()) return blocks;
  // ASCII text is the same in code page 1252, so Jet 3 stores "Required" as is.
  std::string names = jet_version == 3 ? std::string("Required") : ToUcs2("Required");
  std::string list(8, '\0');
  // The list record holds a 6-byte head, a u16 name length, and the one name.
  Put32(reinterpret_cast<uint8_t*>(list.data()), static_cast<uint32_t>(8 + names.size()));
  Put16(reinterpret_cast<uint8_t*>(list.data()) + 4, 0x80);
  Put16(reinterpret_cast<uint8_t*>(list.data()) + 6, static_cast<uint16_t>(names.size()));
  return std::string(jet_version == 3 ? "KKD" : "MR2", 3) + '\0' + list + names + blocks;
}

// Fixed columns are packed in field order. A Long then Text then Double gives offsets 0, 4 and 4,
// and the next offset is 12.
uint16_t NextFixedOffset(uint16_t offset, const Field& f) {
  return IsFixedType(f.type) ? static_cast<uint16_t>(offset + FixedSizeOf(f.type)) : offset;
}

std::vector<uint8_t> ColumnEntry(const Header& header, const Field& f, uint16_t col_num, uint16_t var_index,
                                 uint16_t fixed_offset) {
  DefinitionBuilder b(header);
  b.Column(f, col_num, var_index, fixed_offset);
  return b.Take();
}

// The map row goes on `near_map_page` while it has room. The counts, physical and logical entries
// come back as three separate byte runs.
NewIndexEntries NewIndex(WriteSession& s, uint32_t tdef, uint32_t near_map_page, const IndexSpec& ix,
                         const std::vector<uint16_t>& col_nums, uint32_t logical_number, uint32_t physical_number,
                         uint32_t distinct_keys) {
  NewIndexEntries e;
  MapRows maps(s, near_map_page);
  e.map = maps.Add();
  e.root = AddRoot(s, tdef, e.map);
  DefinitionBuilder b(s.header());
  b.IndexCounts(distinct_keys);
  e.counts = b.Take();
  b.PhysicalIndex(ix, col_nums, e.map, e.root);
  e.physical = b.Take();
  b.LogicalIndex(ix, logical_number, physical_number);
  e.logical = b.Take();
  return e;
}

std::pair<RowPointer, RowPointer> NewLongValueMaps(WriteSession& s, uint32_t near_map_page) {
  MapRows maps(s, near_map_page);
  RowPointer owned = maps.Add();
  // Jet 3 gets no free-space map, as in AllocateTablePages.
  return {owned, s.pager().jet_version() == 3 ? RowPointer{} : maps.Add()};
}

std::vector<uint8_t> LongValueMapEntry(const Header& header, uint16_t col_num, RowPointer owned, RowPointer free) {
  DefinitionBuilder b(header);
  b.LongValueMap(col_num, owned, free);
  return b.Take();
}

// Returns the definition page's number. CreateDatabase uses it as the table's Id in its catalog
// rows.
uint32_t WriteTableDefinition(WriteSession& s, const TableSpec& spec) {
  CheckName(spec.name);
  const int jet = s.pager().jet_version();
  const std::vector<Field> fields = ValidateFields(spec.fields, jet);
  if (spec.indexes.size() > kMaxIndexes) throw Error(3308, "Too many indexes on table.", "DAO.TableDef", spec.name);

  // Everything is checked before the first page is written: every name storable, every
  // index's columns there.
  const uint16_t code_page = DefinitionNameCodePage(s.header());
  for (const Field& f : fields) StoredText(jet, code_page, f.name, f.name);
  for (const IndexSpec& ix : spec.indexes) StoredText(jet, code_page, ix.name, ix.name);
  const std::vector<std::vector<uint16_t>> index_columns = ResolveIndexColumns(spec, fields);
  // Index names are checked, and duplicate names or a second primary key are rejected, all before
  // AllocateTablePages writes anything.
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    CheckName(spec.indexes[i].name);
    for (size_t k = 0; k < i; ++k) {
      if (SameName(spec.indexes[k].name, spec.indexes[i].name)) {
        throw Error(3375, "Table '" + spec.name + "' already has an index named '" + spec.indexes[i].name + "'.",
                    "DAO.Indexes");
      }
      if (spec.indexes[k].primary && spec.indexes[i].primary) {
        throw Error(3283, "Primary key already exists.", "DAO.Indexes", spec.name);
      }
    }
  }

  const TablePages pages = AllocateTablePages(s, spec, fields);
  DefinitionBuilder b(s.header());
  b.Header(spec, fields, pages);
  // One count entry per index, ahead of the columns; the sections follow in the order these loops
  // write them.
  for (size_t i = 0; i < spec.indexes.size(); ++i) b.IndexCounts(0);  // no keys yet
  uint16_t fixed_offset = 0, var_index = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The column number is the field's position, and `var_index` counts the variable columns
    // before it.
    b.Column(fields[i], static_cast<uint16_t>(i), var_index, fixed_offset);
    fixed_offset = NextFixedOffset(fixed_offset, fields[i]);
    var_index += !IsFixedType(fields[i].type);
  }
  for (const Field& f : fields) b.Name(f.name);
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    b.PhysicalIndex(spec.indexes[i], index_columns[i], pages.index_maps[i], pages.roots[i]);
  }
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    b.LogicalIndex(spec.indexes[i], static_cast<uint32_t>(i), static_cast<uint32_t>(i));
  }
  for (const IndexSpec& ix : spec.indexes) b.Name(ix.name);
  size_t lv = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].is_long_value()) continue;
    // `lv` advances only on long-value fields, matching the order in which AllocateTablePages
    // added their maps.
    b.LongValueMap(static_cast<uint16_t>(i), pages.lv_maps[lv].first, pages.lv_maps[lv].second);
    ++lv;
  }
  b.ListEnd();
  RawDefinition layout;
  layout.bytes = b.Take();
  layout.jet_version = jet;
  // The definition occupies just the page reserved at allocation.
  layout.pages = {pages.tdef};
  layout.Write(s);
  return pages.tdef;
}

}  // namespace tolvane::jet
