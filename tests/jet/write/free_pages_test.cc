// Files that do not grow: the long values of overwritten and deleted rows give their LVAL
// rows back (and their pages, once empty), and new pages come from the pages the global
// usage map marks free before the file is extended. In both formats.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.h"
#include "jet/check.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;

class FreePages : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    path_ = dir_.File("free.mdb");
    CreateDatabase(path_, GetParam());
  }

  static std::vector<Field> Fields() {
    return {MakeField("ID", DataType::kLong), MakeField("Notes", DataType::kMemo),
            MakeField("Blob", DataType::kLongBinary)};
  }
  static std::vector<Value> Row(int id, const std::string& notes, size_t blob_size) {
    std::vector<Value> v(3);
    v[0].SetLong(id);
    v[1].SetText(notes);
    const std::string bytes(blob_size, static_cast<char>('A' + id % 26));
    v[2].SetBinary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), DataType::kLongBinary);
    return v;
  }
  uint64_t Pages() const { return fs::file_size(path_) / (GetParam() == 3 ? 2048 : 4096); }
  void ExpectIndexesSound() {
    for (const auto& p : CheckAllIndexes(path_, true).problems) ADD_FAILURE() << p;
  }

  tolvane::testing::TempDir dir_;
  std::string path_;
};

TEST_P(FreePages, OverwrittenAndDeletedLongValuesGiveTheirSpaceBack) {
  DatabaseWriter db(path_);
  db.CreateTable("Notes", Fields());
  TableWriter& t = db.Table("Notes");
  // Sizes that take each form: a single LVAL row, a chain over several pages.
  std::vector<RowHome> homes;
  for (int i = 0; i < 6; ++i) homes.push_back(t.Insert(Row(i, std::string(900 + 10 * i, 'n'), 9000)));
  const uint64_t after_inserts = Pages();
  uint64_t after_first = 0;

  // Rewritten many times over: each new value may use what the old one gave back.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 6; ++i) {
      const std::string notes(900 + 10 * i + round % 3, static_cast<char>('a' + round % 26));
      t.Update(homes[i], Row(i, notes, 9000 - round));
      const auto back = t.Read(homes[i]);
      ASSERT_EQ(back[1].text(), notes);
      ASSERT_EQ(back[2].bytes().size(), 9000u - round);
    }
    // The first round needs room for one new value beside the old: a value's pages.
    if (round == 0) after_first = Pages();
  }
  EXPECT_LE(after_first, after_inserts + 9000 / (GetParam() == 3 ? 2048 : 4096) + 2);
  EXPECT_EQ(Pages(), after_first) << "overwritten long values kept their pages";

  // Deleted rows: every LVAL page empties and goes back to the global map.
  for (RowHome h : homes) t.Delete(h);
  uint32_t lval_pages = 0;
  for (uint32_t p = 3; p < db.session().pager().page_count(); ++p) {
    Page page = db.session().pager().page(p);
    lval_pages += page.type() == 0x01 && page.U32(4) == 0x4C41564C;
  }
  EXPECT_EQ(lval_pages, 0u);
  const uint64_t before_refill = Pages();
  for (int i = 0; i < 6; ++i) t.Insert(Row(i, std::string(900, 'r'), 9000));
  EXPECT_EQ(Pages(), before_refill) << "new long values should take the freed pages";
  ExpectIndexesSound();
}

TEST_P(FreePages, ADroppedTablesPagesAreTakenBeforeTheFileGrows) {
  {
    DatabaseWriter db(path_);
    db.CreateTable("First", Fields());
    TableWriter& t = db.Table("First");
    for (int i = 0; i < 40; ++i) t.Insert(Row(i, std::string(300, 'x'), 2000));
  }
  const uint64_t full = Pages();
  {
    DatabaseWriter db(path_);
    db.DeleteTable("First");
  }
  EXPECT_EQ(Pages(), full);  // freed, not cut off
  {
    DatabaseWriter db(path_);
    db.CreateTable("Second", Fields());
    TableWriter& t = db.Table("Second");
    std::vector<RowHome> homes;
    for (int i = 0; i < 40; ++i) homes.push_back(t.Insert(Row(i, std::string(300, 'y'), 2000)));
    for (int i = 0; i < 40; ++i) {
      const auto back = t.Read(homes[i]);
      ASSERT_EQ(back[0].long_value(), i);
      ASSERT_EQ(back[1].text(), std::string(300, 'y'));
      ASSERT_EQ(back[2].bytes(), std::string(2000, static_cast<char>('A' + i % 26)));
    }
  }
  EXPECT_LE(Pages(), full + 1) << "the second table should live in the first one's pages";
  ExpectIndexesSound();
}

TEST_P(FreePages, ADeletedRowTakesItsMovedCopyWithItAndFreesBoth) {
  // Rows on one page and on another: a grown update moves the row, the delete must not
  // leave the copy behind for another reader to find.
  const std::vector<Field> fields = {MakeField("ID", DataType::kLong), MakeField("T", DataType::kText, 255)};
  auto row = [](int id, const std::string& text) {
    std::vector<Value> v(2);
    v[0].SetLong(id);
    v[1].SetText(text);
    return v;
  };
  const std::string moved_text = "moved " + std::string(200, 'm');
  {
    DatabaseWriter db(path_);
    db.CreateTable("T", fields);
    TableWriter& t = db.Table("T");
    const RowHome first = t.Insert(row(1, "short"));
    t.Insert(row(2, "second"));
    t.Update(first, row(1, moved_text));  // grows: moves within the page
    const RowHome third = t.Insert(row(3, "third"));
    for (int i = 0; i < 40; ++i) t.Insert(row(10 + i, std::string(200, 'f')));  // the next pages
    t.Update(third, row(3, moved_text + "3"));                                  // moves to a later page
    t.Delete(first);
    t.Delete(third);
  }
  const testing::Rows ours = testing::RowsFromOurReader(path_, "T");
  EXPECT_EQ(ours.size(), 41u);
  // Neither moved copy keeps its bytes in the file.
  const std::string bytes = tolvane::testing::ReadFile(path_);
  EXPECT_EQ(bytes.find("moved mmmm"), std::string::npos);
  std::string wide;
  for (char c : std::string("moved mmmm")) wide += std::string(1, c) + '\0';
  EXPECT_EQ(bytes.find(wide), std::string::npos);
  ExpectIndexesSound();
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  EXPECT_EQ(testing::RowsFromMdbExport(path_, "T", fields).size(), 41u);
  EXPECT_EQ(testing::RowsFromMdbReader(path_, "T", fields).size(), 41u);
}

INSTANTIATE_TEST_SUITE_P(Format, FreePages, ::testing::Values(4, 3),
                         [](const auto& info) { return "Jet" + std::to_string(info.param); });

}  // namespace
}  // namespace tolvane::jet
