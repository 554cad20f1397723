/*
 * Turns a table's TDEF pages into a TableDef. ReadDefinitionBlock joins the page chain into one
 * byte block. TableDef::Read cuts that block to its stated length and reads the fixed header at
 * offsets from TableDefFormat, through Block, whose every read is bounds-checked and throws on
 * damage. A DefinitionReader then walks the variable sections with one cursor, in the order the
 * file stores them: unique counts, column records, column names, physical indexes, logical
 * indexes, index names. ApplyProperties later sets Required, AllowZeroLength and DefaultValue from
 * property blocks.
 */
#include "jet/table/definition.h"

#include <algorithm>
#include <unordered_set>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"

namespace tolvane::jet {

// Codes not listed, such as 0x0D or 0x0E, return false and leave out unchanged; Column turns that
// into a corruption error.
bool DataTypeFromStored(uint8_t stored, DataType& out) {
  switch (stored) {
    case 0x01:
      out = DataType::kBoolean;
      return true;
    case 0x02:
      out = DataType::kByte;
      return true;
    case 0x03:
      out = DataType::kInteger;
      return true;
    case 0x04:
      out = DataType::kLong;
      return true;
    case 0x05:
      out = DataType::kCurrency;
      return true;
    case 0x06:
      out = DataType::kSingle;
      return true;
    case 0x07:
      out = DataType::kDouble;
      return true;
    case 0x08:
      out = DataType::kDate;
      return true;
    case 0x09:
      out = DataType::kBinary;
      return true;
    case 0x0A:
      out = DataType::kText;
      return true;
    case 0x0B:
      out = DataType::kLongBinary;
      return true;
    case 0x0C:
      out = DataType::kMemo;
      return true;
    case 0x0F:
      out = DataType::kGuid;
      return true;
    case 0x10:
      out = DataType::kDecimal;
      return true;
    // Found only in MSysAccessObjects (Access's own data); read as its raw bytes.
    case 0x11:
      out = DataType::kBinary;
      return true;
    default:
      return false;
  }
}

namespace {

// The concatenated definition, read with checks against its real length.
class Block {
 public:
  Block(const Pager& pager, std::vector<uint8_t> bytes) : pager_(pager), b_(std::move(bytes)) {}
  size_t size() const { return b_.size(); }
  void Need(size_t offset, size_t count) const {
    // Comparing offset first keeps size - offset from wrapping: with size 10, offset 8 and count
    // 4, 4 > 2 throws.
    if (offset > b_.size() || count > b_.size() - offset) {
      ThrowCorrupt(pager_.path(), "table definition is shorter than its contents (needs " +
                                      std::to_string(offset + count) + " of " + std::to_string(b_.size()) + " bytes)");
    }
  }
  uint8_t U8(size_t o) const {
    Need(o, 1);
    return b_[o];
  }
  uint16_t U16(size_t o) const {
    Need(o, 2);
    return Get16(&b_[o]);
  }
  uint32_t U32(size_t o) const {
    Need(o, 4);
    return Get32(&b_[o]);
  }
  const uint8_t* At(size_t o, size_t n) const {
    Need(o, n);
    return b_.data() + o;
  }

 private:
  const Pager& pager_;
  std::vector<uint8_t> b_;
};

// Reads a definition's sections in order, each step from where the last one ended.
class DefinitionReader {
 public:
  DefinitionReader(const Pager& pager, const Block& d, const std::string& table)
      : pager_(pager),
        d_(d),
        table_(table),
        f_(TableDefFormat::For(pager.jet_version())),
        code_page_(pager.jet_version() == 3 ? DefinitionNameCodePage(Header::Read(pager)) : 0) {}

  // The reader's cursor; each method starts reading at it and leaves it just past what it read.
  size_t at = 0;

  std::string Name() {
    const size_t head = f_.name_length_size;
    const size_t n = head == 1 ? d_.U8(at) : d_.U16(at);
    // Need throws on a length that runs past the block; DecodeDefinitionName would only return 0
    // there.
    d_.Need(at + head, n);
    std::string out;
    // The whole block is passed with the cursor, and the returned head plus text length advances
    // the cursor.
    at += DecodeDefinitionName(d_.At(0, d_.size()), d_.size(), at, f_, code_page_, out);
    return out;
  }

  std::vector<uint32_t> UniqueCounts(uint32_t num_real_idx) {
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < num_real_idx; ++i) {
      // Only the unique count of each real-index record is kept; the rest of the record is skipped
      // by its size.
      counts.push_back(d_.U32(at + f_.real_index.unique_count));
      at += f_.real_index.size;
    }
    return counts;
  }

  Field Column() {
    const auto& C = f_.column;
    // The whole record must be present before any field is read; fields the format lacks (Has
    // false) keep their defaults.
    d_.Need(at, C.size);
    Field c;
    c.stored_type = d_.U8(at + C.type);
    c.col_num = d_.U16(at + C.col_num);
    c.var_index = d_.U16(at + C.var_index);
    c.sort_order = d_.U16(at + C.sort_order);
    if (Has(C.code_page)) c.code_page = d_.U16(at + C.code_page);
    c.precision = d_.U8(at + C.precision);
    c.scale = d_.U8(at + C.scale);
    c.flags = d_.U8(at + C.flags);
    if (Has(C.ext_flags)) c.ext_flags = d_.U8(at + C.ext_flags);
    c.fixed_offset = d_.U16(at + C.fixed_offset);
    c.length = d_.U16(at + C.length);
    if (!DataTypeFromStored(c.stored_type, c.type)) {
      ThrowCorrupt(pager_.path(),
                   "column of unknown type " + std::to_string(c.stored_type) + " in table '" + table_ + "'");
    }
    at += C.size;
    return c;
  }

  PhysicalIndex Physical(int number) {
    const auto& X = f_.physical;
    PhysicalIndex x;
    x.number = number;
    x.block_offset = at;
    using T = TableDefFormat;
    // Every slot is read, but slots holding kNoColumn are dropped, so columns lists only the used
    // ones in slot order.
    for (size_t k = 0; k < T::kIndexColumns; ++k) {
      const size_t slot = at + X.columns + T::slot_size * k;
      const uint16_t col = d_.U16(slot + T::slot_column);
      const uint8_t order = d_.U8(slot + T::slot_order);
      if (col != T::kNoColumn) x.columns.push_back({col, (order & T::kAscending) != 0});
    }
    x.usage_map = RowPointer::FromU32(d_.U32(at + X.usage_map));
    x.root_page = d_.U32(at + X.root_page);
    x.flags = d_.U8(at + X.flags);
    at += X.size;
    return x;
  }

  Index Logical(const std::vector<PhysicalIndex>& physical) {
    const auto& X = f_.logical;
    Index x;
    x.number = static_cast<int>(d_.U32(at + X.number));
    x.physical = static_cast<int>(d_.U32(at + X.physical));
    x.kind = d_.U8(at + X.kind);
    // A logical index must point at a physical index already read, which is why the physical ones
    // come first.
    if (x.physical < 0 || static_cast<size_t>(x.physical) >= physical.size()) {
      ThrowCorrupt(pager_.path(), "index of table '" + table_ + "' refers to a missing B-tree");
    }
    x.columns = physical[x.physical].columns;
    // A primary index counts as unique even when its physical index lacks the unique flag.
    x.unique = (physical[x.physical].flags & TableDefFormat::kIndexUnique) || x.is_primary();
    at += X.size;
    return x;
  }

 private:
  const Pager& pager_;
  const Block& d_;
  const std::string& table_;
  const TableDefFormat& f_;
  const uint16_t code_page_;  // of Jet 3 names
};

// DAO's Size of a column.
int DaoSize(const Field& c, bool jet3) {
  switch (c.type) {
    case DataType::kText:
      // Jet 4 text lengths are halved: a stored length of 100 gives a Size of 50.
      return jet3 ? c.length : c.length / 2;
    case DataType::kMemo:
    case DataType::kLongBinary:
      return 0;
    case DataType::kBoolean:
      return 1;
    case DataType::kDecimal:
      return 16;
    default:
      return c.length;
  }
}

}  // namespace

std::vector<uint8_t> ReadDefinitionBlock(const Pager& pager, uint32_t first, const std::string& table_name,
                                         std::vector<uint32_t>& pages) {
  std::vector<uint8_t> bytes;
  std::unordered_set<uint32_t> seen;
  for (uint32_t p = first; p != 0;) {
    // A page seen twice means the chain loops; without this check the loop would never end.
    if (!seen.insert(p).second) {
      ThrowCorrupt(pager.path(),
                   "the definition of table '" + table_name + "' loops back to page " + std::to_string(p));
    }
    const Page page = pager.page(p);
    page.ExpectType(PageType::kTableDef, "a table definition");
    pages.push_back(p);
    // The first page is taken whole from offset 0, so header offsets apply directly; later pages
    // skip their own header and only their data is appended.
    const size_t from = bytes.empty() ? 0 : TableDefFormat::continuation_data;
    bytes.insert(bytes.end(), page.data() + from, page.data() + page.size());
    p = page.U32(TableDefFormat::next_page);
  }
  return bytes;
}

uint16_t DefinitionNameCodePage(const Header& header) { return header.code_page; }

size_t DecodeDefinitionName(const uint8_t* block, size_t size, size_t at, const TableDefFormat& F, uint16_t code_page,
                            std::string& out) {
  const size_t head = F.name_length_size;
  // Returns 0, consuming nothing, when the length prefix or the text would run past size.
  if (at > size || head > size - at) return 0;
  const size_t n = head == 1 ? block[at] : Get16(block + at);
  if (n > size - at - head) return 0;
  // A one-byte length prefix means code-page text; a two-byte prefix means Jet 4 text.
  if (head == 1)
    AppendCodePageText(block + at + head, n, code_page, out);
  else
    AppendJet4Text(block + at + head, n, out);
  return head + n;
}

TableDef TableDef::Read(const Pager& pager, uint32_t first, std::string name, bool is_system) {
  const bool jet3 = pager.jet_version() == 3;
  const TableDefFormat& F = TableDefFormat::For(pager.jet_version());
  TableDef t;
  t.name_ = std::move(name);
  t.is_system_ = is_system;
  t.tdef_page_ = first;
  t.jet_version_ = pager.jet_version();

  std::vector<uint8_t> bytes = ReadDefinitionBlock(pager, first, t.name_, t.tdef_pages_);
  // Read within the definition's stated length when it is sane; a length past the pages
  // read is itself a sign of damage.
  Block b(pager, bytes);
  const uint32_t tdef_len = b.U32(F.length);
  // A stated length beyond the pages read is damage; a shorter one trims the block so that later
  // reads past it fail.
  if (tdef_len > b.size()) {
    ThrowCorrupt(pager.path(), "the definition of table '" + t.name_ + "' claims " + std::to_string(tdef_len) +
                                   " bytes but its pages hold " + std::to_string(b.size()));
  }
  // The block is never cut shorter than the fixed header, so the header fields can always be read.
  bytes.resize(std::max<size_t>(tdef_len, F.sections));
  Block d(pager, std::move(bytes));

  t.row_count_ = d.U32(F.row_count);
  t.next_autonumber_ = d.U32(F.autonumber);
  t.table_type_ = d.U8(F.table_type);
  t.max_cols_ = d.U16(F.max_cols);
  t.var_cols_ = d.U16(F.var_cols);
  const uint16_t num_cols = d.U16(F.num_cols);
  const uint32_t num_idx = d.U32(F.num_idx);
  const uint32_t num_real_idx = d.U32(F.num_real_idx);
  t.owned_pages_ = RowPointer::FromU32(d.U32(F.owned_map));
  t.free_space_pages_ = RowPointer::FromU32(d.U32(F.free_map));
  // Both counts are capped at 1000 before anything is sized or read from them.
  if (num_idx > 1000 || num_real_idx > 1000) {
    ThrowCorrupt(pager.path(), "table '" + t.name_ + "' lists an impossible number of indexes");
  }

  DefinitionReader r(pager, d, t.name_);
  r.at = F.sections;
  const std::vector<uint32_t> unique_counts = r.UniqueCounts(num_real_idx);
  std::vector<Field> columns;
  columns.reserve(num_cols);
  for (uint16_t i = 0; i < num_cols; ++i) columns.push_back(r.Column());
  // Names follow all column records in the same order, so they are attached before sorting.
  for (auto& c : columns) {
    c.name = r.Name();
    c.size = DaoSize(c, jet3);
  }
  // Sorting by col_num gives fields in column order; stable_sort keeps the stored order of equal
  // numbers.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const Field& a, const Field& b) { return a.col_num < b.col_num; });
  t.fields_ = std::move(columns);

  for (uint32_t i = 0; i < num_real_idx; ++i) {
    t.physical_.push_back(r.Physical(static_cast<int>(i)));
    // unique_counts holds one entry per real index, matched here by position.
    t.physical_.back().unique_entry_count = unique_counts[i];
  }
  for (uint32_t i = 0; i < num_idx; ++i) t.indexes_.push_back(r.Logical(t.physical_));
  for (auto& x : t.indexes_) x.name = r.Name();
  return t;
}

void TableDef::ApplyProperties(const std::vector<PropertyBlock>& blocks) {
  for (const auto& block : blocks) {
    const int i = FindField(block.name);
    if (i < 0) continue;
    const Property* required = block.Find("Required");
    // Boolean properties (type 0x01) count only when their value has at least one byte; any
    // nonzero first byte means true.
    if (required && required->type == 0x01 && !required->value.empty()) {
      fields_[i].required = required->value[0] != 0;
    }
    const Property* zero_length = block.Find("AllowZeroLength");
    if (zero_length && zero_length->type == 0x01 && !zero_length->value.empty()) {
      fields_[i].allow_zero_length = zero_length->value[0] != 0;
    }
    const Property* default_value = block.Find("DefaultValue");
    // Only text-typed defaults (0x0A or 0x0C) are taken; a Jet 3 field with code page 0 is decoded
    // as 1252.
    if (default_value && (default_value->type == 0x0A || default_value->type == 0x0C)) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(default_value->value.data());
      std::string text;
      if (jet_version_ == 3) {
        AppendCodePageText(bytes, default_value->value.size(), fields_[i].code_page ? fields_[i].code_page : 1252,
                           text);
      } else {
        AppendJet4Text(bytes, default_value->value.size(), text);
      }
      fields_[i].default_value = std::move(text);
    }
  }
}

// Returns the first field whose name matches, or -1 when none does.
int TableDef::FindField(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (SameName(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Looks fields up by stored column number, not by position; -1 when no field has that number.
int TableDef::FieldOfColumn(uint16_t col_num) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].col_num == col_num) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tolvane::jet
