// Two runs of the program on one installation at the same moment: the second waits for the
// first's lock or reports that the file is in use; neither damages a file or loses a tuned
// value, so after each pair both databases hold exactly what one run alone gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "common/installation.h"
#include "common/mdb_fixture.h"
#include "jet/check.h"
#include "jet/page/lock.h"
#include "jet/structure.h"

namespace tolvane {
namespace {

using testing::Preset;
using testing::ReadTable;
using testing::Txt;

class ConcurrentRuns : public testing::Installation {
 protected:
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }

  testing::ExeRun Runner() const {
    testing::ExeRun run;
    run.exe = program + "/Tolvane_Config";
    for (int i = 0; i < 40; ++i) run.stdin_text += "y\n";  // go on at every report
    run.env = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + sp_log()};
    run.cwd = root;
    run.timeout_seconds = 120;
    return run;
  }
};

void ExpectSound(const std::string& path) {
  jet::Pager pager(jet::File::Open(path));
  for (const auto& p : jet::CheckStructure(pager, jet::StructureDepth::kFull)) ADD_FAILURE() << path << ": " << p;
  for (const auto& p : jet::CheckAllIndexes(path, true).problems) ADD_FAILURE() << path << ": " << p;
  if (std::system("command -v mdb-export >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("mdb-export '" + path + "' PRESET_DEFS >/dev/null").c_str()), 0) << path;
  }
}

TEST_F(ConcurrentRuns, NeitherDamagesAFileNorLosesAValue) {
  std::vector<std::vector<jet::Value>> rows;
  for (int i = 1; i <= 400; ++i) rows.push_back(Preset(i, "Drive", 1, Txt("V" + std::to_string(i)), i, "t"));
  testing::MakeTemplate(tmpl(), rows);
  testing::MakeComponent(comp(), {Preset(1, "Drive", 1, Txt("V7"), 7, "", 4, 4, 4, 4, 4),
                                  Preset(2, "Drive", 1, Txt("V300"), 300, "", 9, 9, 9, 9, 9)});
  ASSERT_EQ(testing::RunExe(Runner()).exit_code, 0);
  const auto want = ReadTable(comp(), "PRESET_DEFS");
  ASSERT_EQ(want.size(), 400u);
  EXPECT_EQ(want[6][10], "4");
  EXPECT_EQ(want[299][10], "9");

  int waited_or_reported = 0;
  for (int pair = 0; pair < 10; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    std::remove(error_log().c_str());
    pid_t runners[2];
    int results[2];  // read end of each runner's pipe
    for (int k = 0; k < 2; ++k) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      runners[k] = fork();
      if (runners[k] == 0) {
        // Each run watched by a process of its own, which passes on its exit code.
        ::close(fds[0]);
        const testing::ExeResult r = testing::RunExe(Runner());
        const int code = r.timed_out ? 999 : r.exit_code;
        ::_exit(::write(fds[1], &code, sizeof code) == sizeof code ? 0 : 1);
      }
      ::close(fds[1]);
      results[k] = fds[0];
    }
    for (int k = 0; k < 2; ++k) {
      int code = -1;
      EXPECT_EQ(::read(results[k], &code, sizeof code), static_cast<ssize_t>(sizeof code));
      ::close(results[k]);
      ::waitpid(runners[k], nullptr, 0);
      EXPECT_TRUE(code == 0 || code == 1) << "run " << k << " ended with " << code;
    }
    if (!testing::ReadFile(error_log()).empty()) ++waited_or_reported;
    ExpectSound(tmpl());
    ExpectSound(comp());
    EXPECT_EQ(ReadTable(comp(), "PRESET_DEFS"), want);
    EXPECT_EQ(ReadTable(tmpl(), "PRESET_DEFS"), want);
    EXPECT_FALSE(Exists(comp() + ".tmp-copy"));
  }
  std::fprintf(stderr, "[ pairs    ] 10 pairs, %d with a run that reported the other's lock\n", waited_or_reported);
}

// Another process that writes a database (it holds its lock file) is found before the run
// changes anything: one 3045 naming the file, both databases as they were, exit code 3.
TEST_F(ConcurrentRuns, ADatabaseAnotherProcessWritesIsReportedOnceAndLeftAlone) {
  testing::MakeTemplate(tmpl(), {Preset(1, "Drive", 1, Txt("V1"), 1, "t")});
  testing::MakeComponent(comp(), {Preset(1, "Drive", 1, Txt("V1"), 1, "", 4, 4, 4, 4, 4)});
  for (const std::string& held : {tmpl(), comp()}) {
    SCOPED_TRACE(held);
    std::remove(error_log().c_str());
    const std::string tmpl_before = testing::ReadFile(tmpl()), comp_before = testing::ReadFile(comp());
    testing::ExeResult r;
    {
      // fcntl locks belong to a process: this test's lock holds off the program's.
      auto lock = jet::FileLock::Acquire(held, jet::FileLock::Mode::kExclusive, 0);
      testing::ExeRun run = Runner();
      run.env.push_back("TOLVANE_LOCK_WAIT_MS=100");
      r = testing::RunExe(run);
    }
    EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
    EXPECT_EQ(testing::ReadFile(tmpl()), tmpl_before);
    EXPECT_EQ(testing::ReadFile(comp()), comp_before);
    const std::string log = testing::ReadFile(error_log());
    EXPECT_EQ(
        log, "Fehler in Tolvane / DAO.Workspace /  (Nr. 3045) :Could not use '" + held + "'; file already in use.\r\n");
  }
}

}  // namespace
}  // namespace tolvane
