// Access 97 rows keep their variable-column offsets in single bytes, lifted past 255 by a
// jump table whose length follows the row's size. Rows whose offsets cross every boundary
// (with nulls just before and after one, an empty text on one, and a row padded in place
// to a size that needs one more table entry) must read back the same through this engine,
// mdb-reader and mdb-export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/files.h"
#include "jet/base/error.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

using testing::Rows;
using testing::Sorted;

struct Shape {
  const char* what;
  std::vector<int> lengths;  // per text column; -1 null
};

TEST(Jet3Rows, OffsetsAcrossEveryJumpBoundaryReadBackEverywhere) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("rows.mdb");
  CreateDatabase(path, 3);

  const std::vector<Shape> shapes = {
      {"no text", {-1, -1, -1, -1, -1, -1}},
      {"all empty", {0, 0, 0, 0, 0, 0}},
      {"just under one boundary", {240, -1, -1, -1, -1, -1}},
      {"data ends on 256", {1, 250, -1, -1, -1, -1}},
      {"one boundary, nulls around it", {200, -1, 100, -1, 3, -1}},
      {"empty text on a boundary", {255, 0, 255, 0, 255, 1}},
      {"every boundary", {255, 255, 255, 255, 255, 255}},
      {"long row, short tail", {255, 255, 255, 255, 255, 0}},
  };
  std::vector<Field> fields;
  auto add = [&](const std::string& name, DataType type, int size) { fields.push_back(MakeField(name, type, size)); };
  add("N", DataType::kLong, 0);
  for (char c = 'A'; c <= 'F'; ++c) add(std::string(1, c), DataType::kText, 255);
  add("M", DataType::kMemo, 0);

  auto row_of = [&](int n, const std::vector<int>& lengths, char fill) {
    std::vector<Value> row(fields.size());
    row[0].SetLong(n);
    for (size_t i = 0; i < lengths.size(); ++i) {
      if (lengths[i] >= 0) row[1 + i].SetText(std::string(lengths[i], static_cast<char>(fill + i)));
    }
    row[7].SetText(std::string(100 + 37 * n, 'm'));
    return row;
  };
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    DatabaseWriter db(path);
    TableWriter& t = db.Table("Rows");
    Rows want;
    TableScan scan(db.session().pager(), t.table());
    RowLocation at;
    std::vector<std::vector<Value>> values;
    while (scan.Next(at)) values.push_back(t.Read({at.page, at.row}));
    for (const auto& r : values) {
      std::vector<std::string> cells;
      for (size_t i = 0; i < r.size(); ++i) cells.push_back(testing::Canonical(t.table().fields()[i], r[i]));
      want.push_back(cells);
    }
    EXPECT_EQ(Sorted(testing::RowsFromMdbReader(path, "Rows", t.table().fields())), Sorted(want));
    EXPECT_EQ(Sorted(testing::RowsFromMdbExport(path, "Rows", t.table().fields())),
              Sorted(testing::ExactForMdbExport(want, t.table().fields())));
    return want;
  };

  Rows written;
  {
    DatabaseWriter db(path);
    db.CreateTable("Rows", fields);
    TableWriter& t = db.Table("Rows");
    for (size_t n = 0; n < shapes.size(); ++n) {
      SCOPED_TRACE(shapes[n].what);
      RowHome h = t.Insert(row_of(static_cast<int>(n), shapes[n].lengths, 'a'));
      const auto back = t.Read(h);
      for (size_t i = 0; i < shapes[n].lengths.size(); ++i) {
        const int len = shapes[n].lengths[i];
        EXPECT_EQ(back[1 + i].is_null(), len < 0) << "column " << i;
        if (len >= 0) EXPECT_EQ(back[1 + i].text(), std::string(len, static_cast<char>('a' + i)));
      }
    }
  }
  check("inserts");

  {
    // Each row rewritten shorter (in place, padded to its old size, so the padded row may
    // need a longer jump table than its data) and the first ones longer (moved).
    DatabaseWriter db(path);
    TableWriter& t = db.Table("Rows");
    std::vector<RowHome> homes;
    TableScan scan(db.session().pager(), t.table());
    RowLocation at;
    while (scan.Next(at)) homes.push_back({at.page, at.row});
    ASSERT_EQ(homes.size(), shapes.size());
    for (size_t n = 0; n < homes.size(); ++n) {
      std::vector<int> lengths = shapes[n].lengths;
      for (int& len : lengths) len = n < 3 ? 255 : (len > 10 ? len - 9 : len);
      t.Update(homes[n], row_of(static_cast<int>(n), lengths, 'k'));
    }
  }
  check("updates");
}

}  // namespace
}  // namespace tolvane::jet
