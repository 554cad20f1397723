// GUID, Binary and Decimal key columns written, ascending and descending: every index
// checked against its rows, unique ones refusing equal keys (3022), the rows read back by
// the other readers, and the keys in the order Access gives them. Replication IDs made on
// insert, and the size rule counted as Access counts it (3163).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/index/key.h"
#include "jet/page/page_cache.h"
#include "jet/table/catalog.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

Value Guid(const char* text) {
  uint8_t g[16];
  EXPECT_TRUE(ParseGuid(text, g)) << text;
  Value v;
  v.SetGuid(g);
  return v;
}

Value Bytes(const std::string& b) {
  Value v;
  v.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  return v;
}

Field Sized(const char* name, DataType type, int size, uint8_t scale = 0) {
  Field f = MakeField(name, type, type == DataType::kDecimal ? 0 : size);
  if (type == DataType::kDecimal) {
    f.precision = static_cast<uint8_t>(size);
    f.scale = scale;
  }
  return f;
}

int ErrorOf(const std::function<void()>& change) {
  try {
    change();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

std::string NewFile(const tolvane::testing::TempDir& dir) {
  const std::string path = (dir.path() / "keys.mdb").string();
  CreateDatabase(path, 4);
  return path;
}

// A user table with indexes: its definition, then its row in MSysObjects, as
// DatabaseWriter::CreateTable makes a table without (with indexes it refuses until the
// schema changes are built).
void CreateIndexedTable(const std::string& path, const std::string& name, const std::vector<Field>& fields,
                        const std::vector<IndexSpec>& indexes) {
  DatabaseWriter db(path);
  TableSpec spec;
  spec.name = name;
  spec.fields = fields;
  spec.indexes = indexes;
  const uint32_t tdef = WriteTableDefinition(db.session(), spec);
  int32_t tables = 0;
  for (const CatalogEntry& e : db.Catalog()) {
    if (e.parent_id == kContainersParent && e.name == "Tables") tables = e.id;
  }
  TableWriter& objects = db.Table("MSysObjects");
  const TableDef& ot = objects.table();
  std::vector<Value> row(ot.fields().size());
  row[ot.FindField("Id")].SetLong(static_cast<int32_t>(tdef));
  row[ot.FindField("ParentId")].SetLong(tables);
  row[ot.FindField("Name")].SetText(name);
  row[ot.FindField("Type")].SetInteger(kObjectTable);
  row[ot.FindField("DateCreate")].SetDate(45000);
  row[ot.FindField("DateUpdate")].SetDate(45000);
  row[ot.FindField("Flags")].SetLong(0);
  objects.Insert(row);
  db.session().pager().shared().SchemaChanged();  // the kept catalog goes stale
}

TEST(KeyTypes, KeyedTablesWrittenAscendingAndDescending) {
  tolvane::testing::TempDir dir;
  const std::string path = NewFile(dir);
  std::vector<Field> fields = {MakeField("n", DataType::kLong), MakeField("g", DataType::kGuid),
                               Sized("b", DataType::kBinary, 20), Sized("d", DataType::kDecimal, 18, 2)};
  {
    CreateIndexedTable(path, "K", fields,
                       {{"ByGuid", {"g"}, false, true},
                        {"ByBytesDown", {"b"}, false, true, false, false, {true}},
                        {"ByDecimal", {"d", "g"}, false, false, false, false, {false, true}},
                        {"ByDecimalDown", {"d"}, false, false, false, false, {true}}});
    DatabaseWriter db(path);
    TableWriter& t = db.Table("K");
    fields = t.table().fields();
    std::mt19937 random(7);
    std::vector<RowHome> homes;
    // Byte strings around the eight-byte runs of a key, zeros and 0xFF among them.
    const std::string bytes[] = {
        "",        std::string(1, '\0'), "ab",        std::string("ab\0", 3),  "ab\x01",
        "abcdefg", "abcdefgh",           "abcdefghi", std::string(16, '\xFF'), std::string(20, 'z')};
    const char* decimals[] = {"-999999999999.99", "-1", "-0.01", "0", "0.01", "1", "2.5", "10", "999999999999.99"};
    for (int n = 0; n < 60; ++n) {
      uint8_t g[16];
      for (uint8_t& x : g) x = static_cast<uint8_t>(random());
      std::vector<Value> row(4);
      row[0] = Value::Long(n);
      if (n % 13 != 5) row[1].SetGuid(g);
      if (n < 10) row[2] = Bytes(bytes[n]);
      if (n % 11 != 3) row[3] = Value::Text(decimals[random() % 9]);
      homes.push_back(t.Insert(row));
    }
    // Unique keys refused when equal; a shorter byte string is not a prefix's duplicate.
    std::vector<Value> clash = t.Read(homes[1]);
    clash[0] = Value::Long(100);
    clash[2] = Value();
    EXPECT_EQ(ErrorOf([&] { t.Insert(clash); }), 3022) << "GUID";
    clash = t.Read(homes[3]);
    clash[0] = Value::Long(101);
    clash[1] = Value();
    EXPECT_EQ(ErrorOf([&] { t.Insert(clash); }), 3022) << "bytes";
    EXPECT_EQ(ErrorOf([&] { t.Update(homes[40], clash); }), 3022) << "bytes on update";
    clash[2] = Bytes(std::string("ab\0\0", 4));
    EXPECT_EQ(ErrorOf([&] { t.Insert(clash); }), 0);
    // Changes move the keys.
    for (int n = 0; n < 60; n += 7) {
      std::vector<Value> row = t.Read(homes[n]);
      row[3] = Value::Text("-" + std::to_string(n) + ".5");
      t.Update(homes[n], row);
    }
    for (int n = 2; n < 60; n += 9) t.Delete(homes[n]);
  }
  IndexCheckResult check = CheckAllIndexes(path, true);
  for (const auto& p : check.problems) ADD_FAILURE() << p;

  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  testing::Rows want = testing::RowsFromOurReader(path, "K");
  EXPECT_EQ(want.size(), 61u - 7u);
  EXPECT_EQ(testing::ReadersDisagree(path, "K", fields, want), "");
}

// Keys sort as Access orders the values: GUIDs as their text, bytes as unsigned bytes with
// a string before its extensions, Decimals by value; descending reverses all but the
// Decimals of Access 2000 to 2003, whose descending keys keep the negatives first.
TEST(KeyTypes, KeysSortAsAccessOrdersTheValues) {
  auto sorted_by_key = [](DataType type, std::vector<Value> values, bool ascending) {
    std::vector<std::pair<std::string, size_t>> keyed;
    for (size_t i = 0; i < values.size(); ++i) {
      IndexKeyBuilder b(TextKeyOrder::kGeneralLegacy);
      b.Add(type, values[i], ascending);
      keyed.emplace_back(b.Take(), i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<size_t> order;
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
  };
  const std::vector<Value> guids = {
      Guid("{00000000-0000-0000-0000-000000000001}"), Guid("{00000001-0000-0000-0000-000000000000}"),
      Guid("{00000000-0000-0001-0000-000000000000}"), Guid("{0000FFFF-0000-0000-0000-000000000000}"),
      Guid("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"), Value::Null(DataType::kGuid)};
  EXPECT_EQ(sorted_by_key(DataType::kGuid, guids, true), (std::vector<size_t>{5, 0, 2, 1, 3, 4}));
  EXPECT_EQ(sorted_by_key(DataType::kGuid, guids, false), (std::vector<size_t>{4, 3, 1, 2, 0, 5}));

  const std::vector<Value> bytes = {Bytes("abcdefgh"),          Bytes("ab"), Bytes(std::string("ab\0", 3)),
                                    Bytes("abcdefgh\x01"),      Bytes(""),   Bytes("abcdefgg\xFF\xFF"),
                                    Bytes(std::string(1, '\0'))};
  EXPECT_EQ(sorted_by_key(DataType::kBinary, bytes, true), (std::vector<size_t>{4, 6, 1, 2, 5, 0, 3}));
  // An empty string keys as the flag byte alone: first either way.
  EXPECT_EQ(sorted_by_key(DataType::kBinary, bytes, false), (std::vector<size_t>{4, 3, 0, 5, 2, 1, 6}));

  std::vector<Value> decimals;
  for (const char* text : {"10", "-1", "0", "-5", "2", "0.01", "-0.01"}) {
    Decimal d;
    EXPECT_EQ(ParseDecimal(text, 18, 2, d), DecimalParse::kOk);
    decimals.emplace_back().SetDecimal(d);
  }
  EXPECT_EQ(sorted_by_key(DataType::kDecimal, decimals, true), (std::vector<size_t>{3, 1, 6, 2, 5, 4, 0}));
  // -0.01, -1, -5, then 10, 2, 0.01, 0.
  EXPECT_EQ(sorted_by_key(DataType::kDecimal, decimals, false), (std::vector<size_t>{6, 1, 3, 0, 4, 5, 2}));
}

TEST(KeyTypes, ReplicationIdsAreMadeOnInsertAndGivenOnesKept) {
  tolvane::testing::TempDir dir;
  const std::string path = NewFile(dir);
  Field id = MakeField("id", DataType::kGuid);
  id.flags = kColumnGuidAutoNumber;
  const Value given = Guid("{8E39276A-BCA8-4AC4-891E-49911D8438DD}");
  std::set<std::string> seen;
  {
    CreateIndexedTable(path, "R", {id, MakeField("name", DataType::kText, 20)}, {{"PrimaryKey", {"id"}, true}});
    DatabaseWriter db(path);
    TableWriter& t = db.Table("R");
    ASSERT_TRUE(t.table().fields()[0].flags & kColumnGuidAutoNumber) << "the flag was not written";
    for (int i = 0; i < 50; ++i) {
      const std::vector<Value> row = t.Read(t.Insert({Value(), Value::Text("made")}));
      ASSERT_FALSE(row[0].is_null());
      const std::string_view g = row[0].bytes();
      EXPECT_EQ(static_cast<uint8_t>(g[7]) >> 4, 4) << GuidToText(g) << ": not version 4";
      EXPECT_EQ(static_cast<uint8_t>(g[8]) >> 6, 2) << GuidToText(g) << ": not the RFC 4122 variant";
      seen.insert(std::string(g));
    }
    EXPECT_EQ(t.Read(t.Insert({given, Value::Text("given")}))[0], given);
    EXPECT_EQ(ErrorOf([&] { t.Insert({given, Value::Text("again")}); }), 3022);
  }
  EXPECT_EQ(seen.size(), 50u);
  IndexCheckResult check = CheckAllIndexes(path, true);
  for (const auto& p : check.problems) ADD_FAILURE() << p;
}

// Text sizes count UTF-16 units (a character beyond the BMP takes two), Binary sizes bytes,
// on insert and update alike; a refusal changes no byte.
TEST(KeyTypes, SizesCountedAsAccessCountsThem) {
  tolvane::testing::TempDir dir;
  const std::string path = NewFile(dir);
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
  struct Case {
    int column;  // 1 text, 2 binary
    std::string value;
    int error;
  } cases[] = {
      {1, "abc", 0},
      {1, "abcd", 3163},
      {1, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD", 0},  // three BMP characters of several UTF-8 bytes
      {1, "a" + smile, 0},
      {1, "ab" + smile, 3163},
      {1, smile + smile, 3163},
      {2, "1234", 0},
      {2, "12345", 3163},
      {2, std::string(4, '\0'), 0},
  };
  DatabaseWriter db(path);
  db.CreateTable(
      "S", {MakeField("n", DataType::kLong), MakeField("t", DataType::kText, 3), Sized("b", DataType::kBinary, 4)});
  TableWriter& t = db.Table("S");
  const RowHome home = t.Insert({Value::Long(0), Value::Text("x"), Bytes("y")});
  int n = 1;
  for (const Case& c : cases) {
    std::vector<Value> row = {Value::Long(n++), Value::Text("x"), Bytes("y")};
    row[c.column] = c.column == 1 ? Value::Text(c.value) : Bytes(c.value);
    const std::string before = tolvane::testing::ReadFile(path);
    EXPECT_EQ(ErrorOf([&] { t.Insert(row); }), c.error) << c.value;
    EXPECT_EQ(ErrorOf([&] { t.Update(home, row); }), c.error) << c.value << " on update";
    if (c.error) {
      EXPECT_EQ(tolvane::testing::ReadFile(path), before) << c.value << ": refused, yet the file changed";
    }
  }
}

}  // namespace
}  // namespace tolvane::jet
