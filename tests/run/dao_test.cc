// The object model's table copy: the program rebuilds PRESET_DEFS from the template's
// Source_PRESET_DEFS, and its text columns keep the template's Unicode compression, so
// their values are stored as compactly as Access stores them.
#include <gtest/gtest.h>

#include "common/test_env.h"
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

}  // namespace
}  // namespace tolvane
