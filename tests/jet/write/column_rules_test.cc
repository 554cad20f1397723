// The column rules Access keeps on every insert and update, read from the columns'
// properties in Access-made files: Required (3314) and AllowZeroLength (3315). A refusal
// leaves the file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/error.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

// A row of the table's width, values of its own (`serial`) in every column, then the
// case's value in its column.
std::vector<Value> RowWith(const TableDef& t, int serial, const std::string& column, const Value& v) {
  std::vector<Value> row(t.fields().size());
  for (size_t i = 0; i < row.size(); ++i) {
    const Field& f = t.fields()[i];
    if (f.type == DataType::kText || f.type == DataType::kMemo)
      row[i].SetText(std::string(1, static_cast<char>('a' + serial)));
    else if (f.type == DataType::kDate)
      row[i].SetDate(45000.5);
    else if (f.type == DataType::kBoolean)
      row[i].SetBoolean(true);
    else if (f.type == DataType::kByte)
      row[i].SetLong(serial);
    else
      row[i].SetLong(static_cast<int32_t>(7000 + 100 * serial + static_cast<int>(i)));
  }
  row[static_cast<size_t>(t.FindField(column))] = v;
  return row;
}

TEST(ColumnRules, RequiredAndZeroLengthRefusedAsAccessRefusesThem) {
  Value null_value, empty_text, some_text;
  empty_text.SetText("");
  some_text.SetText("Müller");
  struct Case {
    const char* file;
    const char* table;
    const char* column;
    Value value;
    int error;  // 0: accepted
  } cases[] = {
      {"jet4/fixedTextTestV2000.mdb", "users", "c_user_name", null_value, 3314},
      {"jet4/fixedTextTestV2000.mdb", "users", "c_user_name", some_text, 0},
      {"jet4/testV2000.mdb", "Table1", "B", empty_text, 3315},
      {"jet4/testV2000.mdb", "Table1", "B", null_value, 0},  // Null is no zero-length string
      {"jet4/testV2000.mdb", "Table1", "B", some_text, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.column);
    TOLVANE_CORPUS_FILE_OR_SKIP(source, c.file);
    tolvane::testing::TempDir dir;
    const std::string path = dir.CopyIn(source);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    DatabaseWriter db(path);
    TableWriter& t = db.Table(c.table);
    const RowHome home = t.Insert(RowWith(t.table(), 1, c.column, some_text));
    // The rule holds on an update and on an insert, and a refusal changes no byte.
    auto attempt = [&](const std::function<void()>& change) {
      const std::string before = tolvane::testing::ReadFile(path);
      try {
        change();
      } catch (const Error& e) {
        EXPECT_EQ(tolvane::testing::ReadFile(path), before) << "refused, yet the file changed";
        return std::make_pair(e.number(), std::string(e.what()));
      }
      return std::make_pair(0, std::string());
    };
    const auto updated = attempt([&] { t.Update(home, RowWith(t.table(), 1, c.column, c.value)); });
    const auto inserted = attempt([&] { t.Insert(RowWith(t.table(), 2, c.column, c.value)); });
    EXPECT_EQ(updated.first, c.error) << updated.second;
    EXPECT_EQ(inserted.first, c.error) << inserted.second;
    const std::string name = std::string(c.table) + "." + c.column;
    if (c.error == 3314) {
      EXPECT_EQ(inserted.second, "The field '" + name +
                                     "' cannot contain a Null value because the Required property for this field is "
                                     "set to True.  Enter a value in this field.");
    }
    if (c.error == 3315) EXPECT_EQ(inserted.second, "Field '" + name + "' cannot be a zero-length string.");
  }
}

}  // namespace
}  // namespace tolvane::jet
