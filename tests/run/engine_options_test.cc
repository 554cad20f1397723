// The engine's options of the shipped program, as main builds them from the environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "run/engine_options.h"

namespace tolvane {
namespace {

// The map is moved into the lambda, so the pointers from c_str stay valid as long as the lookup
// lives; an absent name gives nullptr, as for an unset variable.
EnvironmentLookup Environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// Each value, including "0" and the empty one, is given to both switches, and none of them may
// turn journal or structure check off.
TEST(ProgramEngineOptions, JournalAndCheckStayOnWhateverTheEnvironmentSays) {
  for (const char* off : {"1", "0", "yes", ""}) {
    SCOPED_TRACE(off);
    const jet::Options o = ProgramEngineOptions(Environment({{"TOLVANE_JET_NO_JOURNAL", off},
                                                             {"TOLVANE_JET_NO_CHECK", off},
                                                             {"TOLVANE_JET_PLAIN", "1"},
                                                             {"TOLVANE_LOCK_WAIT_MS", "300"}}));
    EXPECT_TRUE(o.journal);
    EXPECT_TRUE(o.structure_check);
    // What a user may set still comes through.
    EXPECT_TRUE(o.plain_path);
    EXPECT_EQ(o.lock_wait_ms, 300);
  }
  // Before main sets them, the run's options are the safe ones too.
  EXPECT_TRUE(EngineOptions().journal);
  EXPECT_TRUE(EngineOptions().structure_check);
}

TEST(ProgramEngineOptions, NothingSetGivesTheDefaults) {
  // An empty environment must give exactly the default-constructed options; the next two lines fix
  // those defaults as 2000 ms and plain path off.
  EXPECT_EQ(ProgramEngineOptions(Environment({})), jet::Options());
  EXPECT_EQ(jet::Options().lock_wait_ms, 2000);
  EXPECT_FALSE(jet::Options().plain_path);
}

// Only the empty text and exactly "0" mean off; "00" is on, so the value is compared as text, not
// parsed as a number.
TEST(ProgramEngineOptions, PlainPathOnAnyValueButEmptyOrZero) {
  const std::map<std::string, bool> cases = {{"1", true}, {"yes", true}, {"00", true}, {"0", false}, {"", false}};
  for (const auto& [value, plain] : cases) {
    EXPECT_EQ(ProgramEngineOptions(Environment({{"TOLVANE_JET_PLAIN", value}})).plain_path, plain) << value;
  }
}

// Only plain digits from 0 to 86400000 are taken; a sign, blank, unit, fraction or anything above
// that limit falls back to 2000, e.g. "86400001" gives 2000.
TEST(ProgramEngineOptions, LockWaitIsAWholeNumberOfMillisecondsElseTwoSeconds) {
  const std::map<std::string, int> cases = {
      {"300", 300}, {"0", 0},        {"86400000", 86400000}, {"86400001", 2000}, {"99999999999", 2000},
      {"", 2000},   {"abc", 2000},   {"-5", 2000},           {"+5", 2000},       {" 5", 2000},
      {"5 ", 2000}, {"300ms", 2000}, {"1.5", 2000},
  };
  for (const auto& [value, ms] : cases) {
    EXPECT_EQ(ProgramEngineOptions(Environment({{"TOLVANE_LOCK_WAIT_MS", value}})).lock_wait_ms, ms) << value;
  }
  // An unset variable also gives 2000.
  EXPECT_EQ(LockWaitMs(nullptr), 2000);
}

}  // namespace
}  // namespace tolvane
