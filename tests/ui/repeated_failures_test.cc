// Failures of one cause again and again (a file that refuses every row): one report, then
// only a count, written once per log when a different failure comes or the run ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_env.h"
#include "errors/trap.h"
#include "settings/program_state.h"
#include "ui/error_sub.h"

namespace tolvane {
namespace {

using platform::Answer;
using testing::ReadFile;
using testing::TestEnv;

constexpr const char* kReadOnly = "Cannot update.  Database or object is read-only.";

Failure ReadOnly(const std::string& file) { return Failure(3027, "DAO.Database", kReadOnly, file); }

// The entries of a log, split at CR LF.
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> out;
  const std::string text = ReadFile(log);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST(RepeatedFailures, OneReportPerCauseThenOneCountAtTheEnd) {
  TestEnv env({Answer::kYes, Answer::kYes, Answer::kYes});
  Trap trap("Rows");
  int steps_after = 0;
  for (int row = 0; row < 1000; ++row) {
    trap.Step([&] { throw ReadOnly("/p/Tolvane.mdb"); });
    trap.Step([&] { throw ReadOnly("/p/Tolvane_Source.mdb"); });  // another file: its own cause
    ++steps_after;
  }
  EXPECT_EQ(steps_after, 1000);
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(Entries(env.error_log()).size(), 2u);

  ReportRepeatedFailures();
  const std::string line = "Fehler in Tolvane / DAO.Database / Rows (Nr. 3027) :" + std::string(kReadOnly);
  EXPECT_EQ(
      Entries(env.error_log()),
      (std::vector<std::string>{line, line, line + " (999 more times on '/p/Tolvane.mdb', not reported one by one)",
                                line + " (999 more times on '/p/Tolvane_Source.mdb', not reported one by one)"}));
  // Taken once: a second end of the run adds nothing.
  ReportRepeatedFailures();
  EXPECT_EQ(Entries(env.error_log()).size(), 4u);
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(env.service_pack_log));
}

TEST(RepeatedFailures, ADifferentFailureComesAfterTheCountSoFar) {
  TestEnv env({Answer::kYes, Answer::kYes, Answer::kYes});
  Trap trap("Rows");
  for (int i = 0; i < 5; ++i) trap.Step([&] { throw ReadOnly("/p/Tolvane.mdb"); });
  trap.Step([&] {
    throw Failure(3045, "DAO.Workspace", "Could not use '/p/Tolvane.mdb'; file already in use.", "/p/Tolvane.mdb");
  });
  trap.Step([&] { throw ReadOnly("/p/Tolvane.mdb"); });  // known: counted again
  ReportRepeatedFailures();
  const auto entries = Entries(env.error_log());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_NE(entries[0].find("(Nr. 3027)"), std::string::npos);
  EXPECT_NE(entries[1].find("(4 more times on '/p/Tolvane.mdb'"), std::string::npos) << entries[1];
  EXPECT_NE(entries[2].find("(Nr. 3045)"), std::string::npos);
  EXPECT_NE(entries[3].find("(Nr. 3027)"), std::string::npos);
  EXPECT_NE(entries[3].find("(1 more time on"), std::string::npos) << entries[3];
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
}

// What is not the same cause, or whose first report did not let the run go on, is reported
// each time.
TEST(RepeatedFailures, OnlyTheSameCauseOnAKnownFileAfterAResumedReportIsCounted) {
  struct Case {
    const char* name;
    Failure second;
  } cases[] = {
      {"no file named", Failure(3027, "DAO.Database", kReadOnly)},
      {"other number", Failure(3026, "DAO.Database", kReadOnly, "/p/a.mdb")},
      {"other source", Failure(3027, "DAO.Recordset", kReadOnly, "/p/a.mdb")},
      {"other text", Failure(3027, "DAO.Database", "Disk full.", "/p/a.mdb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnv env({Answer::kYes, Answer::kYes, Answer::kYes});
    const Failure first = c.second.object().empty() ? Failure(3027, "DAO.Database", kReadOnly) : ReadOnly("/p/a.mdb");
    Trap trap("Op");
    trap.Step([&] { throw first; });
    trap.Step([&] { throw c.second; });
    trap.Step([&] { throw c.second; });
    EXPECT_EQ(env.dialogs.shown.size(), c.second.object().empty() ? 3u : 2u);
  }
  {
    // The very failure again from a step that does not name its file: counted on the file.
    TestEnv env({Answer::kYes, Answer::kYes});
    Trap trap("Op");
    trap.Step([&] { throw ReadOnly("/p/a.mdb"); });
    trap.Step([&] { throw Failure(3027, "DAO.Database", kReadOnly); });
    EXPECT_EQ(env.dialogs.shown.size(), 1u);
    ReportRepeatedFailures();
    EXPECT_NE(ReadFile(env.error_log()).find("(1 more time on '/p/a.mdb'"), std::string::npos);
  }
  // A fatal failure with boxes ends the run though its cause was resumed before.
  TestEnv env({Answer::kYes});
  Trap trap("Op");
  trap.Step([&] { throw ReadOnly("/p/a.mdb"); });
  EXPECT_THROW(trap.FatalStep([&] { throw ReadOnly("/p/a.mdb"); }), EndSignal);
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
}

TEST(RepeatedFailures, SilentRunCountsInBothLogs) {
  TestEnv env;
  State().start_mode = StartMode::kSilent;
  Trap trap("Rows");
  for (int row = 0; row < 3680; ++row) trap.Step([&] { throw ReadOnly("/p/Tolvane.mdb"); });
  ReportRepeatedFailures();
  const auto log = Entries(env.error_log());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("(3679 more times on '/p/Tolvane.mdb', not reported one by one)"), std::string::npos);
  const auto sp = Entries(env.service_pack_log);
  ASSERT_EQ(sp.size(), 2u);
  EXPECT_EQ(sp[0].rfind("! Fault Tolvane_Config: Unexpected error!", 0), 0u) << sp[0];
  EXPECT_EQ(sp[1], "! Fault Tolvane_Config: " + log[1]);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

}  // namespace
}  // namespace tolvane
