// The engine's shared pages and equality hashes change nothing a run does: the same
// installation run with them and with the plain engine (TOLVANE_JET_PLAIN=1: every open
// reads its file afresh, every query scans) gives the same databases, row by row, and the
// same logs, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/installation.h"
#include "common/mdb_fixture.h"

namespace tolvane {
namespace {

using testing::Nul;
using testing::Preset;
using testing::Txt;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kRows = 300;

class PlainPath : public testing::Installation {
 protected:
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }

  // A template of kRows rows and a previous database whose rows are mostly the generated
  // names in the other naming system, in another order, tuned; with a name holding a
  // double quote, a key twice in the template (only the first takes the values over) and
  // twice in the previous table (the later values win), rows that match nothing, a Null
  // name and a part no pattern has (a failure the log reports).
  void LayOut() {
    std::filesystem::remove(tmpl());
    std::filesystem::remove(comp());
    std::vector<std::vector<jet::Value>> source, previous;
    for (int i = 1; i <= kRows; ++i) {
      const std::string name = i == 7 ? "Q\"uote" : "V" + std::to_string(i);
      const int16_t part = i == 50 ? 51 : 2;
      source.push_back(
          Preset(i * 10, i % 3 ? "Drive" : "Axis", part, i == 60 ? Nul() : Txt(name), i % 5, "T ###machine"));
    }
    for (int k = 0; k < kRows; ++k) {
      const int i = (k * 37) % kRows + 1;
      const std::string name = i == 7 ? "Q\"uote" : "V" + std::to_string(i);
      const std::string old = i % 10 ? "ChM1_" + name : "Old" + name;
      previous.push_back(
          Preset(k + 1, i % 3 ? "Drive" : "Axis", 2, Txt(old), i % 5, "old", i, i + 100, i / 2.0, i + 50, 3));
    }
    source.push_back(Preset(kRows * 10 + 5, "Axis", 2, Txt("V3"), 3, "again"));
    previous.push_back(Preset(kRows + 1, "Drive", 2, Txt("ChM1_V1"), 1, "second", 9, 9, 9, 9, 9));
    testing::MakeTemplate(tmpl(), source);
    testing::MakeComponent(comp(), previous);
    testing::WriteFile(cfg(), std::string(Installation::kCfg) + "DataBaseAdditionalFields=text,page_name\r\n");
    std::filesystem::remove(error_log());
    std::filesystem::remove(sp_log());
  }

  struct Outcome {
    int exit_code = -1;
    Rows presets, generated_in_template, source;
    std::string error_log, sp_log;
  };

  Outcome RunWith(bool plain) {
    LayOut();
    testing::ExeRun run;
    run.exe = program + "/Tolvane_Config";
    run.args = {"/EXTERNAL", "SILENT"};
    run.env = {"WEXEL_SERVICE_PACK_LOG=" + sp_log()};
    if (plain) run.env.push_back("TOLVANE_JET_PLAIN=1");
    run.cwd = root;
    Outcome o;
    o.exit_code = testing::RunExe(run).exit_code;
    o.presets = testing::ReadTable(comp(), "PRESET_DEFS");
    o.generated_in_template = testing::ReadTable(tmpl(), "PRESET_DEFS");
    o.source = testing::ReadTable(comp(), "Source_PRESET_DEFS");
    o.error_log = Exists(error_log()) ? testing::ReadFile(error_log()) : "(none)";
    o.sp_log = Exists(sp_log()) ? testing::ReadFile(sp_log()) : "(none)";
    return o;
  }
};

TEST_F(PlainPath, GivesTheSameDatabasesAndLogs) {
  const Outcome fast = RunWith(false);
  const Outcome plain = RunWith(true);

  ASSERT_EQ(fast.exit_code, 0);
  EXPECT_EQ(plain.exit_code, fast.exit_code);
  ASSERT_EQ(fast.presets.size(), plain.presets.size());
  for (size_t r = 0; r < fast.presets.size(); ++r) EXPECT_EQ(fast.presets[r], plain.presets[r]) << "row " << r;
  EXPECT_EQ(fast.generated_in_template, plain.generated_in_template);
  EXPECT_EQ(fast.source, plain.source);
  EXPECT_EQ(fast.error_log, plain.error_log);
  EXPECT_EQ(fast.sp_log, plain.sp_log);

  // The run did the work the comparison is about: renamed rows taken over (the first of a
  // duplicate, the quoted name too), the unmatched row left at the template's values, and
  // the failure of the unknown part in the log.
  ASSERT_EQ(fast.presets.size(), static_cast<size_t>(kRows + 1));
  auto row_of = [&](const std::string& var_name, size_t nth = 0) -> const std::vector<std::string>* {
    for (const auto& row : fast.presets) {
      if (row[4] == var_name && nth-- == 0) return &row;
    }
    return nullptr;
  };
  const auto* twice_before = row_of("M1.V1");
  ASSERT_NE(twice_before, nullptr);
  EXPECT_EQ((std::vector<std::string>(twice_before->begin() + 10, twice_before->end() - 1)),
            (std::vector<std::string>{"9", "9", "9", "9"}));
  const auto* first = row_of("M1.V3");
  const auto* second = row_of("M1.V3", 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ((std::vector<std::string>(first->begin() + 10, first->end() - 1)),
            (std::vector<std::string>{"3", "103", "1.5", "53"}));
  EXPECT_EQ((*second)[10], "0");
  const auto* quoted = row_of("M1.Q\"uote");
  ASSERT_NE(quoted, nullptr);
  EXPECT_EQ((*quoted)[10], "7");
  const auto* unmatched = row_of("M1.V10");
  ASSERT_NE(unmatched, nullptr);
  EXPECT_EQ((*unmatched)[10], "0");
  EXPECT_NE(fast.error_log.find("CreateRecordSets"), std::string::npos) << fast.error_log;
}

}  // namespace
}  // namespace tolvane
