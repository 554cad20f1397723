// The takeover report: what a run carried over from the previous database, written beside
// the component database in every start mode, and nothing else of the run changed by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/installation.h"
#include "common/mdb_fixture.h"

namespace tolvane {
namespace {

using testing::ExeResult;
using testing::Nul;
using testing::Preset;
using testing::ReadFile;
using testing::ReadTable;
using testing::Txt;
using testing::WriteFile;

class TakeoverReport : public testing::Installation {
 protected:
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }
  std::string report() const { return program + "/Tolvane_Takeover.txt"; }

  // The report less its first line, which carries the time; that line is checked apart.
  std::string Body(const std::string& mode) {
    const std::string text = ReadFile(report());
    const size_t eol = text.find("\r\n");
    EXPECT_NE(eol, std::string::npos) << text;
    if (eol == std::string::npos) return text;
    EXPECT_TRUE(std::regex_match(text.substr(0, eol),
                                 std::regex("Takeover of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, " + mode)))
        << text.substr(0, eol);
    return text.substr(eol + 2);
  }

  static std::string Header(const std::string& previous, int read, int taken, int not_taken, int duplicated,
                            int fresh) {
    return "Previous database: " + previous + "\r\nOld rows read: " + std::to_string(read) +
           "\r\nTaken over: " + std::to_string(taken) + "\r\nNot taken over: " + std::to_string(not_taken) +
           "\r\nMatched more than one new row: " + std::to_string(duplicated) +
           "\r\nNew rows without an old row: " + std::to_string(fresh) + "\r\n\r\n";
  }
  static constexpr const char* kNotTakenHead =
      "Not taken over\r\nmachine_type\tvar_name\toffset_or_bitno\tabs_min\tabs_max\tmin\tmax\tpass\r\n";
  static constexpr const char* kDuplicateHead =
      "\r\nMatched more than one new row\r\nmachine_type\tvar_name\toffset_or_bitno\tnew rows\r\n";

  // Five template rows of part 1 (names kept as they are): a duplicate key, a name with a
  // double quote, and one row no old row has.
  void MakeTemplate() {
    std::filesystem::remove(tmpl());
    testing::MakeTemplate(tmpl(),
                          {Preset(1, "Drive", 1, Txt("A"), 0, "first"), Preset(2, "Drive", 1, Txt("A"), 0, "duplicate"),
                           Preset(3, "Drive", 1, Txt("Q\"uote"), 0, "quote"), Preset(4, "Axis", 1, Txt("B"), 1, "b"),
                           Preset(5, "Axis", 1, Txt("C"), 2, "c")});
  }
  // Six old rows: three find a new row (one of them two), three find none.
  void MakeComponent() {
    auto null_max = Preset(6, "Axis", 1, Txt("B"), 1, "", 1, 1, 1, 1, 1);
    null_max[11] = Nul();
    auto null_min = Preset(5, "Axis", 1, Txt("Ölmühle"), 3, "");
    null_min[12] = Nul();
    testing::MakeComponent(comp(), {Preset(9, "Drive", 1, Txt("A"), 0, "", 1, 2, 3, 4, 5),
                                    Preset(8, "Nowhere", 1, Txt("A"), 0, "", 6, 6, 6, 6, 6),
                                    Preset(7, "Drive", 1, Txt("Q\"uote"), 0, "", 7, 7, 7, 7, 7), null_max, null_min,
                                    Preset(4, "Axis", 1, Txt("O'Brien"), 1, "", 1.5, 2.25, 0, 50, 3)});
  }
};

TEST_F(TakeoverReport, CountsAndListsTheRowsThatDidNotSurvive) {
  MakeTemplate();
  MakeComponent();
  ExeResult r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_FALSE(Exists(error_log())) << ReadFile(error_log());
  // In the single-byte code page, lines ending CR LF, a Null written as nothing.
  EXPECT_EQ(Body("Standalone"), Header(comp(), 6, 3, 3, 1, 1) + kNotTakenHead +
                                    "Nowhere\tA\t0\t6\t6\t6\t6\t6\r\n"
                                    "Axis\t\xD6lm\xFChle\t3\t0\t100\t\t50\t0\r\n"
                                    "Axis\tO'Brien\t1\t1.5\t2.25\t0\t50\t3\r\n" +
                                    kDuplicateHead + "Drive\tA\t0\t2\r\n");
  // What the report says was taken over is what the table holds.
  auto rows = ReadTable(comp(), "PRESET_DEFS");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][10], "1");
  EXPECT_EQ(rows[1][10], "0");  // only the first duplicate
  EXPECT_EQ(rows[2][14], "7");
  EXPECT_EQ(rows[3][11], "<null>");
}

TEST_F(TakeoverReport, WrittenInEveryModeAndForAnEmptyOldTable) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;
    bool empty_old_table;
  };
  const std::vector<Case> cases = {
      {{}, "Standalone", true},
      {{"/EXTERNAL", "SILENT"}, "Silent", false},
      {{"/EXTERNAL", "ZRBCFG", "/LOGFILE", "log.txt"}, "Integrated", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MakeTemplate();
    std::filesystem::remove(comp());
    if (c.empty_old_table) {
      testing::MakeComponent(comp(), {});
    } else if (c.mode == "Integrated") {
      // The machine copy replaces the component database first; its rows are the old ones.
      std::filesystem::create_directories(root + "/Save/Tolvane");
      std::filesystem::remove(root + "/Save/Tolvane/Tolvane.mdb");
      testing::MakeComponent(root + "/Save/Tolvane/Tolvane.mdb",
                             {Preset(1, "Axis", 1, Txt("C"), 2, "", 4, 4, 4, 4, 4)});
    } else {
      MakeComponent();
    }
    ExeResult r = Run(c.args);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    if (c.empty_old_table) {
      EXPECT_EQ(Body(c.mode), Header(comp(), 0, 0, 0, 0, 5) + kNotTakenHead + kDuplicateHead);
    } else if (c.mode == "Integrated") {
      EXPECT_EQ(Body(c.mode), Header(comp(), 1, 1, 0, 0, 4) + kNotTakenHead + kDuplicateHead);
    } else {
      EXPECT_NE(Body(c.mode).find(Header(comp(), 6, 3, 3, 1, 1)), std::string::npos);
    }
  }
}

TEST_F(TakeoverReport, LeavesLogsDatabasesAndStampAsTheyWouldBe) {
  // A silent run with a failure in the takeover (an old pass too large for the new column,
  // logged in both logs), once where the report cannot be written and once where it is.
  struct Outcome {
    int exit_code;
    std::string sp_log, error_log, cfg, report_kind;
    std::vector<std::vector<std::string>> comp, tmpl;
  };
  auto run_once = [&](bool report_blocked) {
    std::filesystem::remove_all(report());
    std::filesystem::remove(sp_log());
    std::filesystem::remove(error_log());
    std::filesystem::remove(comp());
    WriteFile(cfg(), kCfg);
    if (report_blocked) std::filesystem::create_directories(report());
    MakeTemplate();
    auto long_pass = testing::PresetColumns();
    long_pass[14] = {"pass", testing::DataType::kLong, 4};
    auto row = Preset(9, "Drive", 1, Txt("A"), 0, "", 1, 2, 3, 4);
    row[14] = testing::Lng(40000);
    testing::MakeComponent(comp(), {row}, long_pass);
    ExeResult r = Run({"/EXTERNAL", "SILENT"});
    return Outcome{r.exit_code,
                   ReadFile(sp_log()),
                   ReadFile(error_log()),
                   ReadFile(cfg()),
                   std::filesystem::is_directory(report()) ? "folder" : "file",
                   ReadTable(comp(), "PRESET_DEFS"),
                   ReadTable(tmpl(), "PRESET_DEFS")};
  };
  const Outcome blocked = run_once(true);
  const Outcome written = run_once(false);
  EXPECT_EQ(blocked.report_kind, "folder");
  EXPECT_EQ(written.report_kind, "file");
  EXPECT_EQ(written.exit_code, 0);
  EXPECT_EQ(blocked.exit_code, written.exit_code);
  EXPECT_NE(written.sp_log.find("Data type conversion error."), std::string::npos) << written.sp_log;
  EXPECT_NE(written.error_log.find("(Nr. 3421) :Data type conversion error."), std::string::npos) << written.error_log;
  EXPECT_EQ(blocked.sp_log, written.sp_log);
  EXPECT_EQ(blocked.error_log, written.error_log);
  EXPECT_EQ(blocked.cfg, written.cfg);
  EXPECT_EQ(blocked.comp, written.comp);
  EXPECT_EQ(blocked.tmpl, written.tmpl);
  EXPECT_NE(ReadFile(report()).find("Old rows read: 1\r\nTaken over: 1\r\n"), std::string::npos);
}

TEST_F(TakeoverReport, ARunEndedDuringTheTakeoverStillWritesIt) {
  // An additional field the new table lacks ends the run at the first old row.
  MakeTemplate();
  MakeComponent();
  WriteFile(cfg(), std::string(kCfg) + "DataBaseAdditionalFields=text,nothing\r\n");
  ExeResult r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Body("Standalone").substr(0, Header(comp(), 6, 0, 6, 0, 5).size()), Header(comp(), 6, 0, 6, 0, 5));
}

}  // namespace
}  // namespace tolvane
