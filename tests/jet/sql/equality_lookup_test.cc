// Equality conditions answered from the engine's hash of the compared columns must give
// what a full scan gives: the same rows in table order, the same failures, and still so
// after the engine's own inserts, updates (of the key column too) and deletes, and after
// the file was replaced behind the engine's back. The scan is forced by joining a term
// the hash cannot answer ("AND NOT (1 = 0)"), which selects the same rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/files.h"
#include "jet/database.h"
#include "jet/page/page_cache.h"
#include "jet/table/equality_index.h"

namespace tolvane::jet {
namespace {

Value Text(const char* s) { return s ? Value::Text(s) : Value::Null(DataType::kText); }
Value Long(int32_t n) { return Value::Long(n); }

struct Row {
  const char* name;
  int32_t number;
  double amount;
  bool flag;
};

// Ids are the row numbers in insert order, which is table order.
const std::vector<Row> kRows = {
    {"Alpha", 1, 1.5, true},    {"ALPHA", 2, -0.0, false}, {"alpha  ", 1, 0.0, true}, {" alpha", 3, 2.0, false},
    {nullptr, 1, 1.5, true},    {"", 4, 3.0, false},       {"Äpfel", 5, 5.0, true},   {"äPFEL", 5, 5.0, true},
    {"Q\"uote", 6, 6.0, false}, {"beta", 7, 7.25, true},   {"Alpha", 1, 1.5, true},
};

class EqualityLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tolvane::testing::MakeTempDir("jet-lookup");
    ASSERT_FALSE(dir.empty());
    path = dir + "/lookup.mdb";
    db = Database::Create(path);
    db->CreateTable("T", {MakeField("id", DataType::kLong), MakeField("name", DataType::kText, 100),
                          MakeField("number", DataType::kLong), MakeField("amount", DataType::kDouble),
                          MakeField("flag", DataType::kBoolean), MakeField("small", DataType::kInteger)});
    auto rs = db->OpenTable("T");
    int id = 0;
    for (const Row& r : kRows) Add(*rs, ++id, r);
  }
  void TearDown() override {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static void Add(Recordset& rs, int id, const Row& r) {
    rs.AddNew();
    rs.SetValue("id", Long(id));
    rs.SetValue("name", Text(r.name));
    rs.SetValue("number", Long(r.number));
    rs.SetValue("amount", Value::Double(r.amount));
    rs.SetValue("flag", Value::Boolean(r.flag));
    Value small;
    small.SetInteger(static_cast<int16_t>(r.number));
    rs.SetValue("small", small);
    rs.Update();
  }

  // The ids a query selects, or "error N".
  std::string Ids(const std::string& where) {
    try {
      auto rs = db->OpenQuery("SELECT * FROM T WHERE " + where);
      std::string out;
      for (; !rs->IsEOF(); rs->MoveNext()) out += rs->ValueByName("id").ToText() + " ";
      return out;
    } catch (const Error& e) {
      return "error " + std::to_string(e.number());
    }
  }
  // Asks the hash first, so that it exists before any change, then the scan.
  void ExpectSameAsScan(const std::string& where) {
    SCOPED_TRACE(where);
    const std::string fast = Ids(where);
    const std::string scan = Ids("(" + where + ") AND NOT (1 = 0)");
    EXPECT_EQ(fast, scan);
  }

  std::string dir, path;
  std::unique_ptr<Database> db;
};

// Case, trailing blanks, Null, numbers of different types, Booleans, several columns, and
// the failures of binding, which come before any row is looked at.
const char* const kConditions[] = {
    "name = \"alpha\"",
    "name = 'ALPHA   '",
    "name = \" alpha\"",
    "name = \"\"",
    "name = \"äpfel\"",
    "name = \"Q\"\"uote\"",
    "name = Null",
    "number = 1",
    "number = 1.0",
    "amount = 0",
    "amount = 1.5 AND number = 1",
    "number = 1 AND name = \"ALPHA\" AND flag = True",
    "flag = -1",
    "small = 5 AND amount = 5",
    "1 = number AND \"beta\" = name",
    "name = \"alpha\" AND name = \"beta\"",
    "number = \"1\"",
    "name = 1",
    "missing = 1",
    "name = \"nothing\"",
};

TEST_F(EqualityLookup, AgreesWithTheScan) {
  const uint64_t before = EqualityIndexes::Of(db->pager())->answered();
  for (const char* where : kConditions) ExpectSameAsScan(where);
  // The hash answered every condition that binds (all but three), and the rows are in
  // table order.
  EXPECT_EQ(EqualityIndexes::Of(db->pager())->answered() - before, std::size(kConditions) - 3);
  EXPECT_EQ(Ids("name = \"alpha\""), "1 2 3 11 ");
}

TEST_F(EqualityLookup, StaysCurrentThroughTheEnginesWrites) {
  for (const char* where : kConditions) Ids(where);  // build the hashes first
  {
    // A rename of the key column through a query recordset, as the program renames.
    auto rs = db->OpenQuery("SELECT * FROM T WHERE name = \"alpha\"");
    rs->Edit();
    rs->SetValue("name", Text("Gamma"));
    rs->Update();
    // A longer value, which moves the row away from its home.
    rs->MoveNext();
    rs->Edit();
    rs->SetValue("name", Text("a much longer name than any before it, to move the row"));
    rs->SetValue("number", Long(9));
    rs->Update();
  }
  {
    auto rs = db->OpenTable("T");
    Add(*rs, 12, {"alpha", 1, 1.5, true});
    Add(*rs, 13, {"gamma ", 7, std::nan(""), false});  // a NaN: that hash gives up
    Add(*rs, 14, {nullptr, 1, 0, false});
  }
  {
    auto rs = db->OpenQuery("SELECT * FROM T WHERE name = \"beta\"");
    ASSERT_EQ(rs->RecordCount(), 1);
    rs->Edit();
    rs->SetValue("name", Value::Null(DataType::kText));
    rs->Update();
  }
  for (const char* where : kConditions) ExpectSameAsScan(where);
  ExpectSameAsScan("name = \"gamma\"");
  ExpectSameAsScan("amount = 7.25");
  ExpectSameAsScan("amount = 0");  // the NaN row equals everything
  EXPECT_EQ(Ids("name = \"gamma\""), "1 13 ");
  EXPECT_EQ(Ids("name = \"alpha\""), "3 11 12 ");
}

TEST_F(EqualityLookup, AFileReplacedOnDiskIsReadAgain) {
  EXPECT_EQ(Ids("name = \"beta\""), "10 ");
  // Another file, with other rows, renamed over this one as another program would.
  const std::string other = dir + "/other.mdb";
  {
    auto o = Database::Create(other);
    o->CreateTable("T", {MakeField("id", DataType::kLong), MakeField("name", DataType::kText, 50)});
    auto rs = o->OpenTable("T");
    rs->AddNew();
    rs->SetValue("id", Long(77));
    rs->SetValue("name", Text("BETA"));
    rs->Update();
  }
  db.reset();
  std::filesystem::rename(other, path);
  db = Database::Open(path);
  EXPECT_EQ(Ids("name = \"beta\""), "77 ");
  EXPECT_EQ(db->OpenTable("T")->RecordCount(), 1);
}

TEST_F(EqualityLookup, TwoOpensOfOneFileSeeEachOthersWrites) {
  auto second = Database::Open(path);
  second->EnableWriting();
  EXPECT_EQ(Ids("name = \"beta\""), "10 ");
  {
    auto rs = second->OpenQuery("SELECT * FROM T WHERE name = \"beta\"");
    rs->Edit();
    rs->SetValue("name", Text("delta"));
    rs->Update();
  }
  second.reset();
  db = Database::Open(path);
  EXPECT_EQ(Ids("name = \"beta\""), "");
  EXPECT_EQ(Ids("name = \"DELTA\""), "10 ");
}

}  // namespace
}  // namespace tolvane::jet
