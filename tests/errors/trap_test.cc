// The trap's steps: a failed condition counts as true, a failure inside the handler is
// the caller's, and a failure no trap takes leaves the program.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "errors/trap.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

using platform::Answer;
using testing::ReadFile;
using testing::TestEnv;

Failure Boom() { return Failure(11, "Src", "Division by zero"); }

TEST(Trap, FailedConditionEntersItsBranch) {
  TestEnv env({Answer::kYes});
  Trap trap("Op");
  bool entered = false;
  if (trap.Test([]() -> bool { throw Boom(); })) entered = true;
  EXPECT_TRUE(entered);
}

TEST(Trap, LogFailureInHandlerReachesCallerWhichReportsIt) {
  TestEnv env({Answer::kYes});
  std::vector<std::string> ran;
  auto inner = [&] {
    Trap trap("Inner");
    // The inner report's log write fails once; the caller's report is written.
    std::filesystem::create_directory(env.error_log());  // a folder where the log should be
    trap.Step([&] { throw Boom(); });
    ran.push_back("inner went on");
  };
  Trap outer("Outer");
  outer.Step([&] {
    try {
      inner();
    } catch (...) {
      std::filesystem::remove(env.error_log());
      throw;
    }
  });
  ran.push_back("outer went on");
  EXPECT_EQ(ran, (std::vector<std::string>{"outer went on"}));
  std::string log = ReadFile(env.error_log());
  EXPECT_NE(log.find(" / Outer (Nr. "), std::string::npos) << log;
  EXPECT_EQ(log.find(" / Inner "), std::string::npos) << log;
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
}

TEST(Trap, UncaughtFailureWithoutAnyTrapEscapes) {
  TestEnv env;
  State().IntegratedMode = true;
  EXPECT_THROW(
      {
        Trap trap("Only");
        trap.Step([&] { throw Boom(); });
      },
      Failure);
}

}  // namespace
}  // namespace tolvane
