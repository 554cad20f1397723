// Writing through the object model the program's adapter uses: Database::CreateTable /
// RenameColumn / DeleteTable and recordset editing (AddNew, Edit, SetValue, Update) on
// table and query recordsets, with DAO's failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/corpus.h"
#include "common/error_of.h"
#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/database.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;

using ::tolvane::jet::testing::ErrorOf;

// Turns each problem CheckAllIndexes reports into its own non-fatal failure, so one call lists
// every index that disagrees with its rows.
void ExpectIndexesMatchRows(const std::string& path) {
  IndexCheckResult r = CheckAllIndexes(path);
  for (const auto& p : r.problems) ADD_FAILURE() << p;
}

TEST(WriteObjectModel, EditsThroughTableAndQueryRecordsets) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/indexTestV2000.mdb");
  const tolvane::testing::TempDir dir;
  // Edits go to a copy in a temporary directory, so the corpus file is never written.
  const std::string path = dir.CopyIn(source, "edit.mdb");
  {
    auto db = Database::Open(path);
    auto before = db->OpenTable("Table1");
    // A recordset opened before EnableWriting cannot start a new row.
    EXPECT_EQ(ErrorOf([&] { before->AddNew(); }), 3027);  // writing not enabled yet

    db->EnableWriting();
    auto rs = db->OpenTable("Table1");
    const long count = rs->RecordCount();
    // Update and SetValue with no AddNew or Edit pending both fail with 3020.
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 3020);
    EXPECT_EQ(ErrorOf([&] { rs->SetValue("data", Value::Text("x")); }), 3020);
    rs->AddNew();
    // Each refused value leaves the pending row open, so the later SetValue calls still go into
    // the same AddNew.
    EXPECT_EQ(ErrorOf([&] { rs->SetValue("data", Value::Text(std::string(51, 'x'))); }), 3163);
    EXPECT_EQ(ErrorOf([&] { rs->SetValue("id", Value::Text("twelve")); }), 3421);
    EXPECT_EQ(ErrorOf([&] { rs->SetValue("nope", Value::Long(1)); }), 3265);
    rs->SetValue("id", Value::Long(4242));
    rs->SetValue("data", Value::Text("added"));
    rs->Update();
    // A new recordset is opened to see the count after Update.
    EXPECT_EQ(db->OpenTable("Table1")->RecordCount(), count + 1);

    auto q = db->OpenQuery("SELECT Table1.id, Table1.data FROM Table1 WHERE Table1.id = 3");
    ASSERT_FALSE(q->IsEOF());
    q->Edit();
    // Text longer than the row held before, so the row must grow in place or move.
    q->SetValue("data", Value::Text("grown well past its old length"));
    q->Update();
    // The edited value is visible on the same query recordset right after Update.
    EXPECT_EQ(q->ValueByName("data").text(), "grown well past its old length");

    rs->MoveFirst();
    rs->Edit();
    rs->SetValue("id", Value::Long(4242));  // taken by the row added above
    // The duplicate is caught at Update, not at SetValue.
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 3022);
  }
  auto db = Database::Open(path);
  auto q = db->OpenQuery("SELECT Table1.* FROM Table1 WHERE Table1.id = 4242");
  ASSERT_FALSE(q->IsEOF());
  EXPECT_EQ(q->ValueByName("data").text(), "added");
  q = db->OpenQuery("SELECT Table1.* FROM Table1 WHERE Table1.id = 3");
  ASSERT_FALSE(q->IsEOF());
  EXPECT_EQ(q->ValueByName("data").text(), "grown well past its old length");
  // Both the insert and the grown row must leave every index in step with the rows.
  ExpectIndexesMatchRows(path);
}

TEST(WriteObjectModel, CreatesRenamesAndDropsTables) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/testV2000.mdb");
  const tolvane::testing::TempDir dir;
  const std::string path = dir.CopyIn(source, "tables.mdb");
  auto db = Database::Open(path);
  Field id, name;
  id.name = "ID";
  id.type = DataType::kLong;
  // AutoNumber: the rows added below get ID 1, 2 and 3 in turn, which is why "two" is later found
  // with ID 2.
  id.flags = kColumnAutoNumber;
  name.name = "Name";
  name.type = DataType::kText;
  name.size = 10;
  db->CreateTable("PRESET_DEFS", {id, name});
  // Table names clash without regard to case.
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("preset_defs", {id}); }), 3010);
  // Two fields with the same name are refused.
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("Dup", {id, id}); }), 3191);
  // The size before two refused creates, to show that neither left pages behind.
  const auto size_before = fs::file_size(path);
  // A name outside the BMP has no key in the catalog's name index.
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("Caf\xF0\x9F\x98\x80", {id}); }), 3251);
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("Bad.Name", {id}); }), 3125);
  EXPECT_EQ(fs::file_size(path), size_before) << "a refused table left pages behind";
  // A name with characters beyond ASCII but inside the BMP is accepted and opens with no rows.
  db->CreateTable(
      "Caf\xC3\xA9 Gr\xC3\xB6\xC3\x9F"
      "e 20\xC2\xB0",
      {id});
  EXPECT_EQ(db->OpenTable("Caf\xC3\xA9 Gr\xC3\xB6\xC3\x9F"
                          "e 20\xC2\xB0")
                ->RecordCount(),
            0);
  TableDef def = db->GetTableDef("PRESET_DEFS");
  ASSERT_EQ(def.fields().size(), 2u);
  EXPECT_EQ(def.fields()[1].size, 10);

  auto rs = db->OpenTable("PRESET_DEFS");
  for (const char* n : {"one", "two", "three"}) {
    rs->AddNew();
    // Sets only Name, by index; ID is left for the AutoNumber.
    rs->SetValue(1, Value::Text(n));
    rs->Update();
  }
  EXPECT_EQ(db->OpenTable("PRESET_DEFS")->RecordCount(), 3);

  EXPECT_EQ(ErrorOf([&] { db->RenameColumn("PRESET_DEFS", "Missing", "X"); }), 3265);
  // A new name that differs from an existing field only in case is refused.
  EXPECT_EQ(ErrorOf([&] { db->RenameColumn("PRESET_DEFS", "Name", "id"); }), 3191);
  db->RenameColumn("PRESET_DEFS", "Name", "Var_Name");
  // The query finds the row by the renamed column.
  auto q = db->OpenQuery("SELECT PRESET_DEFS.* FROM PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=\"two\"))");
  ASSERT_FALSE(q->IsEOF());
  EXPECT_EQ(q->ValueByName("ID").long_value(), 2);
  ExpectIndexesMatchRows(path);

  db->DeleteTable("PRESET_DEFS");
  // A second delete of the same table fails with 3265.
  EXPECT_EQ(ErrorOf([&] { db->DeleteTable("PRESET_DEFS"); }), 3265);
  auto names = db->TableNames();
  EXPECT_EQ(std::find(names.begin(), names.end(), "PRESET_DEFS"), names.end());
  // Dropping a table must leave the catalog's own indexes matching its rows.
  ExpectIndexesMatchRows(path);
}

}  // namespace
}  // namespace tolvane::jet
