// Schema changes of tables that hold rows, on new files of both formats and on corpus
// tables: indexes created with the table or later from its rows, indexes dropped, columns
// added and dropped. After each change every index must equal its recomputed keys, this
// engine's reader, mdb-reader and mdb-export must read exactly the rows, mdb-schema the
// columns, and the table must still take inserts, updates and deletes with its indexes in
// step. A refused change leaves the file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;
using testing::Rows;

// IDs are built as i * 13 % 700, and 13 shares no factor with 700, so they are exactly 0 to 699 in
// another order. A primary key on ID therefore fits, while Name takes 50 values, each 14 times.
constexpr int kRows = 700;  // enough keys for node pages in both formats

// These helpers wrap a plain number or string in a Value of the matching type, so that rows can be
// written as brace lists.
Value Text(const std::string& s) {
  Value v;
  v.SetText(s);
  return v;
}
Value Long(int32_t n) {
  Value v;
  v.SetLong(n);
  return v;
}
Value Real(double d) {
  Value v;
  v.SetDouble(d);
  return v;
}

// The error number `f` fails with, 0 when it does not.
int FailureOf(const std::function<void()>& f) {
  // Only Error is caught. Any other exception leaves the test body and fails the test on its own.
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// Each test gets the Jet format as its parameter (3 or 4, from the instantiation below) and a new
// empty database file in its own temporary folder.
class SchemaChanges : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    path_ = dir_.File("schema.mdb");
    CreateDatabase(path_, GetParam());
  }

  // People(ID, Name, Score, Notes): IDs unique, names repeating every 50 rows, some scores
  // and notes null, long notes on a few.
  void FillPeople(DatabaseWriter& db) {
    db.CreateTable("People", {MakeField("ID", DataType::kLong), MakeField("Name", DataType::kText, 40),
                              MakeField("Score", DataType::kDouble), MakeField("Notes", DataType::kMemo)});
    TableWriter& t = db.Table("People");
    for (int i = 0; i < kRows; ++i) {
      // Worked row for i = 1: ID 13, Name "name1", Score -99.5. Score is null whenever i is a
      // multiple of 9 (0, 9, 18, ...), and Notes is null unless the next line fills it.
      std::vector<Value> row{Long(i * 13 % kRows), Text("name" + std::to_string(i % 50)),
                             i % 9 ? Real(i * 0.5 - 100) : Value(), Value()};
      // This holds for i = 3, 103, ..., 603: seven rows with memos of 3003 to 3603 characters, so
      // long values are part of every change.
      if (i % 100 == 3) row[3] = Text(std::string(3000 + i, 'n'));
      t.Insert(row);
    }
  }

  // Every index equal to its rows, and the rows as all readers see them.
  void Judge(const std::string& table) {
    // Each problem the index checker reports becomes its own failure, so a broken file lists all
    // of them rather than only the first.
    for (const auto& p : CheckAllIndexes(path_, true).problems) ADD_FAILURE() << p;
    // Our reader is run before the check for mdbtools, so it is tested even on machines without
    // the external readers.
    const Rows ours = testing::RowsFromOurReader(path_, table);
    std::string why;
    if (!testing::ExternalReadersAvailable(&why)) return;
    // The fields come from a new writer on the file as it now stands, so a column added or dropped
    // shows in what is compared.
    DatabaseWriter db(path_);
    const std::vector<Field> fields = db.Table(table).table().fields();
    EXPECT_EQ(testing::RowsFromMdbReader(path_, table, fields), ours);
    // mdb-export is held to the form that ExactForMdbExport gives our rows for these fields, not
    // to our rows directly.
    EXPECT_EQ(testing::RowsFromMdbExport(path_, table, fields), testing::ExactForMdbExport(ours, fields));
    std::vector<std::string> names;
    for (const Field& f : fields) names.push_back(f.name);
    // mdb-schema must list the same column names in the same order as the table definition.
    EXPECT_EQ(testing::ColumnsFromMdbSchema(path_, table), names);
  }

  // `change` fails with `number` and leaves the file as it was.
  void ExpectRefused(int number, const std::function<void(DatabaseWriter&)>& change) {
    // The whole file is read as bytes before the change so that any write at all, even one that
    // leaves the rows the same, is caught.
    const std::string before = tolvane::testing::ReadFile(path_);
    {
      // The writer lives in its own scope, so it is closed, with whatever it writes on closing,
      // before the file is read again.
      DatabaseWriter db(path_);
      EXPECT_EQ(FailureOf([&] { change(db); }), number);
    }
    EXPECT_TRUE(tolvane::testing::ReadFile(path_) == before) << "a refused change wrote";
  }

  tolvane::testing::TempDir dir_;
  std::string path_;
};

TEST_P(SchemaChanges, CreateTableWithIndexesKeepsThemAndTheRequiredProperty) {
  {
    DatabaseWriter db(path_);
    Field id = MakeField("ID", DataType::kLong);
    id.required = true;
    IndexSpec pk{"PrimaryKey", {"ID"}, true};
    IndexSpec name{"ByName", {"Name"}, false, true};
    name.ignore_nulls = true;
    // Only the first column is given a direction; the checks below show that the columns past the
    // end of the list stay ascending.
    IndexSpec score{"ByScore", {"Score", "Name"}};
    score.descending = {true};
    db.CreateTable("Keyed", {id, MakeField("Name", DataType::kText, 40), MakeField("Score", DataType::kDouble)},
                   {pk, name, score});
    TableWriter& t = db.Table("Keyed");
    for (int i = 0; i < kRows; ++i) {
      // Every third row (i = 0, 3, 6, ...) has a null Name, and the unique, null-ignoring ByName
      // takes all of those nulls. Score cycles through 0 to 12.
      t.Insert({Long(i), i % 3 ? Text("n" + std::to_string(i)) : Value(), Real(i % 13)});
    }
    // ID 5 is already present, so the primary key refuses the row.
    EXPECT_EQ(FailureOf([&] { t.Insert({Long(5), Text("x"), Value()}); }), 3022);
    // The ID is new, but "n1" belongs to row 1 (1 % 3 is not 0), so it is the unique ByName that
    // refuses the row.
    EXPECT_EQ(FailureOf([&] { t.Insert({Long(-1), Text("n1"), Value()}); }), 3022);
    // A null in the required ID column is refused with its own number, 3314, which differs from
    // the duplicate case.
    EXPECT_EQ(FailureOf([&] { t.Insert({Value(), Text("y"), Value()}); }), 3314);
    const TableDef& def = t.table();
    ASSERT_EQ(def.indexes().size(), 3u);
    EXPECT_TRUE(def.indexes()[0].is_primary());
    EXPECT_TRUE(def.fields()[0].required);
    const auto& physical = def.physical_indexes();
    EXPECT_EQ(physical[0].flags & 0x09, 0x09);
    EXPECT_EQ(physical[1].flags & 0x0B, 0x03);
    EXPECT_FALSE(physical[2].columns[0].ascending);
    EXPECT_TRUE(physical[2].columns[1].ascending);
  }
  Judge("Keyed");
  // The two index names differ only in case, which counts as the same name. The table is not
  // created, so "Twice" is still free for the next refusal.
  ExpectRefused(3375, [](DatabaseWriter& db) {
    db.CreateTable("Twice", {MakeField("A", DataType::kLong)}, {{"X", {"A"}}, {"x", {"A"}}});
  });
  // A table may have only one primary key, and a second one in the same create is refused with
  // 3283.
  ExpectRefused(3283, [](DatabaseWriter& db) {
    db.CreateTable("Twice", {MakeField("A", DataType::kLong)}, {{"X", {"A"}, true}, {"Y", {"A"}, true}});
  });
}

TEST_P(SchemaChanges, CreateIndexBuildsItFromTheRows) {
  {
    DatabaseWriter db(path_);
    FillPeople(db);
  }
  struct Case {
    const char* what;
    IndexSpec index;
    // Zero means the change must succeed, and any other value is the number it must fail with.
    int refused;
  };
  IndexSpec descending{"NameDown", {"Name", "Score"}};
  descending.descending = {true, false};
  IndexSpec ignoring{"ScoreSome", {"Score"}};
  ignoring.ignore_nulls = true;
  // The order of the cases matters. "byname" clashes only because ByName was made first. The
  // second primary key fails only because PrimaryKey exists by then. UniqueName fails because
  // every name repeats 14 times.
  const Case cases[] = {
      {"plain, repeated keys", {"ByName", {"Name"}}, 0},
      {"descending, two columns", descending, 0},
      {"ignore nulls", ignoring, 0},
      {"primary key", {"PrimaryKey", {"ID"}, true}, 0},
      {"unique over duplicates", {"UniqueName", {"Name"}, false, true}, 3022},
      {"second primary key", {"Other", {"Name", "ID"}, true}, 3283},
      {"name taken", {"byname", {"Score"}}, 3375},
      {"missing column", {"Nope", {"Missing"}}, 3265},
      {"memo", {"ByNotes", {"Notes"}}, 3251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own writer, so every accepted index is closed to disk before the next case
    // runs.
    if (c.refused) {
      ExpectRefused(c.refused, [&](DatabaseWriter& db) { db.CreateIndex("People", c.index); });
    } else {
      DatabaseWriter db(path_);
      db.CreateIndex("People", c.index);
    }
  }
  ExpectRefused(3265, [](DatabaseWriter& db) { db.CreateIndex("Nobody", {"X", {"ID"}}); });
  Judge("People");

  // The new indexes are kept in step, the primary key enforced.
  {
    DatabaseWriter db(path_);
    TableWriter& t = db.Table("People");
    // The four indexes are ByName, NameDown, ScoreSome and PrimaryKey; none of the refused cases
    // left an index behind.
    EXPECT_EQ(t.table().indexes().size(), 4u);
    // IDs 0 to 699 all exist, so ID 3 is a duplicate for the new primary key.
    EXPECT_EQ(FailureOf([&] { t.Insert({Long(3), Text("dup"), Value(), Value()}); }), 3022);
    // Each index is exercised in turn: an insert adds entries, the update moves them from key 700
    // to 701, and the delete removes them. The table ends with 701 rows.
    const RowHome home = t.Insert({Long(kRows), Text("new"), Real(1), Text("memo")});
    t.Update(home, {Long(kRows + 1), Text("renamed"), Value(), Value()});
    t.Insert({Long(kRows + 2), Text("gone"), Real(2), Value()});
    t.Delete(home);
  }
  Judge("People");
}

TEST_P(SchemaChanges, DropIndexFreesItsPages) {
  {
    DatabaseWriter db(path_);
    FillPeople(db);
    db.CreateIndex("People", {"ByName", {"Name"}});
    db.CreateIndex("People", {"ByID", {"ID"}, false, true});
  }
  // This is the file size with both indexes built, taken before any drop.
  const auto size = fs::file_size(path_);
  ExpectRefused(3265, [](DatabaseWriter& db) { db.DropIndex("People", "Missing"); });
  ExpectRefused(3265, [](DatabaseWriter& db) { db.DropIndex("Nobody", "ByName"); });
  {
    DatabaseWriter db(path_);
    // ByName is dropped and ByID, the unique index, is kept, so the insert below can show that the
    // remaining index still works.
    db.DropIndex("People", "ByName");
    const TableDef& def = db.Table("People").table();
    ASSERT_EQ(def.indexes().size(), 1u);
    EXPECT_EQ(def.indexes()[0].name, "ByID");
    // The dropped pages are taken again before the file grows.
    db.CreateIndex("People", {"Again", {"Name"}});
    // ID 1 is already present, so the kept unique ByID still refuses it after the drop.
    EXPECT_EQ(FailureOf([&] { db.Table("People").Insert({Long(1), Text("x"), Value(), Value()}); }), 3022);
  }
  // The drop, the new index and the refused insert together leave the file size unchanged.
  EXPECT_EQ(fs::file_size(path_), size);
  Judge("People");
}

TEST_P(SchemaChanges, AddColumnGivesRowsANull) {
  {
    DatabaseWriter db(path_);
    FillPeople(db);
    db.CreateIndex("People", {"ByName", {"Name"}});
  }
  // "score" differs from the existing Score only in case and is refused with 3191.
  ExpectRefused(3191, [](DatabaseWriter& db) { db.AddColumn("People", MakeField("score", DataType::kLong)); });
  ExpectRefused(3265, [](DatabaseWriter& db) { db.AddColumn("Nobody", MakeField("X", DataType::kLong)); });
  // Each column is added by its own writer, so every addition is closed and read back before the
  // next one.
  for (const Field& f : {MakeField("Age", DataType::kInteger), MakeField("City", DataType::kText, 30),
                         MakeField("More", DataType::kMemo)}) {
    DatabaseWriter db(path_);
    db.AddColumn("People", f);
  }
  Judge("People");
  const Rows rows = testing::RowsFromOurReader(path_, "People");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 7u);
    // "\\N" is how a null reads here, so all three added columns must be null in every old row.
    EXPECT_EQ(row[4] + row[5] + row[6], "\\N\\N\\N");
  }
  DatabaseWriter db(path_);
  TableWriter& t = db.Table("People");
  const TableDef& def = t.table();
  // Column numbers follow on from the four original ones, so the seventh field is column 6.
  EXPECT_EQ(def.fields()[6].col_num, 6);
  EXPECT_EQ(def.row_count(), static_cast<uint32_t>(kRows));
  // The new row fills the added columns, including a 5000-character memo, to show they take values
  // after the change.
  t.Insert({Long(kRows), Text("new"), Value(), Value(), Value(), Text("Oslo"), Text(std::string(5000, 'm'))});
}

TEST_P(SchemaChanges, DropColumnRewritesTheRows) {
  {
    DatabaseWriter db(path_);
    FillPeople(db);
    db.CreateIndex("People", {"ByName", {"Name"}});
  }
  // Name is part of ByName, and dropping it is refused with 3280 while the index exists.
  ExpectRefused(3280, [](DatabaseWriter& db) { db.DropColumn("People", "Name"); });
  ExpectRefused(3265, [](DatabaseWriter& db) { db.DropColumn("People", "Missing"); });
  {
    DatabaseWriter db(path_);
    db.DropColumn("People", "Notes");
    // "id" finds ID regardless of case.
    db.DropColumn("People", "id");
  }
  Judge("People");
  DatabaseWriter db(path_);
  TableWriter& t = db.Table("People");
  // Only Name and Score remain, each with all 700 of its rows.
  ASSERT_EQ(t.table().fields().size(), 2u);
  EXPECT_EQ(t.table().row_count(), static_cast<uint32_t>(kRows));
  // Column numbers stay; a new column goes past the highest ever used.
  db.AddColumn("People", MakeField("Notes", DataType::kMemo));
  // Columns 0 to 3 were once used, so the new column is numbered 4 even though only two columns
  // are left.
  EXPECT_EQ(db.Table("People").table().fields().back().col_num, 4);
  // The values follow the remaining field order: Name, Score, then the new Notes.
  db.Table("People").Insert({Text("late"), Real(1), Text("memo")});
}

INSTANTIATE_TEST_SUITE_P(Formats, SchemaChanges, ::testing::Values(3, 4),
                         [](const auto& info) { return "Jet" + std::to_string(info.param); });

// On tables Access made: every change, then the other tables unchanged.
class CorpusSchemaChanges : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusSchemaChanges, EveryChangeOnAnAccessTable) {
  // The test is skipped when the corpus file is not present.
  TOLVANE_CORPUS_FILE_OR_SKIP(source, GetParam());
  tolvane::testing::TempDir dir;
  const std::string path = dir.File("copy.mdb");
  fs::copy_file(source, path);
  // Corpus files may be read-only, and the writer needs to write the copy.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  std::string table;
  std::string column;
  std::map<std::string, Rows> others;  // every other user table's rows
  {
    DatabaseWriter db(path);
    // Only the first user table with a Long or Text column is chosen. Once table is set, the check
    // at the top skips every later catalog entry.
    for (const auto& e : db.Catalog()) {
      if (!e.is_table() || e.is_system() || !table.empty()) continue;
      for (const Field& f : db.Table(e.name).table().fields()) {
        if (f.type == DataType::kLong || f.type == DataType::kText) {
          table = e.name;
          column = f.name;
          break;
        }
      }
    }
    ASSERT_FALSE(table.empty());
    for (const auto& e : db.Catalog()) {
      // Every other user table's rows are recorded before any change, to show afterwards that the
      // change touched only its own table.
      if (e.is_table() && !e.is_system() && e.name != table) others[e.name] = testing::RowsFromOurReader(path, e.name);
    }
    db.AddColumn(table, MakeField("Added", DataType::kText, 20));
    // The index pairs an existing column with the new one, which is null in every row.
    db.CreateIndex(table, {"AddedIndex", {column, "Added"}});
  }
  // Row counts are left out: Access left testV2000's MSysACEs count stale.
  auto judge = [&] {
    // This check is run without the second argument that Judge passes above.
    for (const auto& p : CheckAllIndexes(path).problems) ADD_FAILURE() << p;
    const Rows ours = testing::RowsFromOurReader(path, table);
    if (!testing::ExternalReadersAvailable()) return;
    DatabaseWriter db(path);
    const std::vector<Field> fields = db.Table(table).table().fields();
    EXPECT_EQ(testing::RowsFromMdbReader(path, table, fields), ours);
    std::vector<std::string> names;
    for (const Field& f : fields) names.push_back(f.name);
    EXPECT_EQ(testing::ColumnsFromMdbSchema(path, table), names);
    // The other tables are compared only through our reader.
    for (const auto& [name, rows] : others) EXPECT_EQ(testing::RowsFromOurReader(path, name), rows) << name;
  };
  judge();
  {
    DatabaseWriter db(path);
    // The index goes first, because dropping a column that an index uses is refused (3280 above).
    db.DropIndex(table, "AddedIndex");
    db.DropColumn(table, "Added");
  }
  judge();
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusSchemaChanges,
                         ::testing::Values("jet4/testV2000.mdb", "jet4/indexTestV2000.mdb", "jet4/delColTestV2000.mdb",
                                           "jet3/testV1997.mdb", "jet3/indexTestV1997.mdb"));

}  // namespace
}  // namespace tolvane::jet
