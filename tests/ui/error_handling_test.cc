// Failures through a trap to ErrorSub, installed as at the program's start: the log entry,
// the box or the service-pack entry, the answer that ends the program or lets the operation
// go on, and the failures the handling itself raises.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/test_env.h"
#include "errors/trap.h"
#include "settings/program_state.h"
#include "ui/error_sub.h"
#include "ui/main_window.h"

namespace tolvane {
namespace {

using platform::Answer;
using testing::ReadFile;
using testing::TestEnv;
using testing::Upper;

// A plain failure with number 11 and source "Src", for tests that need only some trapped failure.
Failure Boom() { return Failure(11, "Src", "Division by zero"); }

TEST(ErrorSub, ResumedFailureLogsAsksAndGoesOn) {
  TestEnv env({Answer::kYes});
  std::vector<int> ran;
  Trap trap("Op");
  // Each Step runs its lambda under the trap, and a failure in the second step does not skip the
  // third once the box is answered yes.
  trap.Step([&] { ran.push_back(1); });
  trap.Step([&] { throw Boom(); });
  trap.Step([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));

  // The entry is built from the component name, the failure's source, the trap's name and the
  // number, with the text after " :".
  EXPECT_EQ(ReadFile(env.error_log()), "Fehler in Tolvane / Src / Op (Nr. 11) :Division by zero\r\n");
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  const auto& box = env.dialogs.shown[0];
  EXPECT_EQ(box.text,
            "Unexpected error!\n\rDivision by zero\n\rError logged to \n\r" + Upper(env.error_log()) + "\n\rResume?");
  EXPECT_EQ(box.title, "Unexpected error");
  EXPECT_EQ(box.buttons, platform::Buttons::kYesNo);
  EXPECT_EQ(box.icon, platform::Icon::kCritical);
  EXPECT_EQ(box.default_button, 0);
}

TEST(ErrorSub, AnswerNoEndsAtOnce) {
  TestEnv env({Answer::kNo});
  bool later = false;
  // Answering no throws EndSignal out of Step, so nothing after it runs and the exit code marks an
  // end by failure.
  try {
    Trap trap("Op");
    trap.Step([&] { throw Boom(); });
    later = true;
    FAIL() << "the program should have ended";
  } catch (const EndSignal& end) {
    EXPECT_EQ(end.exit_code, exit_code::kEndedByFailure);
  }
  EXPECT_FALSE(later);
  EXPECT_NE(ReadFile(env.error_log()).find("(Nr. 11)"), std::string::npos);
}

TEST(ErrorSub, FatalShowsOkBoxAndEnds) {
  TestEnv env;
  // With boxes shown, FatalStep asks no Resume question and ends the run after the OK box.
  EXPECT_THROW(
      {
        Trap trap("Op");
        trap.FatalStep([&] { throw Failure(9999, "Tolvane_Config", "Database-Error - Contact Administrator!"); });
      },
      EndSignal);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].title, "Fatal error");
  EXPECT_EQ(env.dialogs.shown[0].buttons, platform::Buttons::kOk);
  EXPECT_EQ(env.dialogs.shown[0].text.find("Resume?"), std::string::npos);
}

TEST(ErrorSub, SilentRunLogsBothAndGoesOnEvenWhenFatal) {
  TestEnv env;
  // In a silent run even FatalStep returns. Nothing is shown, the error log gets the entry and the
  // service-pack log gets the box text.
  State().start_mode = StartMode::kSilent;
  int after = 0;
  Trap trap("Op");
  trap.FatalStep([&] { throw Failure(-2147217900, "DAO", "Bad"); });
  after = 1;
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(env.dialogs.shown.empty());
  // The negative number is written as it is, sign included.
  EXPECT_EQ(ReadFile(env.error_log()), "Fehler in Tolvane / DAO / Op (Nr. -2147217900) :Bad\r\n");
  EXPECT_EQ(ReadFile(env.service_pack_log), "! Fault Tolvane_Config: Unexpected error!\n\rBad\n\rError logged to \n\r" +
                                                Upper(env.error_log()) + "\r\n");
}

TEST(Trap, FailedConditionEntersItsBranch) {
  TestEnv env({Answer::kYes});
  Trap trap("Op");
  bool entered = false;
  // When the condition itself fails and the failure is resumed, Test returns true, so the branch
  // is entered.
  if (trap.Test([]() -> bool { throw Boom(); })) entered = true;
  EXPECT_TRUE(entered);
}

TEST(Trap, ALogThatCannotBeWrittenGoesToTheFallbackAndTheRunKeepsItsCourse) {
  TestEnv env({Answer::kYes});
  std::vector<std::string> ran;
  auto inner = [&] {
    Trap trap("Inner");
    std::filesystem::create_directory(env.error_log());  // a folder where the log should be
    // Writing the log then fails because its path is a folder. The fallback log gets that failure
    // together with the entry meant for the error log.
    trap.Step([&] { throw Boom(); });
    ran.push_back("inner went on");
  };
  Trap outer("Outer");
  // The inner trap handles both its own failure and the failed logging, so the outer trap sees
  // nothing and no " / Outer " entry appears.
  outer.Step([&] { inner(); });
  ran.push_back("outer went on");
  EXPECT_EQ(ran, (std::vector<std::string>{"inner went on", "outer went on"}));
  const std::string fallback = ReadFile(env.fallback_log());
  EXPECT_NE(fallback.find(env.error_log() + ": (Nr. "), std::string::npos) << fallback;
  EXPECT_NE(fallback.find("Fehler in Tolvane / Src / Inner (Nr. 11)"), std::string::npos) << fallback;
  EXPECT_EQ(fallback.find(" / Outer "), std::string::npos) << fallback;
  ASSERT_EQ(env.dialogs.shown.size(), 1u);  // the box as it would be
  EXPECT_EQ(env.dialogs.shown[0].title, "Unexpected error");
}

TEST(Trap, AnIntegratedRunWithoutLogfileLogsToTheFallback) {
  TestEnv env;
  // An integrated run with no /LOGFILE on its command line has no error log, so the entry goes to
  // the fallback log behind an access-error note.
  State().start_mode = StartMode::kIntegrated;
  Trap trap("Only");
  trap.Step([&] { throw Boom(); });
  const std::string fallback = ReadFile(env.fallback_log());
  EXPECT_NE(
      fallback.find("(no log file named): (Nr. 75) Path/File access error: Fehler in Tolvane / Src / Only (Nr. 11)"),
      std::string::npos)
      << fallback;
  // Written as an entry: the time first, CR LF at its end.
  EXPECT_TRUE(std::regex_search(fallback, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "))) << fallback;
  EXPECT_EQ(fallback.substr(fallback.size() - 2), "\r\n");
}

TEST(Trap, AFailureNoTrapTookIsShownOrLogged) {
  TestEnv env;
  // A failure that no trap took is shown in an OK box, with its two parts separated by a blank
  // line.
  ShowUntrappedFailure("Run-time error '70':", "Permission denied");
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].title, "Tolvane_Config");
  EXPECT_EQ(env.dialogs.shown[0].text, "Run-time error '70':\n\r\n\rPermission denied");
  EXPECT_EQ(env.dialogs.shown[0].icon, platform::Icon::kCritical);
  EXPECT_EQ(env.dialogs.shown[0].buttons, platform::Buttons::kOk);
  // In silent mode the box is replaced by a fallback-log entry that joins both parts with a space.
  State().start_mode = StartMode::kSilent;
  ShowUntrappedFailure("Run-time error '70':", "Permission denied");
  EXPECT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_NE(ReadFile(env.fallback_log()).find(" Run-time error '70': Permission denied\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
