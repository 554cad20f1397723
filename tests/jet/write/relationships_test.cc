// Referential integrity of the enforced relationships of MSysRelationships: on the Access
// files that have some (a cascade of deletes and one of updates, looked up through the
// tables' indexes) and on new files whose relationships are written through the engine
// (keys of two columns, a cascade of nulls, one not enforced, cascades that reach a third
// table; tables without indexes, so looked up by scans). A refusal leaves the file byte for
// byte as it was; after a cascade the indexes check and every reader reads the rows
// expected. Each case runs on the fast and on the plain path, which must write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

using testing::Rows;

// "1,a,\N" -> one row of canonical texts.
Rows MakeRows(std::initializer_list<const char*> lines) {
  Rows rows;
  for (const char* line : lines) {
    std::vector<std::string> row;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) row.push_back(cell);
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

Rows Sorted(Rows r) {
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<Value> Values(std::initializer_list<const char*> texts) {
  std::vector<Value> out;
  for (const char* t : texts) out.push_back(std::string(t) == "\\N" ? Value() : Value::Text(t));
  return out;
}

// The home of the row of `table` whose first column reads `first`.
RowHome HomeOf(DatabaseWriter& db, const std::string& table, const std::string& first) {
  TableWriter& t = db.Table(table);
  TableScan scan(db.session().pager(), t.table());
  RowLocation loc;
  while (scan.Next(loc)) {
    const std::vector<Value> row = t.Read({loc.page, loc.row});
    if (!row[0].is_null() && row[0].ToText() == first) return {loc.page, loc.row};
  }
  ADD_FAILURE() << "no row " << first << " in " << table;
  return {};
}

// One row change: on `table`, the row whose first column reads `row` ("" inserts `values`;
// no values deletes); an update sets the columns of `values` that are not "-".
struct Change {
  const char* table;
  const char* row;
  std::initializer_list<const char*> values;
};

void Apply(DatabaseWriter& db, const Change& c) {
  TableWriter& t = db.Table(c.table);
  if (std::string(c.row).empty()) {
    t.Insert(Values(c.values));
    return;
  }
  const RowHome home = HomeOf(db, c.table, c.row);
  if (c.values.size() == 0) {
    t.Delete(home);
    return;
  }
  std::vector<Value> row = t.Read(home);
  size_t i = 0;
  for (const char* v : c.values) {
    if (std::string(v) != "-") row[i] = std::string(v) == "\\N" ? Value() : Value::Text(v);
    ++i;
  }
  t.Update(home, row);
}

struct Expected {
  const char* table;
  Rows rows;
};

struct Case {
  const char* what;
  Change change;
  int error;                    // 0: done
  const char* message;          // the table the refusal names
  std::vector<Expected> after;  // when done
};

// Runs `c` on a copy of `source` on both paths; judges the refusal or the rows written.
void RunCase(const std::string& source, const Case& c) {
  SCOPED_TRACE(c.what);
  tolvane::testing::TempDir dir;
  std::string written[2];
  for (bool plain : {false, true}) {
    Options options;
    options.plain_path = plain;
    const std::string path = dir.CopyIn(source, plain ? "plain.mdb" : "fast.mdb");
    const std::string before = tolvane::testing::ReadFile(path);
    int error = 0;
    std::string message;
    {
      DatabaseWriter db(path, options);
      try {
        Apply(db, c.change);
      } catch (const Error& e) {
        error = e.number();
        message = e.what();
      }
    }
    written[plain] = tolvane::testing::ReadFile(path);
    EXPECT_EQ(error, c.error) << message;
    if (c.error != 0) {
      EXPECT_NE(message.find(std::string("table '") + c.message + "'"), std::string::npos) << message;
      EXPECT_TRUE(written[plain] == before) << "refused, yet the file changed";
      continue;
    }
    if (plain) continue;  // the same bytes as the fast path's, judged below
    for (const auto& p : CheckAllIndexes(path, true).problems) ADD_FAILURE() << p;
    for (const Expected& e : c.after) {
      SCOPED_TRACE(e.table);
      EXPECT_EQ(Sorted(testing::RowsFromOurReader(path, e.table)), e.rows) << "our reader";
      std::string why;
      if (!testing::ExternalReadersAvailable(&why)) continue;
      const std::vector<Field> fields = Database::Open(path)->GetTableDef(e.table).fields();
      EXPECT_EQ(Sorted(testing::RowsFromMdbReader(path, e.table, fields)), e.rows) << "mdb-reader";
      EXPECT_EQ(Sorted(testing::RowsFromMdbExport(path, e.table, fields)), e.rows) << "mdb-export";
    }
  }
  EXPECT_TRUE(written[0] == written[1]) << "the plain path wrote other bytes";
}

// Access's files: Table1.otherfk1 -> Table2.id cascades deletes, Table1.otherfk2 -> Table3.id
// cascades updates; each key has its index.
TEST(Relationships, AccessFilesKeepTheirRelationships) {
  const Rows table1 = MakeRows({"0,0,10,baz0,0", "1,1,11,baz11,0", "2,1,11,baz11-2,0", "3,2,13,baz13,0"});
  const Case cases[] = {
      {"orphan insert", {"Table1", "", {"9", "7", "10", "x", "0"}}, 3201, "Table2", {}},
      {"orphan update", {"Table1", "0", {"-", "-", "99"}}, 3201, "Table3", {}},
      {"key of one column null", {"Table1", "0", {"-", "-", "\\N"}}, 0, "", {}},
      {"parent delete", {"Table3", "10", {}}, 3200, "Table1", {}},
      {"parent key update", {"Table2", "0", {"5"}}, 3200, "Table1", {}},
      {"null keys refer to nothing",
       {"Table1", "", {"9", "\\N", "\\N", "x", "0"}},
       0,
       "",
       {{"Table1",
         MakeRows({"0,0,10,baz0,0", "1,1,11,baz11,0", "2,1,11,baz11-2,0", "3,2,13,baz13,0", "9,\\N,\\N,x,0"})}}},
      {"child moved to another parent", {"Table1", "0", {"-", "2", "12"}}, 0, "", {}},
      {"cascade delete",
       {"Table2", "1", {}},
       0,
       "",
       {{"Table1", MakeRows({"0,0,10,baz0,0", "3,2,13,baz13,0"})}, {"Table2", MakeRows({"0,foo0", "2,foo2"})}}},
      {"cascade update",
       {"Table3", "11", {"21"}},
       0,
       "",
       {{"Table1", MakeRows({"0,0,10,baz0,0", "1,1,21,baz11,0", "2,1,21,baz11-2,0", "3,2,13,baz13,0"})},
        {"Table3", MakeRows({"10,bar10", "21,bar11", "12,bar12", "13,bar13"})}}},
      {"parent without children", {"Table3", "12", {}}, 0, "", {{"Table1", table1}}},
  };
  for (const char* file : {"jet4/indexTestV2000.mdb", "jet3/indexTestV1997.mdb"}) {
    SCOPED_TRACE(file);
    TOLVANE_CORPUS_FILE_OR_SKIP(source, file);
    for (const Case& c : cases) RunCase(source, c);
  }
}

// P(a, b) is the parent of C(a, b) (cascade deletes) and of D(a, b) (cascade nulls); C(id)
// is the parent of G(cid), which cascades nothing, and of E(cid), which cascades deletes;
// U(a) -> P(a) is not enforced.
std::string BuildFamily(const tolvane::testing::TempDir& dir, int jet_version) {
  const std::string path = dir.File("family" + std::to_string(jet_version) + ".mdb");
  CreateDatabase(path, jet_version);
  DatabaseWriter db(path);
  auto text = [](const char* n) { return MakeField(n, DataType::kText, 20); };
  auto whole = [](const char* n) { return MakeField(n, DataType::kLong); };
  db.CreateTable("P", {whole("a"), text("b"), text("name")});
  db.CreateTable("C", {whole("id"), whole("a"), text("b")});
  db.CreateTable("D", {whole("id"), whole("a"), text("b")});
  db.CreateTable("G", {whole("id"), whole("cid")});
  db.CreateTable("E", {whole("id"), whole("cid")});
  db.CreateTable("U", {whole("a")});
  for (auto row : {Values({"1", "x", "one"}), Values({"2", "y", "two"}), Values({"3", "z", "three"})})
    db.Table("P").Insert(row);
  for (auto row : {Values({"10", "1", "X"}), Values({"20", "2", "y"}), Values({"21", "2", "y"})})
    db.Table("C").Insert(row);
  db.Table("D").Insert(Values({"30", "2", "y"}));
  db.Table("G").Insert(Values({"40", "10"}));
  for (auto row : {Values({"50", "20"}), Values({"51", "10"})}) db.Table("E").Insert(row);
  db.Table("U").Insert(Values({"1"}));
  TableWriter& relations = db.Table("MSysRelationships");
  const TableDef& rt = relations.table();
  auto relate = [&](const char* name, int grbit, const char* child, const char* parent,
                    std::vector<std::pair<const char*, const char*>> columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      std::vector<Value> row(rt.fields().size());
      row[rt.FindField("szRelationship")] = Value::Text(name);
      row[rt.FindField("grbit")] = Value::Long(grbit);
      row[rt.FindField("ccolumn")] = Value::Long(static_cast<int32_t>(columns.size()));
      row[rt.FindField("icolumn")] = Value::Long(static_cast<int32_t>(i));
      row[rt.FindField("szObject")] = Value::Text(child);
      row[rt.FindField("szColumn")] = Value::Text(columns[i].first);
      row[rt.FindField("szReferencedObject")] = Value::Text(parent);
      row[rt.FindField("szReferencedColumn")] = Value::Text(columns[i].second);
      relations.Insert(row);
    }
  };
  // The same writer takes a relationship in as soon as its rows are written.
  db.Table("G").Insert(Values({"41", "99"}));
  relate("PC", kRelationCascadeDeletes, "C", "P", {{"b", "b"}, {"a", "a"}});  // stored out of icolumn order
  relate("PD", kRelationCascadeNull, "D", "P", {{"a", "a"}, {"b", "b"}});
  relate("CG", 0, "G", "C", {{"cid", "id"}});
  relate("CE", kRelationCascadeDeletes, "E", "C", {{"cid", "id"}});
  relate("PU", kRelationNotEnforced, "U", "P", {{"a", "a"}});
  try {
    db.Table("G").Insert(Values({"42", "98"}));
    ADD_FAILURE() << "an orphan taken after its relationship was written";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3201);
  }
  db.Table("G").Delete(HomeOf(db, "G", "41"));
  return path;
}

TEST(Relationships, KeysOfTwoColumnsCascadesOfNullsAndThroughThreeTables) {
  for (int jet_version : {4, 3}) {
    SCOPED_TRACE(jet_version);
    tolvane::testing::TempDir dir;
    const std::string source = BuildFamily(dir, jet_version);
    const Case cases[] = {
        {"key partly null", {"C", "", {"11", "1", "\\N"}}, 3201, "P", {}},
        {"key all null", {"C", "", {"11", "\\N", "\\N"}}, 0, "", {}},
        {"text keys match without case", {"C", "", {"11", "3", "Z"}}, 0, "", {}},
        {"half of the key held", {"C", "", {"11", "3", "x"}}, 3201, "P", {}},
        {"orphan update of a key column", {"C", "20", {"-", "-", "z"}}, 3201, "P", {}},
        {"not enforced", {"U", "", {"77"}}, 0, "", {{"U", MakeRows({"1", "77"})}}},
        // C 10 cascades from P 1 but has a child in G, which does not cascade.
        {"refusal found in a cascade", {"P", "1", {}}, 3200, "G", {}},
        {"cascade of deletes and nulls",
         {"P", "2", {}},
         0,
         "",
         {{"P", MakeRows({"1,x,one", "3,z,three"})},
          {"C", MakeRows({"10,1,X"})},
          {"D", MakeRows({"30,\\N,\\N"})},
          {"G", MakeRows({"40,10"})},
          {"E", MakeRows({"51,10"})}}},
        {"update of a key without cascade", {"P", "2", {"-", "w"}}, 3200, "C", {}},
        {"update of a column outside keys", {"P", "2", {"-", "-", "deux"}}, 0, "", {}},
    };
    for (const Case& c : cases) RunCase(source, c);
  }
}

}  // namespace
}  // namespace tolvane::jet
