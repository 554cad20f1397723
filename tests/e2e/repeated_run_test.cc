// The program on installations whose template and component database are Access 97
// files, and on installations run again and again: the run renames and takes over rows as
// on Access 2000 files, mdbtools reads the result, the files stay Access 97 files, and
// neither file keeps growing from run to run (freed pages are taken again).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/installation.h"
#include "common/mdb_fixture.h"
#include "jet/check.h"

namespace tolvane {
namespace {

using testing::ExeResult;
using testing::Preset;
using testing::ReadFile;
using testing::ReadTable;
using testing::Txt;
using Rows = std::vector<std::vector<std::string>>;

class FormatRun : public testing::Installation, public ::testing::WithParamInterface<int> {
 protected:
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }
  int version() const { return GetParam(); }

  // `n` template rows (two machine types, both parts) and a previous component database
  // that holds the same rows under their other naming, tuned, so every run renames and
  // takes over values.
  void MakeInstallation(int n) {
    std::vector<std::vector<jet::Value>> source, previous;
    for (int i = 0; i < n; ++i) {
      const std::string name = "Var" + std::to_string(i);
      const int16_t part = static_cast<int16_t>(1 + i % 2);
      source.push_back(Preset(i + 1, "Drive", part, Txt(name), i, "Text of ###machine " + std::to_string(i)));
      const std::string old_name = part == 1 ? "St_" + name : "ChM1_" + name;
      previous.push_back(Preset(i + 1, "Drive", part, Txt(old_name), i, "old", 1, 2, 3, 4, 5));
    }
    testing::MakeTemplate(tmpl(), source, testing::StandardPatterns(), testing::PresetColumns(), version());
    testing::MakeComponent(comp(), previous, testing::PresetColumns(), version());
  }

  static int VersionByte(const std::string& path) {
    const std::string head = ReadFile(path).substr(0, 0x15);
    return head.size() == 0x15 ? static_cast<unsigned char>(head[0x14]) : -1;
  }

  void ExpectSound(const std::string& path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(VersionByte(path), version() == 3 ? 0 : 1) << "the file changed format";
    const jet::IndexCheckResult check = jet::CheckAllIndexes(path, true);
    for (const auto& p : check.problems) ADD_FAILURE() << p;
  }
};

// mdb-export's rows of a table: the header and one line per row.
std::vector<std::string> ExportLines(const std::string& path, const std::string& table, const std::string& dir) {
  const std::string out = dir + "/export.csv";
  if (std::system(("mdb-export '" + path + "' " + table + " > '" + out + "'").c_str()) != 0) return {};
  std::vector<std::string> lines;
  std::string csv = ReadFile(out), line;
  for (char ch : csv) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  return lines;
}

TEST_P(FormatRun, RenamesAndTakeoverReadBackByMdbtools) {
  MakeInstallation(40);
  ExeResult r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text << ReadFile(error_log());
  EXPECT_FALSE(Exists(error_log())) << ReadFile(error_log());

  const Rows rows = ReadTable(comp(), "PRESET_DEFS");
  ASSERT_EQ(rows.size(), 40u);
  for (const auto& row : rows) {
    const int i = std::stoi(row[7]);  // offset_or_bitno = template row number
    SCOPED_TRACE("row " + std::to_string(i));
    // VisiWin32 naming: part 1 keeps its name, part 2 gets the machine; both taken over
    // from the previous rows of their other name.
    EXPECT_EQ(row[4], (i % 2 == 0 ? "" : "M1.") + ("Var" + std::to_string(i)));
    EXPECT_EQ((std::vector<std::string>(row.begin() + 10, row.end())),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(row[8], "Text of M1 " + std::to_string(i));
  }
  EXPECT_EQ(ReadTable(tmpl(), "PRESET_DEFS"), rows);
  ExpectSound(comp());
  ExpectSound(tmpl());

  if (std::system("command -v mdb-export >/dev/null 2>&1") != 0) GTEST_SKIP() << "mdb-export not installed";
  for (const std::string& file : {comp(), tmpl()}) {
    SCOPED_TRACE(file);
    const auto lines = ExportLines(file, "PRESET_DEFS", root);
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (size_t k = 0; k < rows.size(); ++k) {
      // The identifying texts, exactly as this engine reads them.
      EXPECT_NE(lines[k + 1].find("\"" + rows[k][4] + "\""), std::string::npos) << lines[k + 1];
      EXPECT_NE(lines[k + 1].find("\"" + rows[k][8] + "\""), std::string::npos) << lines[k + 1];
    }
  }
}

// Every run rebuilds PRESET_DEFS in both files (new table, rows copied, old table dropped,
// columns renamed): without reuse of the pages that frees, each run would add its size.
TEST_P(FormatRun, FifteenRunsLeaveBothFilesWithinFivePercentOfTheThird) {
  MakeInstallation(500);
  uintmax_t third_tmpl = 0, third_comp = 0;
  for (int run = 1; run <= 15; ++run) {
    ExeResult r = Run({});
    ASSERT_EQ(r.exit_code, 0) << "run " << run << ": " << r.stderr_text << ReadFile(error_log());
    if (run == 3) {
      third_tmpl = std::filesystem::file_size(tmpl());
      third_comp = std::filesystem::file_size(comp());
    }
  }
  const uintmax_t last_tmpl = std::filesystem::file_size(tmpl());
  const uintmax_t last_comp = std::filesystem::file_size(comp());
  std::printf("template %ju -> %ju bytes, component database %ju -> %ju bytes (runs 3 -> 15)\n", third_tmpl, last_tmpl,
              third_comp, last_comp);
  EXPECT_LE(last_tmpl * 100, third_tmpl * 105);
  EXPECT_LE(last_comp * 100, third_comp * 105);
  EXPECT_EQ(ReadTable(comp(), "PRESET_DEFS").size(), 500u);
  ExpectSound(comp());
  ExpectSound(tmpl());
}

INSTANTIATE_TEST_SUITE_P(Format, FormatRun, ::testing::Values(4, 3),
                         [](const auto& info) { return info.param == 3 ? "Access97" : "Access2000"; });

}  // namespace
}  // namespace tolvane
