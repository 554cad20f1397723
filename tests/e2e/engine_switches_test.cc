// The shipped program never runs without its structure check or its journal: the
// measuring switches of the tools (TOLVANE_JET_NO_CHECK=1, TOLVANE_JET_NO_JOURNAL=1) do
// not reach it. A template with a damaged map is never written by it; the measuring build,
// which the switches do reach, writes into it, so the run would show a switch that got
// through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/damage.h"
#include "common/installation.h"
#include "common/mdb_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class EngineSwitches : public testing::Installation {
 protected:
  // Whether a silent run with both switches set wrote into the damaged template.
  bool RunWroteTheDamagedTemplate() {
    const std::string tmpl = program + "/Tolvane_Source.mdb", comp = program + "/Tolvane.mdb";
    fs::remove(tmpl);
    fs::remove(comp);
    testing::MakeTemplate(tmpl);
    testing::MakeComponent(comp, {testing::Preset(1, "Drive", 1, testing::Txt("Torque"), 1, "")});
    std::string damaged = testing::ReadFile(tmpl);
    testing::MarkUsedPageFree(tmpl, damaged, "Source_PRESET_DEFS");
    testing::WriteFile(tmpl, damaged);
    testing::ExeRun run;
    run.exe = program + "/Tolvane_Config";
    run.args = {"/EXTERNAL", "SILENT"};
    run.env = {"WEXEL_SERVICE_PACK_LOG=" + sp_log(), "TOLVANE_JET_NO_CHECK=1", "TOLVANE_JET_NO_JOURNAL=1"};
    run.cwd = root;
    const testing::ExeResult r = testing::RunExe(run);
    EXPECT_FALSE(r.timed_out);
    return testing::ReadFile(tmpl) != damaged;
  }
};

TEST_F(EngineSwitches, DoNotReachTheShippedProgram) {
  EXPECT_FALSE(RunWroteTheDamagedTemplate()) << "the shipped program wrote a damaged file";

  const std::string measuring = TOLVANE_MEASURING_EXE;
  if (measuring.empty()) GTEST_SKIP() << "no measuring build of the program";
  fs::copy_file(measuring, program + "/Tolvane_Config", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(RunWroteTheDamagedTemplate()) << "the switches did not reach even the measuring build";
}

}  // namespace
}  // namespace tolvane
