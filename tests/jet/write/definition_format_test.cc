// A table definition written by the writer, read back by the reader, field by field of the
// format description (TableDefFormat): every named field holds what the reader decoded and
// what the table was created with, and no byte the writer set lies outside a named field.
// Jet 3 and Jet 4; a table of every column type with three indexes, and one so wide that
// its definition runs over several pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "jet/base/bytes.h"
#include "jet/page/format.h"
#include "jet/table/definition.h"
#include "jet/write/create_database.h"
#include "jet/write/create_table.h"
#include "jet/write/raw_definition.h"

namespace tolvane::jet {
namespace {

// A Field with only name, type and size set; the default size 0 is used for types whose width the
// type itself fixes.
Field Column(std::string name, DataType type, int size = 0) {
  Field f;
  f.name = std::move(name);
  f.type = type;
  f.size = size;
  return f;
}

// Every type the format has, each once per `copies`, with names long enough that many
// copies run past a page.
TableSpec EveryType(int jet, int copies) {
  TableSpec spec;
  spec.name = "EveryType";
  for (int c = 0; c < copies; ++c) {
    // Copy 0 keeps the short names that the indexes refer to; every later copy gets a distinct
    // long name, so twelve copies push the definition over several pages.
    const std::string tail = c == 0 ? "" : "_with_a_long_name_" + std::to_string(c);
    Field id = Column("Id" + tail, DataType::kLong);
    // Only the first Id is autonumber, matching the later check that only column 0 is.
    if (c == 0) id.flags = kColumnAutoNumber;
    spec.fields.push_back(id);
    Field text = Column("Text" + tail, DataType::kText, 40);
    if (jet == 4) text.ext_flags = 0x01;  // Unicode compression
    spec.fields.push_back(text);
    for (auto [n, t] : std::vector<std::pair<const char*, DataType>>{{"Flag", DataType::kBoolean},
                                                                     {"Small", DataType::kByte},
                                                                     {"Int", DataType::kInteger},
                                                                     {"Money", DataType::kCurrency},
                                                                     {"Single", DataType::kSingle},
                                                                     {"Double", DataType::kDouble},
                                                                     {"When", DataType::kDate},
                                                                     {"Memo", DataType::kMemo},
                                                                     {"Ole", DataType::kLongBinary},
                                                                     {"Guid", DataType::kGuid}}) {
      spec.fields.push_back(Column(n + tail, t));
    }
    spec.fields.push_back(Column("Bin" + tail, DataType::kBinary, 20));
    // The Decimal column exists only in Jet 4 tables; its precision 12 and scale 3 are checked
    // byte by byte below.
    if (jet == 4) {
      Field d = Column("Dec" + tail, DataType::kDecimal);
      d.precision = 12;
      d.scale = 3;
      spec.fields.push_back(d);
    }
  }
  // Three indexes on first-copy columns, one of them over two columns; their primary, unique and
  // required settings decide the index flag bits checked later.
  spec.indexes.push_back({"PrimaryKey", {"Id"}, true, false, false});
  spec.indexes.push_back({"TextWhen", {"Text", "When"}, false, true, true});
  spec.indexes.push_back({"Int", {"Int"}, false, false, false});
  return spec;
}

// One parameter set: the file format and how many copies of every type the table gets.
struct Case {
  int jet;
  int copies;
};

class DefinitionFormat : public ::testing::TestWithParam<Case> {};

// The bytes of the definition block, read at named offsets; each read marks its bytes.
class Named {
 public:
  // One flag per block byte, all unset, so that Unnamed can later tell which set bytes no field
  // accounted for.
  explicit Named(std::vector<uint8_t> block) : b_(std::move(block)), named_(b_.size()) {}
  // Reads 1, 2 or 4 bytes and marks them as named. Past the block it records a failure and returns
  // 0, so a short block shows up as mismatches instead of reading out of range.
  uint32_t Get(size_t at, size_t width) {
    EXPECT_LE(at + width, b_.size()) << "field at " << at << " past the block";
    if (at + width > b_.size()) return 0;
    for (size_t i = 0; i < width; ++i) named_[at + i] = true;
    return width == 1 ? b_[at] : width == 2 ? Get16(&b_[at]) : Get32(&b_[at]);
  }
  // Marks bytes read by other means, such as decoded names, clipped to the block.
  void Name(size_t from, size_t to) {
    for (size_t i = from; i < to && i < named_.size(); ++i) named_[i] = true;
  }
  // Offsets of set bytes in [from, to) that no named field covered.
  std::vector<size_t> Unnamed(size_t from, size_t to) const {
    std::vector<size_t> out;
    for (size_t i = from; i < to && i < b_.size(); ++i) {
      // Zero bytes that are not named are tolerated; only set bytes count against the writer.
      if (b_[i] != 0 && !named_[i]) out.push_back(i);
    }
    return out;
  }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
  std::vector<bool> named_;
};

TEST_P(DefinitionFormat, EveryNamedFieldReadsBackAsWritten) {
  const auto [jet, copies] = GetParam();
  tolvane::testing::TempDir dir;
  const std::string path = dir.File("def.mdb");
  CreateDatabase(path, jet);
  // One session serves writing the definition and all three readings of it.
  WriteSession s(path);
  const TableSpec spec = EveryType(jet, copies);
  // The returned page number is the definition's first page; index root pages must name it as
  // their owner.
  const uint32_t tdef = WriteTableDefinition(s, spec);

  const TableDefFormat& F = TableDefFormat::For(jet);
  std::vector<uint32_t> chain;
  // Three views of the same definition are checked against one another: the raw block bytes (with
  // the pages it spans gathered in chain), the reader's TableDef, and RawDefinition's section
  // offsets.
  Named d(ReadDefinitionBlock(s.pager(), tdef, spec.name, chain));
  const TableDef def = TableDef::Read(s.pager(), tdef, spec.name, false);
  const RawDefinition raw = RawDefinition::Read(s, tdef);
  if (copies > 1) {
    EXPECT_GT(chain.size(), 1u) << "the wide definition should need continuation pages";
  }
  // Each page the definition spans, first or continuation, must be a table-definition page
  // carrying the header mark.
  for (uint32_t p : chain) {
    const Page page = s.pager().page(p);
    EXPECT_TRUE(page.is(PageType::kTableDef));
    EXPECT_EQ(page.U8(PageHeaderFormat::mark), PageHeaderFormat::kMark);
  }

  // Header.
  const uint32_t length = d.Get(F.length, 4);
  EXPECT_EQ(length, raw.bytes.size());
  const size_t fields = spec.fields.size(), indexes = spec.indexes.size();
  // Each tuple holds a field name, its offset, its width and what the reader decoded; reading
  // through Get also marks those bytes as named.
  const std::vector<std::tuple<const char*, size_t, size_t, uint32_t>> header = {
      {"row_count", F.row_count, 4, def.row_count()},
      {"autonumber", F.autonumber, 4, def.next_autonumber()},
      {"table_type", F.table_type, 1, def.table_type()},
      {"max_cols", F.max_cols, 2, def.max_cols()},
      {"var_cols", F.var_cols, 2, def.var_cols()},
      {"num_cols", F.num_cols, 2, static_cast<uint32_t>(def.fields().size())},
      {"num_idx", F.num_idx, 4, static_cast<uint32_t>(def.indexes().size())},
      {"num_real_idx", F.num_real_idx, 4, static_cast<uint32_t>(def.physical_indexes().size())},
      {"owned_map", F.owned_map, 4, def.owned_pages().ToU32()},
      {"free_map", F.free_map, 4, def.free_space_pages().ToU32()},
  };
  for (const auto& [name, at, width, decoded] : header) EXPECT_EQ(d.Get(at, width), decoded) << name;
  EXPECT_EQ(def.table_type(), TableDefFormat::kUserTable);
  EXPECT_EQ(def.fields().size(), fields);
  EXPECT_EQ(def.max_cols(), fields);
  EXPECT_EQ(def.indexes().size(), indexes);
  EXPECT_EQ(def.physical_indexes().size(), indexes);
  // Fields that only one format has are checked only where Has reports them present in F.
  if (Has(F.table_tag)) {
    EXPECT_EQ(d.Get(F.table_tag, 4), TableDefFormat::kTableTag);
  }
  if (Has(F.autonumber_flag)) {
    EXPECT_EQ(d.Get(F.autonumber_flag, 1), 1u);
  }
  for (size_t i = 0; i < indexes; ++i) {
    EXPECT_EQ(d.Get(F.unique_count(i), 4), def.physical_indexes()[i].unique_entry_count);
  }

  // Columns, in the order written: entry k is column number k.
  const auto& C = F.column;
  // Column entries begin after the fixed header sections and one real-index entry per index.
  size_t at = F.sections + F.real_index.size * indexes;
  EXPECT_EQ(raw.columns, at);
  const std::vector<Field> validated = ValidateFields(spec.fields, jet);
  uint16_t var_cols = 0, fixed_offset = 0;
  for (size_t k = 0; k < fields; ++k, at += C.size) {
    // The entry's own column number leads to the reader's field; a negative result means the
    // reader knows no such column, and the loop cannot go on.
    const int i = def.FieldOfColumn(static_cast<uint16_t>(d.Get(at + C.col_num, 2)));
    ASSERT_GE(i, 0) << "column entry " << k;
    const Field& f = def.fields()[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.name, spec.fields[k].name);
    EXPECT_EQ(f.type, spec.fields[k].type);
    EXPECT_EQ(f.col_num, k);
    const std::vector<std::tuple<const char*, size_t, size_t, uint32_t>> entry = {
        {"type", C.type, 1, f.stored_type},
        {"col_num", C.col_num, 2, f.col_num},
        {"var_index", C.var_index, 2, f.var_index},
        {"col_num_copy", C.col_num_copy, 2, f.col_num},
        {"flags", C.flags, 1, f.flags},
        {"fixed_offset", C.fixed_offset, 2, f.fixed_offset},
        {"length", C.length, 2, f.length},
    };
    for (const auto& [name, offset, width, decoded] : entry) {
      EXPECT_EQ(d.Get(at + offset, width), decoded) << name;
    }
    if (Has(C.tag)) {
      EXPECT_EQ(d.Get(at + C.tag, 4), TableDefFormat::kTableTag);
    }
    if (Has(C.misc)) {
      EXPECT_EQ(d.Get(at + C.misc, 2), 1u);
    }
    if (f.type == DataType::kDecimal) {
      EXPECT_EQ(d.Get(at + C.precision, 1), f.precision);
      EXPECT_EQ(d.Get(at + C.scale, 1), f.scale);
      EXPECT_EQ(f.precision, 12);
      EXPECT_EQ(f.scale, 3);
    } else {
      // The sort-order field is 2 or 4 bytes wide. Its low 16 bits are the column's sort order,
      // and a 4-byte field must equal the database header's whole value.
      const uint32_t sort = d.Get(at + C.sort_order, C.sort_order_size);
      EXPECT_EQ(sort & 0xFFFF, f.sort_order);
      if (C.sort_order_size == 4) {
        EXPECT_EQ(sort, s.header().sort_order);
      }
      if (Has(C.code_page)) {
        EXPECT_EQ(d.Get(at + C.code_page, 2), f.code_page);
      }
    }
    if (Has(C.ext_flags)) {
      EXPECT_EQ(d.Get(at + C.ext_flags, 1), f.ext_flags);
      EXPECT_EQ(f.compressed_unicode(), f.type == DataType::kText);
    }
    // Variable-length columns are numbered by var_index in column order, while fixed ones are laid
    // end to end. For example, the first Id sits at fixed offset 0 and the next fixed column at
    // FixedSizeOf(kLong).
    const bool variable = f.type == DataType::kText || f.type == DataType::kBinary || f.type == DataType::kMemo ||
                          f.type == DataType::kLongBinary;
    EXPECT_EQ(f.is_fixed(), !variable);
    EXPECT_EQ(f.is_autonumber(), k == 0);
    EXPECT_EQ(f.length, validated[k].length);
    if (variable) {
      EXPECT_EQ(f.var_index, var_cols++);
    } else {
      EXPECT_EQ(f.fixed_offset, fixed_offset);
      fixed_offset = static_cast<uint16_t>(fixed_offset + FixedSizeOf(f.type));
    }
  }
  EXPECT_EQ(def.var_cols(), var_cols);

  // Names: a length of name_length_size bytes, then the text.
  EXPECT_EQ(raw.names, at);
  // Decodes one name at the running offset, checks its length prefix (the bytes consumed minus the
  // prefix), marks it and moves on. Calls must therefore follow the block's order: column names,
  // then index names after the logical entries.
  auto name = [&](const std::string& expected) {
    std::string decoded;
    const size_t n = DecodeDefinitionName(d.bytes().data(), length, at, F, DefinitionNameCodePage(s.header()), decoded);
    EXPECT_EQ(decoded, expected);
    ASSERT_GT(n, F.name_length_size);
    EXPECT_EQ(d.Get(at, F.name_length_size), n - F.name_length_size);
    d.Name(at, at + n);
    at += n;
  };
  for (size_t k = 0; k < fields; ++k) {
    EXPECT_EQ(raw.name_offsets[k], at);
    name(spec.fields[k].name);
  }

  // Physical indexes: slots, map, root, flags.
  const auto& X = F.physical;
  for (size_t i = 0; i < indexes; ++i, at += X.size) {
    const PhysicalIndex& x = def.physical_indexes()[i];
    const IndexSpec& ix = spec.indexes[i];
    SCOPED_TRACE(ix.name);
    EXPECT_EQ(x.block_offset, at);
    if (Has(X.tag)) {
      EXPECT_EQ(d.Get(at + X.tag, 4), TableDefFormat::kIndexTag);
    }
    ASSERT_EQ(x.columns.size(), ix.columns.size());
    // All kIndexColumns slots are written: used ones hold the column number and the ascending
    // mark, and unused ones hold kNoColumn with an order of 0.
    for (size_t c = 0; c < TableDefFormat::kIndexColumns; ++c) {
      const size_t slot = at + X.columns + TableDefFormat::slot_size * c;
      const uint32_t col = d.Get(slot + TableDefFormat::slot_column, 2);
      const uint32_t order = d.Get(slot + TableDefFormat::slot_order, 1);
      if (c < x.columns.size()) {
        EXPECT_EQ(col, x.columns[c].col_num);
        EXPECT_EQ(def.fields()[def.FieldOfColumn(x.columns[c].col_num)].name, ix.columns[c]);
        EXPECT_TRUE(x.columns[c].ascending);
        EXPECT_EQ(order, TableDefFormat::kAscending);
      } else {
        EXPECT_EQ(col, TableDefFormat::kNoColumn);
        EXPECT_EQ(order, 0u);
      }
    }
    EXPECT_EQ(d.Get(at + X.usage_map, 4), x.usage_map.ToU32());
    EXPECT_EQ(d.Get(at + X.root_page, 4), x.root_page);
    if (Has(X.after_root)) {
      EXPECT_EQ(d.Get(at + X.after_root, 4), 0u);
    }
    EXPECT_EQ(d.Get(at + X.flags, 1), x.flags);
    // A primary index must carry the unique and required bits even if its spec does not ask for
    // them.
    EXPECT_EQ((x.flags & TableDefFormat::kIndexUnique) != 0, ix.unique || ix.primary);
    EXPECT_EQ((x.flags & TableDefFormat::kIndexRequired) != 0, ix.required || ix.primary);
    EXPECT_EQ(x.flags & X.base_flags, X.base_flags);
    // Each index starts as a leaf root owned by this table's definition page.
    const Page root = s.pager().page(x.root_page);
    EXPECT_TRUE(root.is(PageType::kIndexLeaf));
    EXPECT_EQ(root.U32(PageHeaderFormat::owner), tdef);
  }

  // Logical indexes.
  const auto& L = F.logical;
  for (size_t i = 0; i < indexes; ++i, at += L.size) {
    const Index& x = def.indexes()[i];
    if (Has(L.tag)) {
      EXPECT_EQ(d.Get(at + L.tag, 4), TableDefFormat::kTableTag);
    }
    EXPECT_EQ(d.Get(at + L.number, 4), static_cast<uint32_t>(x.number));
    EXPECT_EQ(d.Get(at + L.physical, 4), static_cast<uint32_t>(x.physical));
    EXPECT_EQ(d.Get(at + L.kind, 1), x.kind);
    EXPECT_EQ(x.is_primary(), spec.indexes[i].primary);
    // Each logical index here has its own physical index, in the same order.
    EXPECT_EQ(x.physical, static_cast<int>(i));
    // No foreign key: type 0, no index and table 0.
    EXPECT_EQ(d.Get(at + L.foreign_type, 1), 0u);
    EXPECT_EQ(d.Get(at + L.foreign_index, 4), TableDefFormat::kNone);
    EXPECT_EQ(d.Get(at + L.foreign_table, 4), 0u);
    // No cascades, in the form Access writes.
    EXPECT_EQ(d.Get(at + L.cascade_updates, 1), 0x04u);
    EXPECT_EQ(d.Get(at + L.cascade_deletes, 1), 0x04u);
  }
  // Index names follow every logical entry, in spec order.
  for (size_t i = 0; i < indexes; ++i) {
    name(spec.indexes[i].name);
    EXPECT_EQ(def.indexes()[i].name, spec.indexes[i].name);
  }

  // Long-value maps, one per Memo / OLE column, then the end mark and the block's end.
  using M = TableDefFormat::LongValueMap;
  // One map per Memo or OLE column, in the reader's field order, each naming its column and its
  // owned and free page maps.
  EXPECT_EQ(raw.lv_maps, at);
  size_t lv = 0;
  for (const Field& f : def.fields()) {
    if (!f.is_long_value()) continue;
    ASSERT_LT(lv, raw.long_value_maps.size());
    const auto& m = raw.long_value_maps[lv++];
    EXPECT_EQ(d.Get(at + M::col_num, 2), f.col_num);
    EXPECT_EQ(m.col_num, f.col_num);
    EXPECT_EQ(d.Get(at + M::owned, 4), m.owned.ToU32());
    EXPECT_EQ(d.Get(at + M::free, 4), m.free.ToU32());
    EXPECT_NE(m.owned.page, 0u);
    EXPECT_EQ(m.free.page != 0, jet == 4);  // Access 97 keeps no free-space map for them
    at += M::size;
  }
  EXPECT_EQ(lv, raw.long_value_maps.size());
  // A two-byte end mark closes the block, and nothing may follow it.
  EXPECT_EQ(d.Get(at, 2), TableDefFormat::kListEnd);
  EXPECT_EQ(at + 2, length);

  // The page header's bytes are the chain's business; everything after is named.
  EXPECT_EQ(d.Unnamed(PageHeaderFormat::owner + 4, length), std::vector<size_t>{});
}

// Both formats, each with a one-page definition and a twelve-copy one; test names read like Jet4
// or Jet3Wide.
INSTANTIATE_TEST_SUITE_P(Formats, DefinitionFormat, ::testing::Values(Case{4, 1}, Case{3, 1}, Case{4, 12}, Case{3, 12}),
                         [](const auto& info) {
                           return "Jet" + std::to_string(info.param.jet) + (info.param.copies > 1 ? "Wide" : "");
                         });

}  // namespace
}  // namespace tolvane::jet
