// The trap on its own, with a handler of the test's: what the handler is told, and what its
// answer does. (With ErrorSub as the handler: tests/ui/error_handling_test.cc.)
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "errors/trap.h"

namespace tolvane {
namespace {

struct Report {
  int32_t number;
  std::string source, proc_name;
  bool fatal;
};

// Installs a handler that records each report and answers `go_on`; removed afterwards.
class RecordingHandler {
 public:
  RecordingHandler() {
    SetFailureHandler([this](const Failure& f, const std::string& proc_name, bool fatal) {
      reports.push_back({f.number(), f.source(), proc_name, fatal});
      return go_on;
    });
  }
  ~RecordingHandler() { SetFailureHandler({}); }

  std::vector<Report> reports;
  bool go_on = true;
};

TEST(Trap, HandsEachFailureToTheInstalledHandler) {
  RecordingHandler handler;
  Trap trap;
  std::vector<int> ran;
  trap.Step([] { throw Failure(11, "Src", "Division by zero"); });
  trap.SetName("Op");
  trap.FatalStep([] { throw std::out_of_range("index"); });
  ran.push_back(1);
  handler.go_on = false;
  EXPECT_THROW(trap.Step([] { throw Failure(5, "Src", "Invalid"); }), EndSignal);
  ran.push_back(2);

  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  ASSERT_EQ(handler.reports.size(), 3u);
  EXPECT_EQ(handler.reports[0].number, 11);
  EXPECT_EQ(handler.reports[0].proc_name, "");  // named late: earlier failures have no name
  EXPECT_FALSE(handler.reports[0].fatal);
  EXPECT_EQ(handler.reports[1].number, err::kSubscriptOutOfRange);  // std::out_of_range
  EXPECT_EQ(handler.reports[1].source, kRuntimeSource);
  EXPECT_EQ(handler.reports[1].proc_name, "Op");
  EXPECT_TRUE(handler.reports[1].fatal);
  EXPECT_EQ(handler.reports[2].number, 5);
}

TEST(Trap, WithoutAHandlerEveryFailureEndsTheProgram) {
  SetFailureHandler({});
  bool later = false;
  try {
    Trap trap("Op");
    trap.Step([] { throw Failure(11, "Src", "Division by zero"); });
    later = true;
  } catch (const EndSignal& end) {
    EXPECT_EQ(end.exit_code, exit_code::kEndedByFailure);
  }
  EXPECT_FALSE(later);
}

}  // namespace
}  // namespace tolvane
