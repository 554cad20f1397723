// Writing, checked the way Access and other readers will see it. On a copy of every corpus
// file (Access 97 and Access 2000) and on new files of both formats: create a table of every column type, insert rows
// (extremes of every number, nulls, long texts, memos and OLE values over several pages), update rows so that some grow
// and move, rename a column, drop the table. After every step every index of every table must match its rows,
// mdb-reader, mdb-export and this engine's reader must read back exactly what was written, and the file's other tables
// must be unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/corpus.h"
#include "common/files.h"
#include "every_type.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/index/tree.h"
#include "jet/table/properties.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;
using testing::Rows;

using testing::AutoNumber;
using testing::EveryType;

std::vector<Value> Row(std::initializer_list<const char*> texts) {
  std::vector<Value> row;
  for (const char* t : texts) {
    Value v;
    if (t) v.SetText(t);
    row.push_back(v);
  }
  return row;
}

Value Bytes(const std::string& b) {
  Value v;
  v.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  return v;
}

// What every reader must agree on after a step.
struct Expected {
  std::vector<Field> fields;             // as the table has them
  std::vector<std::vector<Value>> rows;  // coerced values, storage order
};

Rows Canonical(const Expected& e) {
  Rows rows;
  for (const auto& r : e.rows) {
    std::vector<std::string> row;
    for (size_t i = 0; i < r.size(); ++i) row.push_back(testing::Canonical(e.fields[i], r[i]));
    rows.push_back(row);
  }
  return rows;
}

// The other tables of the file as each reader sees them, to compare before and after.
struct Snapshot {
  std::map<std::string, Rows> ours, mdb_reader;
};

Snapshot TakeSnapshot(const std::string& path, const std::string& except) {
  Snapshot s;
  auto db = Database::Open(path);
  for (const auto& name : db->TableNames(true)) {
    if (SameName(name, except)) continue;
    s.ours[name] = testing::RowsFromOurReader(path, name);
    if (name.rfind("MSys", 0) != 0) {
      s.mdb_reader[name] = testing::RowsFromMdbReader(path, name, db->GetTableDef(name).fields());
    }
  }
  return s;
}

void CheckFile(const std::string& path, const std::string& table, const Expected* expected, const Snapshot& before,
               const std::string& step) {
  SCOPED_TRACE(fs::path(path).filename().string() + ", after " + step);
  IndexCheckResult check = CheckAllIndexes(path);
  for (const auto& p : check.problems) ADD_FAILURE() << p;

  auto db = Database::Open(path);
  const auto names = db->TableNames(false);
  const bool present = std::find(names.begin(), names.end(), table) != names.end();
  const auto theirs = testing::TablesFromMdbReader(path);
  EXPECT_EQ(present, std::find(theirs.begin(), theirs.end(), table) != theirs.end());
  EXPECT_EQ(present, expected != nullptr);
  if (expected && present) {
    TableDef def = db->GetTableDef(table);
    EXPECT_EQ(def.row_count(), expected->rows.size());
    ASSERT_EQ(def.fields().size(), expected->fields.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < def.fields().size(); ++i) {
      EXPECT_EQ(def.fields()[i].name, expected->fields[i].name);
      EXPECT_EQ(def.fields()[i].type, expected->fields[i].type);
      names.push_back(expected->fields[i].name);
    }
    EXPECT_EQ(testing::ColumnsFromMdbSchema(path, table), names) << "mdb-schema";
    const Rows want = Canonical(*expected);
    EXPECT_EQ(testing::FirstDifference(testing::RowsFromOurReader(path, table), want), "") << "our reader";
    EXPECT_EQ(testing::FirstDifference(testing::Sorted(testing::RowsFromMdbReader(path, table, def.fields())),
                                       testing::Sorted(want)),
              "")
        << "mdb-reader";
    EXPECT_EQ(testing::FirstDifference(testing::Sorted(testing::RowsFromMdbExport(path, table, def.fields())),
                                       testing::Sorted(testing::ExactForMdbExport(want, def.fields()))),
              "")
        << "mdb-export";
  }
  Snapshot now = TakeSnapshot(path, table);
  for (const auto& [name, rows] : before.ours) {
    if (name == "MSysObjects" || name == "MSysACEs") continue;  // changed on purpose
    EXPECT_EQ(testing::FirstDifference(now.ours[name], rows), "") << "table " << name << " changed (our reader)";
  }
  for (const auto& [name, rows] : before.mdb_reader) {
    EXPECT_EQ(testing::FirstDifference(now.mdb_reader[name], rows), "") << "table " << name << " changed (mdb-reader)";
  }
}

std::vector<RowHome> Homes(DatabaseWriter& db, const std::string& table) {
  std::vector<RowHome> homes;
  TableScan scan(db.session().pager(), db.Table(table).table());
  RowLocation at;
  while (scan.Next(at)) homes.push_back({at.page, at.row});
  return homes;
}

class WriteRoundTrip : public ::testing::TestWithParam<std::string> {};

void CreateInsertUpdateRenameDrop(const std::string& path) {
  const std::string table = "Round_Trip 1";
  const Snapshot before = TakeSnapshot(path, table);

  Expected e;
  {
    DatabaseWriter db(path);
    db.CreateTable(table, EveryType());
    e.fields = db.Table(table).table().fields();
  }
  CheckFile(path, table, &e, before, "create");

  const std::string memo(9000, 'm');  // 18000 bytes of UCS-2: a chain of LVAL rows
  const std::string blob = std::string(5000, '\x01') + std::string(5000, '\xFE');
  {
    DatabaseWriter db(path);
    TableWriter& t = db.Table(table);
    std::vector<std::vector<Value>> inputs = {
        Row({nullptr, "True", "255", "32767", "2147483647", "922337203685477.5807", "3.4e38", "1.79769313486231e308",
             "2024-05-06 07:08:09", nullptr, "Ann O'Neil - \xC3\xA9t\xC3\xA9", nullptr, "short",
             "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}),
        Row({nullptr, "False", "0", "-32768", "-2147483648", "-922337203685477.5808", "-3.4e38",
             "-1.79769313486231e308", "1900-01-01", nullptr, "", nullptr, nullptr, nullptr}),
        Row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr}),
        Row({"500", "1", "7", "-1", "0", "0.0001", "1.5", "0.1", "12/31/2099 23:59:59", nullptr, nullptr, nullptr,
             nullptr, nullptr}),
    };
    // (mdb-export cuts binary values at their first zero byte, so none here.)
    inputs[0][9] = Bytes(std::string("\x7F\x01\x02\xFF", 4));
    inputs[0][11] = Bytes(blob);
    inputs[1][12].SetText(memo);
    inputs[2][10].SetText(std::string(255, 'L'));
    inputs[3][11] = Bytes("tiny");
    for (const auto& in : inputs) t.Insert(in);
    e.rows = {};
    for (RowHome h : Homes(db, table)) e.rows.push_back(t.Read(h));
    ASSERT_EQ(e.rows.size(), 4u);
    EXPECT_EQ(e.rows[0][0].long_value(), 1);    // autonumber
    EXPECT_EQ(e.rows[3][0].long_value(), 500);  // explicit
    EXPECT_EQ(e.rows[1][12].text(), memo);
    EXPECT_EQ(e.rows[0][11].bytes(), blob);

    // Failures leave nothing behind.
    auto bad = inputs[3];
    bad[10].SetText(std::string(256, 'x'));
    try {
      t.Insert(bad);
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3163);
    }
    bad = inputs[3];
    bad[3].SetText("forty");
    try {
      t.Insert(bad);
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3421);
    }
    bad[3].SetText("70000");
    try {
      t.Insert(bad);
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3421);
    }
    if (db.session().pager().jet_version() == 3) {
      // Text is stored in code page 1252: a character it lacks is refused by name, in a
      // text and in a memo, never written as '?', and before the long value of an
      // earlier field is stored.
      const uint32_t pages = db.session().pager().page_count();
      for (int field : {10, 12}) {
        bad = inputs[3];
        bad[11] = Bytes(std::string(5000, '\x05'));
        bad[field].SetText("x \xCE\xA9 y");  // Greek capital omega
        try {
          t.Insert(bad);
          FAIL();
        } catch (const Error& err) {
          EXPECT_EQ(err.number(), 3421);
          EXPECT_NE(std::string(err.what()).find("\xCE\xA9"), std::string::npos) << err.what();
        }
      }
      EXPECT_EQ(db.session().pager().page_count(), pages);
    }
  }
  CheckFile(path, table, &e, before, "inserts");

  {
    DatabaseWriter db(path);
    TableWriter& t = db.Table(table);
    auto homes = Homes(db, table);
    // Grows past its place: moved, with an overflow pointer left at home.
    auto grown = e.rows[3];
    grown[10].SetText(std::string(200, 'G'));
    grown[12].SetText("now a memo too");
    t.Update(homes[3], grown);
    // Shrinks: rewritten in place.
    auto shrunk = e.rows[2];
    shrunk[10].SetText("short now");
    t.Update(homes[2], shrunk);
    // A moved row grows again.
    grown[10].SetText(std::string(250, 'H'));
    t.Update(homes[3], grown);
    e.rows[3] = t.Read(homes[3]);
    e.rows[2] = t.Read(homes[2]);
    EXPECT_EQ(e.rows[3][10].text(), std::string(250, 'H'));
    RowLocation at;
    ASSERT_TRUE(TableScan::Resolve(db.session().pager(), homes[3].page, homes[3].row, at));
    EXPECT_TRUE(at.data_page != homes[3].page || at.slot.start != 0) << "row should have moved";
  }
  CheckFile(path, table, &e, before, "updates");

  {
    DatabaseWriter db(path);
    try {
      db.RenameColumn(table, "Label", "when");
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3191);
    }
    try {
      db.RenameColumn(table, "Nope", "X");
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3265);
    }
    db.RenameColumn(table, "Label", "A much longer label column name");
    e.fields = db.Table(table).table().fields();
  }
  CheckFile(path, table, &e, before, "rename");

  {
    DatabaseWriter db(path);
    db.DeleteTable(table);
    try {
      db.DeleteTable(table);
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3265);
    }
  }
  CheckFile(path, table, nullptr, before, "drop");
}

TEST_P(WriteRoundTrip, CreateInsertUpdateRenameDrop) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, GetParam());
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  CreateInsertUpdateRenameDrop(path);
}

// A database this engine writes from nothing, in either format: the other readers open
// it, its catalog indexes hold its system tables, and the same round trip works on it.
class WriteNewDatabase : public ::testing::TestWithParam<int> {};

TEST_P(WriteNewDatabase, CreateInsertUpdateRenameDrop) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  const int version = GetParam();
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("new.mdb");
  CreateDatabase(path, version);
  try {
    CreateDatabase(path, version);
    FAIL();
  } catch (const Error& err) {
    EXPECT_EQ(err.number(), 3204);
  }
  {
    auto db = Database::Open(path);
    EXPECT_EQ(db->JetVersion(), version);
    EXPECT_TRUE(db->TableNames(false).empty());
    auto names = db->TableNames(true);
    EXPECT_EQ(names, (std::vector<std::string>{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}));
    EXPECT_EQ(testing::TablesFromMdbReader(path), std::vector<std::string>{});
  }
  IndexCheckResult check = CheckAllIndexes(path, true);
  EXPECT_EQ(check.indexes_checked, 7);
  for (const auto& p : check.problems) ADD_FAILURE() << p;
  CreateInsertUpdateRenameDrop(path);
}

INSTANTIATE_TEST_SUITE_P(Format, WriteNewDatabase, ::testing::Values(4, 3),
                         [](const auto& info) { return "Jet" + std::to_string(info.param); });

// "jet4/name.mdb" for every file of a corpus folder.
std::vector<std::string> CorpusFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(testing::CorpusDir() + "/" + folder, ec)) {
    if (entry.path().extension() == ".mdb") names.push_back(folder + "/" + entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back(folder + "/missing.mdb");  // skipped
  return names;
}

std::string StemName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = fs::path(info.param).stem().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, WriteRoundTrip, ::testing::ValuesIn(CorpusFiles("jet4")), StemName);
INSTANTIATE_TEST_SUITE_P(Jet3Corpus, WriteRoundTrip, ::testing::ValuesIn(CorpusFiles("jet3")), StemName);

// A user table's own indexes follow inserts and updates; a duplicate key is refused. The
// same table in an Access 2000 and an Access 97 file.
class WriteIndexes : public ::testing::TestWithParam<std::string> {};

TEST_P(WriteIndexes, UserTableIndexesFollowChanges) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, GetParam());
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  {
    DatabaseWriter db(path);
    TableWriter& t = db.Table("Table1");
    // Keys that Table2 and Table3 hold: the relationships are kept.
    for (int i = 0; i < 600; ++i) {
      t.Insert(Row({std::to_string(1000 + i).c_str(), "1", "12", ("it's row-" + std::to_string(i)).c_str(), "3"}));
    }
    try {
      t.Insert(Row({"1000", "1", "12", "dup", "3"}));
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3022);
    }
    auto homes = Homes(db, "Table1");
    auto values = t.Read(homes[0]);
    values[3].SetText(std::string(45, 'z'));  // grows: moves, keeps its index entries at home
    values[0].SetLong(99999);
    t.Update(homes[0], values);
    try {
      auto clash = t.Read(homes[1]);
      clash[0].SetLong(99999);
      t.Update(homes[1], clash);
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3022);
    }
    t.Delete(homes[2]);
  }
  IndexCheckResult check = CheckAllIndexes(path, true);
  EXPECT_GT(check.entries_checked, 1800);
  for (const auto& p : check.problems) ADD_FAILURE() << p;
}

// Index pages as the file has them, for reading an index in key order.
class PagerStore : public IndexPageStore {
 public:
  explicit PagerStore(const Pager& pager) : pager_(pager) {}
  const uint8_t* ReadPage(uint32_t number) override { return pager_.page(number).data(); }
  void WritePage(uint32_t, const uint8_t*) override { throw std::logic_error("read only"); }
  uint32_t AllocatePage() override { throw std::logic_error("read only"); }
  void FreePage(uint32_t) override { throw std::logic_error("read only"); }

 private:
  const Pager& pager_;
};

// The rows of a table in the order of its index `name`.
std::vector<std::vector<Value>> RowsInKeyOrder(const std::string& path, const std::string& table,
                                               const std::string& name) {
  DatabaseWriter db(path);
  TableWriter& t = db.Table(table);
  const TableDef& def = t.table();
  for (const Index& ix : def.indexes()) {
    if (ix.name != name) continue;
    PagerStore store(db.session().pager());
    IndexTree tree(store, IndexPageLayout::For(db.session().pager().jet_version()),
                   def.physical_indexes()[ix.physical].root_page, def.tdef_page());
    std::vector<std::vector<Value>> rows;
    for (const IndexEntry& e : tree.ReadAll()) rows.push_back(t.Read({e.page, e.row}));
    return rows;
  }
  ADD_FAILURE() << "no index " << name;
  return {};
}

// Text beyond ASCII in a user table's unique text index: the rows come back in Access's
// order, values equal under that order (case, "ss" for "\xC3\x9F") are duplicates, several
// nulls are not, and the other readers read the same texts.
TEST(WriteTextIndexes, TextBeyondAsciiInAUniqueTextIndex) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/test2V2000.mdb");
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  const std::vector<std::string> names = {"Z\xC3\xBCrich",
                                          "Apfel",
                                          "\xC3\x84pfel",
                                          "Stra\xC3\x9F"
                                          "e",
                                          "Ecole",
                                          "\xC3\x89"
                                          "cole",
                                          "20 \xC2\xB0"
                                          "C",
                                          "\xC5\x92uvre",
                                          "apfelbaum",
                                          "\xC3\x85NGSTR\xC3\x96M",
                                          "Caf\xC3\xA9 \xE2\x82\xAC 5"};
  std::vector<Field> fields;
  int id = -1, name = -1;
  {
    DatabaseWriter db(path);
    TableWriter& t = db.Table("MSP_PROJECTS");
    fields = t.table().fields();
    id = t.table().FindField("PROJ_ID");
    name = t.table().FindField("PROJ_NAME");
    ASSERT_GE(id, 0);
    ASSERT_GE(name, 0);
    auto row = [&](int n, const char* text) {
      std::vector<Value> r(fields.size());
      r[id].SetLong(100 + n);
      if (text) r[name].SetText(text);
      return r;
    };
    for (size_t i = 0; i < names.size(); ++i) t.Insert(row(static_cast<int>(i), names[i].c_str()));
    t.Insert(row(50, nullptr));
    t.Insert(row(51, nullptr));
    for (const char* clash : {"STRASSE", "z\xC3\xBCRICH", "\xC3\xA4PFEL  "}) {
      try {
        t.Insert(row(60, clash));
        ADD_FAILURE() << clash << " was not a duplicate";
      } catch (const Error& err) {
        EXPECT_EQ(err.number(), 3022) << clash;
      }
    }
  }
  IndexCheckResult check = CheckAllIndexes(path, true);
  for (const auto& p : check.problems) ADD_FAILURE() << p;

  std::vector<std::string> order;
  for (const auto& r : RowsInKeyOrder(path, "MSP_PROJECTS", "I_PROJ_NAME")) {
    if (r[id].long_value() >= 100) order.push_back(r[name].is_null() ? "(null)" : r[name].text());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"(null)", "(null)",
                                             "20 \xC2\xB0"
                                             "C",
                                             "\xC3\x85NGSTR\xC3\x96M", "Apfel", "\xC3\x84pfel", "apfelbaum",
                                             "Caf\xC3\xA9 \xE2\x82\xAC 5", "Ecole",
                                             "\xC3\x89"
                                             "cole",
                                             "\xC5\x92uvre",
                                             "Stra\xC3\x9F"
                                             "e",
                                             "Z\xC3\xBCrich"}));

  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  const Rows ours = testing::RowsFromOurReader(path, "MSP_PROJECTS");
  EXPECT_EQ(testing::FirstDifference(testing::Sorted(testing::RowsFromMdbReader(path, "MSP_PROJECTS", fields)),
                                     testing::Sorted(ours)),
            "")
      << "mdb-reader";
  EXPECT_EQ(testing::FirstDifference(testing::Sorted(testing::RowsFromMdbExport(path, "MSP_PROJECTS", fields)),
                                     testing::Sorted(testing::ExactForMdbExport(ours, fields))),
            "")
      << "mdb-export";
}

// Text and memos of columns with Unicode compression are stored in the compressed form
// where that is smaller (runs of each kind between 00 bytes), as Access stores them: the
// other readers read back the same text, and the keys of an indexed compressed column are
// those of the text.
TEST(WriteCompressedText, StoredCompressedReadBackEverywhere) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/bigIndexTestV2000.mdb");  // col1: compressed, indexed
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  const std::string mixed =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC 20\xC2\xB0 \xCE\xA9hm \xE2\x80\x94 ok";
  const std::string long_mixed = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "Z\xC3\xA4hler " + std::to_string(i) + " \xE2\x86\x92 ";
    return s;
  }();
  std::vector<Field> fields = {AutoNumber("ID"), MakeField("Label", DataType::kText, 255),
                               MakeField("Notes", DataType::kMemo), MakeField("Plain", DataType::kText, 50)};
  fields[1].ext_flags = fields[2].ext_flags = 0x01;  // as copied from a template
  const std::vector<std::vector<const char*>> texts = {
      {"plain ascii label", "short memo, compressed", "uncompressed column"},
      {mixed.c_str(), long_mixed.c_str(), mixed.c_str()},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", nullptr, "ab"},
  };
  const std::string wide_memo(3000, 'w');  // compressed: 3002 bytes, one long-value row
  const std::string huge_memo(9000, 'h');  // compressed it would pass 4096 bytes: UCS-2
  for (const std::string& table : {std::string("Packed"), std::string("Table1")}) {
    SCOPED_TRACE(table);
    const Snapshot before = TakeSnapshot(path, table);
    Expected e;
    {
      DatabaseWriter db(path);
      if (table == "Packed") db.CreateTable(table, fields);
      TableWriter& t = db.Table(table);
      e.fields = t.table().fields();
      for (const auto& row : texts) {
        std::vector<Value> values(e.fields.size());
        // Packed: Label, Notes, Plain; Table1: the label in col1.
        const std::vector<int> column = table == "Packed" ? std::vector<int>{1, 2, 3} : std::vector<int>{0, -1, -1};
        for (size_t i = 0; i < row.size(); ++i) {
          if (row[i] && column[i] >= 0) values[column[i]].SetText(row[i]);
        }
        t.Insert(values);
      }
      if (table == "Packed") {
        EXPECT_TRUE(e.fields[1].compressed_unicode());
        EXPECT_TRUE(e.fields[2].compressed_unicode());
        EXPECT_FALSE(e.fields[3].compressed_unicode());
        std::vector<Value> values(e.fields.size());
        values[2].SetText(wide_memo);
        t.Insert(values);
        values[2].SetText(huge_memo);
        t.Insert(values);
      }
      for (RowHome h : Homes(db, table)) e.rows.push_back(t.Read(h));
    }
    CheckFile(path, table, &e, before, "inserts");
  }
  // The stored bytes: compressed where the column allows it, plain UCS-2 where not.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto contains = [&](const std::string& bytes) { return file.find(bytes) != std::string::npos; };
  const std::string packed_mixed = std::string(
                                       "\xFF\xFEGr\xFC\xDF"
                                       "e ") +
                                   '\0' + "\xAC\x20" + '\0' + " 20\xB0 " + '\0' + "\xA9\x03" + '\0' + "hm " + '\0' +
                                   "\x14\x20" + '\0' + " ok";
  EXPECT_TRUE(contains(packed_mixed));
  EXPECT_TRUE(
      contains("\xFF\xFE"
               "short memo, compressed"));
  EXPECT_TRUE(contains("\xFF\xFE" + wide_memo));
  EXPECT_TRUE(contains(ToUcs2(std::string(2000, 'h'))));
  EXPECT_FALSE(
      contains("\xFF\xFE"
               "uncompressed column"))
      << "Plain has no compression";
  EXPECT_TRUE(contains(ToUcs2("uncompressed column")));
}

// A primary key holds no null; a second null in it is not merely a duplicate.
TEST(WriteTextIndexes, PrimaryKeyRefusesNull) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/indexTestV2000.mdb");
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  const auto size = fs::file_size(path);
  {
    DatabaseWriter db(path);
    try {
      db.Table("Table1").Insert(Row({nullptr, "1", "2", "no id", "3"}));
      FAIL();
    } catch (const Error& err) {
      EXPECT_EQ(err.number(), 3058);
    }
  }
  EXPECT_EQ(fs::file_size(path), size);
  IndexCheckResult check = CheckAllIndexes(path, true);
  for (const auto& p : check.problems) ADD_FAILURE() << p;
}

// A renamed column keeps its properties (captions, formats, Required): its block in the
// catalog row's property blob ("MR2" in Access 2000, "KKD" in Access 97) is renamed, and
// nothing else in the blob changes.
class RenameKeepsProperties : public ::testing::TestWithParam<std::string> {};

TEST_P(RenameKeepsProperties, TheColumnsBlockFollowsItsName) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, GetParam());
  const tolvane::testing::TempDir scratch;
  const std::string path = scratch.CopyIn(source);
  auto blocks = [&] {
    DatabaseWriter db(path);
    for (const auto& e : db.Catalog()) {
      if (e.name != "Table1") continue;
      TableWriter& objects = db.Table("MSysObjects");
      const auto row = objects.Read({e.page, e.row});
      return ParseProperties(row[objects.table().FindField("LvProp")].bytes(), db.session().pager().jet_version());
    }
    return std::vector<PropertyBlock>{};
  };
  auto before = blocks();
  auto old_block = std::find_if(before.begin(), before.end(), [](const auto& b) { return b.name == "B"; });
  ASSERT_NE(old_block, before.end()) << "the corpus table has no properties for column B";
  DatabaseWriter(path).RenameColumn("Table1", "B", "Bee Two");
  old_block->name = "Bee Two";
  const auto after = blocks();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    ASSERT_EQ(after[i].properties.size(), before[i].properties.size()) << after[i].name;
    for (size_t k = 0; k < after[i].properties.size(); ++k) {
      EXPECT_EQ(after[i].properties[k].name, before[i].properties[k].name);
      EXPECT_EQ(after[i].properties[k].value, before[i].properties[k].value);
    }
  }
  auto db = Database::Open(path);
  EXPECT_GE(db->GetTableDef("Table1").FindField("Bee Two"), 0);
  for (const auto& p : CheckAllIndexes(path).problems) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RenameKeepsProperties, ::testing::Values("jet4/testV2000.mdb", "jet3/testV1997.mdb"),
                         StemName);

INSTANTIATE_TEST_SUITE_P(Corpus, WriteIndexes, ::testing::Values("jet4/indexTestV2000.mdb", "jet3/indexTestV1997.mdb"),
                         StemName);

}  // namespace
}  // namespace tolvane::jet
