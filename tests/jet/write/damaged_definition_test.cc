// Writing into a table whose definition is damaged in a way reading tolerates: a column
// numbered beyond the row's null mask (found by fuzzing the writer, where it wrote past
// the mask). The write is refused as damage and the file stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/error_of.h"
#include "common/mdb_fixture.h"
#include "common/test_env.h"
#include "jet/database.h"
#include "jet/table/definition.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DamagedDefinition, ColumnBeyondTheNullMaskRefusesWrites) {
  tolvane::testing::TempDir dir;
  const std::string path = dir.File("d.mdb");
  uint32_t tdef = 0;
  {
    auto db = Database::Create(path);
    db->EnableWriting();
    tolvane::testing::AddTable(*db, "T",
                               {{"a", DataType::kLong, 0}, {"b", DataType::kLong, 0}, {"c", DataType::kText, 10}},
                               {{Value::Long(1), Value::Long(2), Value::Text("x")}});
    tdef = db->FindTable("T")->tdef_page();
  }
  {
    // max_cols 1: columns 1 and 2 lie beyond the mask.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(tdef) * 4096 + TableDefFormat::For(4).max_cols);
    f.write("\x01\x00", 2);
  }
  const std::string before = Bytes(path);
  {
    DatabaseWriter writer(path);
    EXPECT_EQ(jet::testing::ErrorOf([&] {
                writer.Table("T").Insert({Value::Long(3), Value::Long(4), Value::Text("y")});
              }),
              errc::kCannotOpenDatabase);
  }
  EXPECT_EQ(Bytes(path), before);
}

}  // namespace
}  // namespace tolvane::jet
