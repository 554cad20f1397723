// The table of profile cases against this build's own profile functions.
#include <gtest/gtest.h>

#include <cctype>

#include "common/test_env.h"
#include "platform/profile_cases.h"

namespace tolvane::profile_cases {
namespace {

// Parameterised over kCases, so each row of the table runs as its own named test and one failing
// row does not hide the others.
class ProfileTable : public ::testing::TestWithParam<Case> {};

TEST_P(ProfileTable, BehavesAsOnWindows) {
  const Case& c = GetParam();
  tolvane::testing::TempDir dir;
  auto profile = platform::MakeSystemProfile();
  // Run returns an empty string when the row behaves as expected, else text saying what differed;
  // the row's id and description are added to that message.
  EXPECT_EQ(profile_cases::Run(*profile, c, dir.path()), "") << c.id << ": " << c.what;
}

// Test names may hold only letters, digits and '_', so every other byte of the description becomes
// '_': id "A1" with "reads empty" gives "A1_reads_empty".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name(info.param.id);
  name += '_';
  for (char ch : info.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProfileTable, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace tolvane::profile_cases
