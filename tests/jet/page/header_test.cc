// The header's creation date, whatever double a damaged file holds there, gives a defined
// password mask: its whole days, the nearest 32-bit limit beyond them, 0 for a NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "jet/page/header.h"

namespace tolvane::jet {
namespace {

TEST(Header, PasswordMaskOfAnyCreationDate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double date;
    int32_t days;
  };
  const Case cases[] = {
      {0.0, 0},
      {40000.75, 40000},
      {-3.5, -3},
      {2147483647.0, INT32_MAX},
      {2147483646.9, 2147483646},
      {-2147483648.0, INT32_MIN},
      {1e300, INT32_MAX},
      {-1e300, INT32_MIN},
      {kInf, INT32_MAX},
      {-kInf, INT32_MIN},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PasswordMaskDays(c.date), c.days) << c.date;
}

}  // namespace
}  // namespace tolvane::jet
