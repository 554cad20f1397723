// Floating-point text that reads back to the same value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "jet/base/number_text.h"

namespace {

using tolvane::jet::RoundTripText;
using tolvane::jet::RoundTripTextByTrial;

// RoundTripText writes the fewest significant digits that read back to the same value, in %g
// style: plain digits for 0.0001 and 3000, an exponent for 1e-05 and 1e+20.
TEST(RoundTripText, WritesTheShortFormAndMoreDigitsOnlyWhereNeeded) {
  struct Case {
    double v;
    const char* text;
  };
  // 0.1 + 0.2 needs 17 digits because the text 0.3 reads back as a different double.
  const Case doubles[] = {{1.0 / 3, "0.3333333333333333"},
                          {0.1, "0.1"},
                          {0.1 + 0.2, "0.30000000000000004"},
                          {3000, "3000"},
                          {-2.5, "-2.5"},
                          {1e20, "1e+20"},
                          {0.0001, "0.0001"},
                          {1e-5, "1e-05"},
                          {0, "0"},
                          {266.6666666666667, "266.6666666666667"},
                          {444.555, "444.555"},
                          {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                          {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"}};
  // Each case streams its expected text, so a mismatch names the row.
  for (const auto& c : doubles) EXPECT_EQ(RoundTripText(c.v), c.text) << c.text;
  struct FloatCase {
    float v;
    const char* text;
  };
  // The float overload counts digits against the single's own precision: 1/3 gives eight digits
  // here, where the double gave sixteen.
  const FloatCase singles[] = {{0.1f, "0.1"},
                               {1.0f / 3, "0.33333334"},
                               {16777216.0f, "16777216"},
                               {3.4028235e38f, "3.4028235e+38"},
                               {1.5f, "1.5"}};
  for (const auto& c : singles) EXPECT_EQ(RoundTripText(c.v), c.text) << c.text;
}

// The digit count taken from to_chars gives what trying each precision gives, and both
// read back exactly, over values of every magnitude and bit pattern.
TEST(RoundTripText, AgreesWithTrialAndReadsBack) {
  // A fixed seed makes every run check the same 200000 bit patterns, so a failure repeats.
  std::mt19937_64 bits(12);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t b = bits();
    double d;
    // Copying raw bits reaches every exponent, including subnormals and NaN patterns; the
    // non-finite ones are skipped below.
    std::memcpy(&d, &b, sizeof d);
    float f;
    // The float takes the top 32 bits of the same draw, so one draw tests both widths.
    const uint32_t b32 = static_cast<uint32_t>(b >> 32);
    std::memcpy(&f, &b32, sizeof f);
    if (std::isfinite(d)) {
      const std::string s = RoundTripText(d);
      // ASSERT stops at the first disagreement, so one bad pattern does not flood the log.
      ASSERT_EQ(s, RoundTripTextByTrial(d)) << s;
      ASSERT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
    }
    if (std::isfinite(f)) {
      const std::string s = RoundTripText(f);
      ASSERT_EQ(s, RoundTripTextByTrial(f)) << s;
      ASSERT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
    }
  }
}

}  // namespace
