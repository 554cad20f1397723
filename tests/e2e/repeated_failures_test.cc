// A file that fails the run on every row: one report per cause and one count, not a box
// and an entry per row; a writers' lock another process holds is waited for once, not
// once per row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>

#include "common/installation.h"
#include "common/mdb_fixture.h"

namespace tolvane {
namespace {

using testing::Preset;
using testing::Txt;

constexpr int kRows = 300;

class RepeatedFailures : public testing::Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    std::vector<std::vector<jet::Value>> rows;
    for (int i = 1; i <= kRows; ++i) rows.push_back(Preset(i, "Drive", 1, Txt("V" + std::to_string(i)), i, "t"));
    testing::MakeTemplate(tmpl(), rows);
    testing::MakeComponent(comp(), {Preset(1, "Drive", 1, Txt("V7"), 7, "", 4, 4, 4, 4, 4)});
    // A first run gives both databases the table, so the takeover has rows to refuse.
    ASSERT_EQ(Run({"/EXTERNAL", "SILENT"}).exit_code, 0);
    std::remove(error_log().c_str());
    std::remove(sp_log().c_str());
  }

  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }

  // Every box answered Yes; a run that waited for a lock on every row is stopped.
  testing::ExeResult RunLong(std::vector<std::string> args) {
    testing::ExeRun run;
    run.exe = program + "/Tolvane_Config";
    run.args = std::move(args);
    for (int i = 0; i < 100; ++i) run.stdin_text += "y\n";
    run.env = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + sp_log(), "TMPDIR=" + root};
    run.cwd = root;
    run.timeout_seconds = 300;
    return testing::RunExe(run);
  }
};

std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(testing::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Fehler in ", 0) == 0) out.push_back(line);
  }
  return out;
}

size_t Boxes(const std::string& stderr_text) {
  size_t n = 0;
  for (size_t at = stderr_text.find("=== Unexpected error ==="); at != std::string::npos;
       at = stderr_text.find("=== Unexpected error ===", at + 1))
    ++n;
  return n;
}

// The largest count of a "(N more times on '<file>'" entry.
long LargestCount(const std::vector<std::string>& entries, const std::string& file) {
  long most = 0;
  const std::regex count("\\((\\d+) more times? on '" +
                         std::regex_replace(file, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                         "', not reported one by one\\)$");
  for (const auto& e : entries) {
    std::smatch m;
    if (std::regex_search(e, m, count)) most = std::max(most, std::stol(m[1]));
  }
  return most;
}

// No lock file can be made beside the template: it opens for reading only and refuses
// every row (thousands of failures before they were counted).
TEST_F(RepeatedFailures, ATemplateThatRefusesEveryRowGivesOneReportPerCause) {
  std::filesystem::create_directory(program + "/Tolvane_Source.ldb");
  const std::string before = testing::ReadFile(comp());
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "standalone");
    std::remove(error_log().c_str());
    const auto r = RunLong(silent ? std::vector<std::string>{"/EXTERNAL", "SILENT"} : std::vector<std::string>{});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3);
    const auto entries = Entries(error_log());
    std::vector<std::string> reported;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(reported),
                 [](const std::string& e) { return e.find(" not reported one by one)") == std::string::npos; });
    EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), reported.size())
        << "a failure reported twice:\n"
        << testing::ReadFile(error_log());
    EXPECT_LT(entries.size(), 20u);
    EXPECT_GE(LargestCount(entries, tmpl()), kRows - 1);
    if (silent) {
      EXPECT_EQ(Boxes(r.stderr_text), 0u);
      EXPECT_NE(testing::ReadFile(sp_log()).find("more times on '" + tmpl() + "'"), std::string::npos);
    } else {
      EXPECT_EQ(Boxes(r.stderr_text), reported.size());  // the counted ones show none
    }
    EXPECT_EQ(testing::ReadFile(comp()), before) << "the component database was replaced";
  }
}

// Another process holds the component database's writers' lock all through the run: found
// before the run changes anything, so there is nothing left to count.
TEST_F(RepeatedFailures, AHeldLockIsWaitedForOnceAndReportedOnce) {
  const std::string lock_file = program + "/Tolvane.ldb";
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
  const std::string before = testing::ReadFile(comp());
  const auto r = RunLong({});
  ::close(fd);
  ASSERT_FALSE(r.timed_out) << "a wait for the lock on every row";
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(testing::ReadFile(comp()), before);
  const auto entries = Entries(error_log());
  int reported = 0, counts = 0;
  for (const auto& e : entries) {
    if (e.find("(Nr. 3045) :Could not use '" + comp() + "'") == std::string::npos) continue;
    (e.find(" not reported one by one)") == std::string::npos ? reported : counts)++;
  }
  EXPECT_EQ(reported, 1) << testing::ReadFile(error_log());
  EXPECT_EQ(counts, 0);
}

}  // namespace
}  // namespace tolvane
