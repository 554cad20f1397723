// Tables filled and emptied over and over keep their size: new and moved rows take the
// space deleted rows left (the free-space map, the pages' own counts, deleted rows squeezed
// out within a page), on new files of both formats and on a table Access wrote. Whatever
// the rounds leave is judged by the index checker and by mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/bytes.h"
#include "jet/check.h"
#include "jet/page/format.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;

// A row for `fields` whose texts are `length` characters (as far as each column takes).
std::vector<Value> MakeRow(const std::vector<Field>& fields, int id, size_t length) {
  std::vector<Value> v(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    switch (fields[i].type) {
      case DataType::kText: {
        std::string text = std::to_string(id) + "-" + std::string(length, static_cast<char>('a' + (id + i) % 26));
        text.resize(std::min<size_t>(std::max<size_t>(length, 1), fields[i].size));
        v[i].SetText(text);
        break;
      }
      case DataType::kLong:
        v[i].SetLong(id);
        break;
      case DataType::kInteger:
        v[i].SetInteger(static_cast<int16_t>(id % 30000));
        break;
      case DataType::kByte:
        v[i].SetByte(static_cast<uint8_t>(id));
        break;
      case DataType::kBoolean:
        v[i].SetBoolean(id % 2);
        break;
      case DataType::kDouble:
        v[i].SetDouble(id * 0.25);
        break;
      case DataType::kDate:
        v[i].SetDate(40000 + id);
        break;
      case DataType::kCurrency:
        v[i].SetCurrency(int64_t{id} * 10000);
        break;
      default:
        v[i].SetNull(fields[i].type);
    }
  }
  return v;
}

// The rows a table is expected to hold: what was there before, and the model's.
class Model {
 public:
  explicit Model(TableWriter& t) : t_(t) {}

  void Insert(int id, size_t length) {
    auto values = MakeRow(t_.table().fields(), id, length);
    rows_[id] = {t_.Insert(values), values};
  }
  void Update(int id, size_t length) {
    auto values = MakeRow(t_.table().fields(), id, length);
    t_.Update(rows_.at(id).first, values);
    rows_[id].second = values;
  }
  void Delete(int id) {
    t_.Delete(rows_.at(id).first);
    rows_.erase(id);
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const auto& [id, row] : rows_) ids.push_back(id);
    return ids;
  }
  // Every row reads back as the model holds it, through the writer's own reader.
  void ExpectReadsBack() const {
    for (const auto& [id, row] : rows_) {
      const auto back = t_.Read(row.first);
      for (size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(testing::Canonical(t_.table().fields()[i], back[i]),
                  testing::Canonical(t_.table().fields()[i], row.second[i]))
            << "row " << id << " column " << i;
      }
    }
  }
  testing::Rows Canonical() const {
    testing::Rows out;
    for (const auto& [id, row] : rows_) {
      std::vector<std::string> texts;
      for (size_t i = 0; i < row.second.size(); ++i) {
        texts.push_back(testing::Canonical(t_.table().fields()[i], row.second[i]));
      }
      out.push_back(texts);
    }
    return out;
  }

 private:
  TableWriter& t_;
  std::map<int, std::pair<RowHome, std::vector<Value>>> rows_;
};

testing::Rows Sorted(testing::Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

testing::Rows Joined(testing::Rows a, const testing::Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return Sorted(a);
}

// One round: the table filled up to 40 model rows of lengths that vary with the round, then
// emptied (round % 3 == 0), every other row deleted (1), or rows grown by an update, which
// moves them, before every other row is deleted (2).
void Round(Model& m, int round, int& next_id, size_t longest) {
  while (m.Ids().size() < 40) {
    const int id = next_id++;
    m.Insert(id, 1 + (id * 37 + round * 11) % longest);
  }
  const std::vector<int> ids = m.Ids();
  if (round % 3 == 2) {
    for (size_t k = 0; k < ids.size(); k += 3) m.Update(ids[k], longest);
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    if (round % 3 == 0 || k % 2 == 0) m.Delete(ids[k]);
  }
}

struct Target {
  std::string label;
  int format;          // a new file of this format, when `corpus` is empty
  std::string corpus;  // else a copy of this corpus file
  std::string table;
  friend void PrintTo(const Target& t, std::ostream* os) { *os << t.label; }
};

class FillAndEmpty : public ::testing::TestWithParam<Target> {
 protected:
  // The file to work on, with its table; "" when the corpus file is missing.
  std::string Prepare() {
    const Target& t = GetParam();
    const std::string path = dir_.File("fill.mdb");
    if (t.corpus.empty()) {
      CreateDatabase(path, t.format);
      DatabaseWriter db(path);
      db.CreateTable(t.table, {MakeField("ID", DataType::kLong), MakeField("T", DataType::kText, 255)});
      return path;
    }
    const std::string from = testing::CorpusFile(t.corpus);
    if (from.empty()) return "";
    tolvane::testing::WriteFile(path, tolvane::testing::ReadFile(from));
    return path;
  }

  tolvane::testing::TempDir dir_;
};

TEST_P(FillAndEmpty, FiftyRoundsStayWithinATenthOfTheSizeAfterRoundThree) {
  const std::string path = Prepare();
  if (path.empty()) GTEST_SKIP() << "corpus file " << GetParam().corpus << " not found";
  const std::string table = GetParam().table;
  std::string why;
  const bool external = testing::ExternalReadersAvailable(&why);
  const testing::Rows ours_before = testing::RowsFromOurReader(path, table);
  const std::vector<std::string> problems_before = CheckAllIndexes(path, true).problems;
  std::vector<Field> fields;
  testing::Rows reader_before, export_before;
  {
    DatabaseWriter db(path);
    fields = db.Table(table).table().fields();
  }
  if (external) {
    reader_before = testing::RowsFromMdbReader(path, table, fields);
    export_before = testing::RowsFromMdbExport(path, table, fields);
  }

  DatabaseWriter db(path);
  TableWriter& t = db.Table(table);
  Model m(t);
  size_t longest = 0;
  for (const Field& f : fields) {
    if (f.type == DataType::kText) longest = std::max<size_t>(longest, f.size);
  }
  int next_id = 1000;
  uintmax_t after_third = 0;
  for (int round = 1; round <= 50; ++round) {
    Round(m, round, next_id, longest);
    if (round == 3) after_third = fs::file_size(path);
    if (round > 3) {
      ASSERT_LE(fs::file_size(path), after_third + after_third / 10) << "round " << round;
    }
  }
  m.ExpectReadsBack();

  // Only what the file had before (testV2000's MSysACEs miscounts its rows).
  EXPECT_EQ(CheckAllIndexes(path, true).problems, problems_before);
  EXPECT_EQ(Sorted(testing::RowsFromOurReader(path, table)), Joined(ours_before, m.Canonical()));
  if (!external) GTEST_SKIP() << why;
  EXPECT_EQ(Sorted(testing::RowsFromMdbReader(path, table, fields)), Joined(reader_before, m.Canonical()));
  EXPECT_EQ(Sorted(testing::RowsFromMdbExport(path, table, fields)),
            Joined(export_before, testing::ExactForMdbExport(m.Canonical(), fields)));
}

// The plain path reads the free-space map each time; the fast path remembers it. Both
// choose the same pages, so the same operations make the same file.
TEST_P(FillAndEmpty, ThePlainPathMakesTheSameFile) {
  const std::string path = Prepare();
  if (path.empty()) GTEST_SKIP() << "corpus file " << GetParam().corpus << " not found";
  const std::string plain = dir_.File("plain.mdb");
  tolvane::testing::WriteFile(plain, tolvane::testing::ReadFile(path));
  for (const std::string& file : {path, plain}) {
    Options options;
    options.plain_path = file == plain;
    DatabaseWriter db(file, options);
    TableWriter& t = db.Table(GetParam().table);
    Model m(t);
    int next_id = 1000;
    for (int round = 1; round <= 8; ++round) Round(m, round, next_id, 100);
  }
  EXPECT_TRUE(tolvane::testing::ReadFile(path) == tolvane::testing::ReadFile(plain));
}

INSTANTIATE_TEST_SUITE_P(Tables, FillAndEmpty,
                         ::testing::Values(Target{"NewJet4", 4, "", "T"}, Target{"NewJet3", 3, "", "T"},
                                           Target{"CorpusJet4", 4, "jet4/testV2000.mdb", "Table1"},
                                           Target{"CorpusJet3", 3, "jet3/testV1997.mdb", "Table1"},
                                           // Tables with indexes, whose entries name rows by number.
                                           Target{"IndexedJet4", 4, "jet4/indexTestV2000.mdb", "Table2"},
                                           Target{"IndexedJet3", 3, "jet3/indexTestV1997.mdb", "Table2"}),
                         [](const auto& info) { return info.param.label; });

// A page whose deleted rows still hold their bytes (as Jackcess and older writers leave a
// delete: the flags set, nothing moved, the free-space count unchanged) takes a row that
// fits only once they are squeezed out. The new row takes the lowest deleted slot; the
// live rows move within the page but keep their numbers and read back unchanged.
TEST(FillAndEmptyPage, ARowThatFitsOnlyOnceDeletedRowsAreSqueezedOut) {
  for (int format : {4, 3}) {
    SCOPED_TRACE("Jet " + std::to_string(format));
    tolvane::testing::TempDir dir;
    const std::string path = dir.File("squeeze.mdb");
    CreateDatabase(path, format);
    const uint32_t ps = format == 3 ? 2048 : 4096;
    const size_t length = 220;  // eight rows leave less than one row's room on the page
    const std::vector<Field> fields = {MakeField("ID", DataType::kLong), MakeField("T", DataType::kText, 255)};
    std::vector<RowHome> homes;
    std::vector<std::vector<Value>> values;
    {
      DatabaseWriter db(path);
      db.CreateTable("T", fields);
      TableWriter& t = db.Table("T");
      for (int id = 0; id < 8; ++id) {
        values.push_back(MakeRow(t.table().fields(), id, length));
        homes.push_back(t.Insert(values.back()));
        ASSERT_EQ(homes.back().page, homes[0].page);
      }
    }
    const uint32_t page = homes[0].page;
    const std::string before = tolvane::testing::ReadFile(path).substr(uint64_t{page} * ps, ps);
    {
      DatabaseWriter db(path);
      TableWriter& t = db.Table("T");
      for (int id : {3, 4, 5}) t.Delete(homes[id]);
    }
    // The page as a writer that leaves deleted bytes in place would have left it.
    std::string left = before;
    const DataPageFormat& F = DataPageFormat::For(format);
    for (int id : {3, 4, 5}) {
      auto* entry = reinterpret_cast<uint8_t*>(left.data()) + F.row_offsets + F.row_offset_size * homes[id].row;
      Put16(entry, Get16(entry) | 0xC000);
    }
    {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(uint64_t{page} * ps);
      f.write(left.data(), left.size());
    }
    // The gap above the rows cannot take even a row as long as the others; the new one is longer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(left.data());
    ASSERT_LT(Get16(bytes + DataPageFormat::free_space), ps - (Get16(bytes + F.row_offsets) & 0x1FFF));
    std::vector<Value> big;
    RowHome home;
    {
      DatabaseWriter db(path);
      TableWriter& t = db.Table("T");
      big = MakeRow(t.table().fields(), 100, 255);
      home = t.Insert(big);
    }
    EXPECT_EQ(home.page, page) << "the row should take the deleted rows' bytes";
    EXPECT_EQ(home.row, homes[3].row) << "the lowest deleted slot";
    for (const auto& p : CheckAllIndexes(path, true).problems) ADD_FAILURE() << p;
    testing::Rows expected;
    for (int id : {0, 1, 2, 6, 7}) {
      expected.push_back({testing::Canonical(fields[0], values[id][0]), testing::Canonical(fields[1], values[id][1])});
    }
    expected.push_back({testing::Canonical(fields[0], big[0]), testing::Canonical(fields[1], big[1])});
    expected = Sorted(expected);
    EXPECT_EQ(Sorted(testing::RowsFromOurReader(path, "T")), expected);
    std::string why;
    if (!testing::ExternalReadersAvailable(&why)) continue;
    EXPECT_EQ(Sorted(testing::RowsFromMdbReader(path, "T", fields)), expected);
    EXPECT_EQ(Sorted(testing::RowsFromMdbExport(path, "T", fields)), expected);
  }
}

}  // namespace
}  // namespace tolvane::jet
