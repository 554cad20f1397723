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
constexpr uint8_t kFixedFlags = 0x13, kVariableFlags = 0x12;  // as Access 2000 writes them

bool IsFixedType(DataType t) {
  return t != DataType::kText && t != DataType::kBinary && t != DataType::kMemo &&
         t != DataType::kLongBinary;
}

uint8_t StoredType(DataType t) {
  switch (t) {
    case DataType::kMemo: return 0x0C;
    case DataType::kLongBinary: return 0x0B;
    case DataType::kGuid: return 0x0F;
    case DataType::kDecimal: return 0x10;
    default: return static_cast<uint8_t>(t);  // 1..10 are the same as DAO's codes
  }
}

// Adds map rows to data pages of maps (owner 0) at the end of the file.
class MapRows {
 public:
  explicit MapRows(WriteSession& s) : s_(s), page_(s.page_size()) {}
  RowPointer Add() {
    std::string row(MapRowSize(s_.pager().jet_version()), '\0');
    int r = number_ ? data_page::AddRow(page_.data(), s_.page_size(), reinterpret_cast<const uint8_t*>(row.data()), row.size()) : -1;
    if (r < 0) {
      data_page::Init(page_.data(), s_.page_size(), 0);
      r = data_page::AddRow(page_.data(), s_.page_size(), reinterpret_cast<const uint8_t*>(row.data()), row.size());
      number_ = s_.AppendPage(page_.data());
    }
    s_.WritePage(number_, page_.data());
    return {number_, static_cast<uint8_t>(r)};
  }

 private:
  WriteSession& s_;
  std::vector<uint8_t> page_;
  uint32_t number_ = 0;
};

}  // namespace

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
        if (f.length == 0) f.length = static_cast<uint16_t>(jet_version == 3 ? f.size : 2 * f.size);
        break;
      case DataType::kBinary:
        if (f.size <= 0 || f.size > 255) f.size = 255;
        if (f.length == 0 || jet_version == 3) f.length = static_cast<uint16_t>(f.size);
        break;
      case DataType::kMemo: case DataType::kLongBinary:
        f.size = 0;
        f.length = 0;
        break;
      case DataType::kBoolean: case DataType::kByte: case DataType::kInteger: case DataType::kLong:
      case DataType::kCurrency: case DataType::kSingle: case DataType::kDouble: case DataType::kDate:
      case DataType::kGuid: case DataType::kDecimal:
        if (f.type == DataType::kDecimal && jet_version == 3) {
          throw Error(3259, "Invalid field data type.", "DAO.Field", f.name + ": Access 97 files have no Decimal type");
        }
        f.length = f.type == DataType::kBoolean ? 1 : FixedSizeOf(f.type);
        f.size = f.length;
        if (f.type == DataType::kDecimal && f.precision == 0) f.precision = 18;
        break;
      default:
        throw Error(3259, "Invalid field data type.", "DAO.Field", f.name);
    }
  }
  return fields;
}

uint32_t WriteTableDefinition(WriteSession& s, const TableSpec& spec) {
  CheckName(spec.name);
  const int jet = s.pager().jet_version();
  const bool jet3 = jet == 3;
  const std::vector<Field> fields = ValidateFields(spec.fields, jet);
  const uint32_t ps = s.page_size();
  if (spec.indexes.size() > 32) throw Error(3308, "Too many indexes on table.", "DAO.TableDef", spec.name);

  // Every name must be storable before the first page is written.
  for (const Field& f : fields) StoredText(jet, s.header().code_page, f.name, f.name);
  for (const IndexSpec& ix : spec.indexes) StoredText(jet, s.header().code_page, ix.name, ix.name);

  std::vector<uint8_t> blank(ps, 0);
  blank[0] = 0x02;
  blank[1] = 0x01;
  const uint32_t tdef = s.AppendPage(blank.data());

  MapRows maps(s);
  const RowPointer owned = maps.Add(), free_space = maps.Add();
  // Each index: its map and an empty leaf as its root.
  std::vector<RowPointer> index_maps;
  std::vector<uint32_t> roots;
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    index_maps.push_back(maps.Add());
    std::vector<uint8_t> leaf(ps);
    IndexPage empty;
    empty.tdef_page = tdef;
    EncodeIndexPage(empty, IndexPageLayout::For(jet), leaf.data());
    roots.push_back(s.AppendPage(leaf.data()));
    s.SetMapBit(index_maps.back(), roots.back(), true);
  }
  std::vector<std::pair<RowPointer, RowPointer>> lv_maps;
  for (const Field& f : fields) {
    if (f.is_long_value()) {
      // Access 97 gives a long-value column an owned map only.
      RowPointer a = maps.Add();
      RowPointer b = jet3 ? RowPointer{} : maps.Add();
      lv_maps.emplace_back(a, b);
    }
  }

  uint16_t var_count = 0;
  for (const Field& f : fields) var_count += !IsFixedType(f.type);
  std::string d(8, '\0');  // page header: RawDefinition::Write fills it
  Append32(d, 0);             // length: RawDefinition::Write fills it
  // Names: Jet 4 a u16 byte length and UCS-2; Jet 3 a byte and code-page bytes.
  auto append_name = [&](const std::string& name) {
    const std::string n = StoredText(jet, s.header().code_page, name, name);
    if (jet3) d.push_back(static_cast<char>(n.size())); else Append16(d, static_cast<uint16_t>(n.size()));
    d += n;
  };
  if (!jet3) Append32(d, 1625);
  Append32(d, 0);             // rows
  Append32(d, 0);             // last autonumber
  if (!jet3) {
    d.push_back(0x01);
    d.append(15, '\0');
  }
  d.push_back(static_cast<char>(spec.system ? 0x53 : 0x4E));
  Append16(d, static_cast<uint16_t>(fields.size()));
  Append16(d, var_count);
  Append16(d, static_cast<uint16_t>(fields.size()));
  Append32(d, static_cast<uint32_t>(spec.indexes.size()));  // logical
  Append32(d, static_cast<uint32_t>(spec.indexes.size()));  // physical, one each
  Append32(d, owned.ToU32());
  Append32(d, free_space.ToU32());
  for (size_t i = 0; i < spec.indexes.size(); ++i) d.append(jet3 ? 8 : 12, '\0');  // distinct-key counts

  uint16_t fixed_offset = 0, var_index = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const bool fixed = IsFixedType(f.type);
    uint8_t flags = fixed ? kFixedFlags : kVariableFlags;
    if ((f.flags & kColumnAutoNumber) && f.type == DataType::kLong) flags |= kColumnAutoNumber;
    d.push_back(static_cast<char>(StoredType(f.type)));
    if (jet3) {
      // As Access 97 writes it: col_num, variable index, col_num, 1, sort order, code page.
      Append16(d, static_cast<uint16_t>(i));
      Append16(d, var_index);
      Append16(d, static_cast<uint16_t>(i));
      Append16(d, 1);
      Append16(d, 0x0409);
      Append16(d, 0x04E4);
      d.push_back(static_cast<char>(flags & ~0x10));
      Append16(d, fixed ? fixed_offset : 0);
      Append16(d, f.length);
      if (fixed) fixed_offset = static_cast<uint16_t>(fixed_offset + FixedSizeOf(f.type));
      else ++var_index;
      continue;
    }
    Append32(d, 1625);
    Append16(d, static_cast<uint16_t>(i));
    Append16(d, var_index);
    Append16(d, static_cast<uint16_t>(i));
    if (f.type == DataType::kDecimal) {
      d.push_back(static_cast<char>(f.precision));
      d.push_back(static_cast<char>(f.scale));
      d.append(2, '\0');
    } else {
      // The database's sort order (with its version byte), as Access gives new columns;
      // the text keys of the file follow it.
      Append32(d, s.header().sort_order);
    }
    d.push_back(static_cast<char>(flags));
    const bool text = f.type == DataType::kText || f.type == DataType::kMemo;
    d.push_back(static_cast<char>(text && f.compressed_unicode() ? 0x01 : 0x00));
    d.append(4, '\0');
    Append16(d, fixed ? fixed_offset : 0);
    Append16(d, f.length);
    if (fixed) fixed_offset = static_cast<uint16_t>(fixed_offset + FixedSizeOf(f.type));
    else ++var_index;
  }
  for (const Field& f : fields) append_name(f.name);
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    const IndexSpec& ix = spec.indexes[i];
    if (ix.columns.empty() || ix.columns.size() > 10) {
      throw Error(3279, "Too many fields in index.", "DAO.Index", ix.name);
    }
    if (!jet3) Append32(d, 1923);
    for (size_t c = 0; c < 10; ++c) {
      if (c < ix.columns.size()) {
        size_t k = 0;
        while (k < fields.size() && !SameName(fields[k].name, ix.columns[c])) ++k;
        if (k == fields.size()) ThrowItemNotFound(ix.columns[c], "DAO.Index");
        if (!spec.system && !IsKeyableType(fields[k].type)) throw Error(3251, "Operation is not supported for this type of object.", "DAO.Index", ix.columns[c]);
        Append16(d, static_cast<uint16_t>(k));
        d.push_back(0x01);  // ascending
      } else {
        Append16(d, 0xFFFF);
        d.push_back(0);
      }
    }
    Append32(d, index_maps[i].ToU32());
    Append32(d, roots[i]);
    if (!jet3) Append32(d, 0);
    uint8_t flags = jet3 ? 0x00 : 0x80;
    if (ix.unique || ix.primary) flags |= 0x01;
    if (ix.required || ix.primary) flags |= 0x08;
    d.push_back(static_cast<char>(flags));
    if (!jet3) d.append(5, '\0');
  }
  for (size_t i = 0; i < spec.indexes.size(); ++i) {
    if (!jet3) Append32(d, 1625);
    Append32(d, static_cast<uint32_t>(i));
    Append32(d, static_cast<uint32_t>(i));
    d.push_back(0);            // no foreign table
    Append32(d, 0xFFFFFFFFu);     // no foreign index
    Append32(d, 0);
    d.push_back(0x04);         // no cascades, as Access writes it
    d.push_back(0x04);
    d.push_back(spec.indexes[i].primary ? 0x01 : 0x00);
    if (!jet3) d.append(4, '\0');
  }
  for (const IndexSpec& ix : spec.indexes) {
    CheckName(ix.name);
    append_name(ix.name);
  }
  size_t lv = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].is_long_value()) continue;
    Append16(d, static_cast<uint16_t>(i));
    Append32(d, lv_maps[lv].first.ToU32());
    Append32(d, lv_maps[lv].second.ToU32());
    ++lv;
  }
  Append16(d, 0xFFFF);
  RawDefinition layout;
  layout.bytes.assign(d.begin(), d.end());
  layout.jet_version = jet;
  layout.pages = {tdef};
  layout.Write(s);
  return tdef;
}

}  // namespace tolvane::jet
