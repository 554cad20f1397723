// The object model's table copy: the program rebuilds PRESET_DEFS from the template's
// Source_PRESET_DEFS, and its text columns keep the template's Unicode compression, so
// their values are stored as compactly as Access stores them.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "errors/failure.h"
#include "jet/database.h"
#include "run/dao.h"

namespace tolvane {
namespace {

TEST(DaoTableCopy, KeepsTheTemplatesUnicodeCompression) {
  testing::TempDir dir;
  const std::string path = dir.File("template.mdb");
  {
    auto db = jet::Database::Create(path);
    std::vector<jet::Field> fields(4);
    fields[0].name = "ID";
    fields[0].type = jet::DataType::kLong;
    fields[1].name = "var_name";
    fields[1].size = 100;
    fields[1].ext_flags = 0x01;
    fields[2].name = "comment";
    fields[2].size = 50;
    fields[3].name = "notes";
    fields[3].type = jet::DataType::kMemo;
    fields[3].ext_flags = 0x01;
    db->CreateTable("Source_PRESET_DEFS", fields);
  }
  {
    auto work = dao::Database::Open(path);
    work->CreateTable("PRESET_DEFS", work->TableDefFields("Source_PRESET_DEFS"));
  }
  auto db = jet::Database::Open(path);
  const jet::TableDef copy = db->GetTableDef("PRESET_DEFS");
  ASSERT_EQ(copy.fields().size(), 4u);
  EXPECT_FALSE(copy.fields()[0].compressed_unicode());
  EXPECT_TRUE(copy.fields()[1].compressed_unicode());
  EXPECT_FALSE(copy.fields()[2].compressed_unicode());
  EXPECT_TRUE(copy.fields()[3].compressed_unicode());
}

// Fields are found by name whatever the case, as the program writes them ("var_name" for
// "Var_Name"); a name that is not a field's is 3265.
TEST(DaoFields, NamesFoundWhateverTheirCase) {
  testing::TempDir dir;
  const std::string path = dir.File("fields.mdb");
  {
    using jet::MakeField;
    auto db = jet::Database::Create(path);
    db->CreateTable("T", {MakeField("ID", jet::DataType::kText, 50), MakeField("Var_Name", jet::DataType::kText, 50),
                          MakeField("Größe", jet::DataType::kText, 50)});
  }
  auto db = dao::Database::Open(path);
  auto rs = db->OpenRecordset("T");
  rs->AddNew();
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"ID", 0},    {"id", 0},       {"Var_Name", 1},   {"var_name", 1},  {"VAR_NAME", 1}, {"Größe", 2},   {"größe", 2},
      {"GRÖßE", 2}, {"Var_Nam", -1}, {"Var_Names", -1}, {"Var Name", -1}, {"", -1},        {"Grösse", -1}, {"I", -1},
  };
  for (const auto& c : cases) {
    int number = 0;
    try {
      rs->Set(c.name, dao::Value::Text(std::string("value of ") + c.name));
    } catch (const Failure& f) {
      number = f.number();
    }
    EXPECT_EQ(number, c.index < 0 ? 3265 : 0) << c.name;
    if (c.index >= 0) EXPECT_EQ(rs->Get(c.index).ToText(), std::string("value of ") + c.name) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
