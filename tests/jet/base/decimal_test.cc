// Decimal text in and out without a double, rounding at the scale, the precision's limit,
// and the exact order of values of different scales.
#include <gtest/gtest.h>

#include <limits>

#include "jet/base/decimal.h"
#include "jet/base/value.h"

namespace tolvane::jet {
namespace {

// Checks decimal parsing, decimal text, exact comparison and the exact digits of other number
// kinds against fixed tables. ParseDecimal takes text, a precision and a scale, fills a Decimal
// passed by reference, and returns a DecimalParse status. Only on kOk are the stored digits and
// scale checked, through ToString and the scale field. The later tests parse with kScaleOfText to
// keep the text's own decimals, compare parsed values in both argument orders, and turn Values of
// other kinds into text with ExactNumberText. Each expectation streams its input text, so a
// failing row names itself.
TEST(Decimal, ParsesTextExactlyRoundingHalfAwayFromZero) {
  // Each row gives the text, the precision and scale to parse at, the expected status, and the
  // text ToString must give; stored is only read when result is kOk.
  struct Case {
    const char* text;
    int precision, scale;
    DecimalParse result;
    const char* stored;  // ToString of the value when kOk
  } cases[] = {
      // More digits than a double holds.
      {"99101726767950", 18, 4, DecimalParse::kOk, "99101726767950.0000"},
      {"12345678901234567", 28, 0, DecimalParse::kOk, "12345678901234567"},
      {"99999999999999999999999", 28, 0, DecimalParse::kOk, "99999999999999999999999"},
      {"9999999999999999999999999999", 28, 0, DecimalParse::kOk, "9999999999999999999999999999"},
      {"-9999999999999999999999999999", 28, 0, DecimalParse::kOk, "-9999999999999999999999999999"},
      {"10000000000000000000000000000", 28, 0, DecimalParse::kOutOfRange, ""},
      {"0.9999999999999999999999999999", 28, 28, DecimalParse::kOk, "0.9999999999999999999999999999"},
      {"1", 28, 28, DecimalParse::kOutOfRange, ""},
      {"99999999999999.9999", 18, 4, DecimalParse::kOk, "99999999999999.9999"},
      {"100000000000000", 18, 4, DecimalParse::kOutOfRange, ""},
      // Rounding at the scale: half away from zero, and a carry that leaves the precision.
      {"1.23445", 18, 4, DecimalParse::kOk, "1.2345"},
      {"1.23444999", 18, 4, DecimalParse::kOk, "1.2344"},
      {"-1.23445", 18, 4, DecimalParse::kOk, "-1.2345"},
      {"2.5", 18, 0, DecimalParse::kOk, "3"},
      {"-2.5", 18, 0, DecimalParse::kOk, "-3"},
      {"0.49", 18, 0, DecimalParse::kOk, "0"},
      {"99999999999999.99995", 18, 4, DecimalParse::kOutOfRange, ""},
      {"-0.00000000000000000000000000005", 28, 28, DecimalParse::kOk, "-0.0000000000000000000000000001"},
      {"0.00000000000000000000000000004", 28, 28, DecimalParse::kOk, "0.0000000000000000000000000000"},
      // Negative zero is zero; leading zeros, signs, blanks and exponents.
      {"-0", 18, 2, DecimalParse::kOk, "0.00"},
      {"-0.004", 18, 2, DecimalParse::kOk, "0.00"},
      {" +000123.4500 ", 18, 2, DecimalParse::kOk, "123.45"},
      {".5", 18, 1, DecimalParse::kOk, "0.5"},
      {"0.05", 18, 2, DecimalParse::kOk, "0.05"},
      {"1.5E+3", 18, 0, DecimalParse::kOk, "1500"},
      {"125e-2", 18, 1, DecimalParse::kOk, "1.3"},
      {"1e-300", 18, 2, DecimalParse::kOk, "0.00"},
      {"1e300", 18, 2, DecimalParse::kOutOfRange, ""},
      // Not numbers.
      {"", 18, 0, DecimalParse::kNotANumber, ""},
      {"-", 18, 0, DecimalParse::kNotANumber, ""},
      {".", 18, 0, DecimalParse::kNotANumber, ""},
      {"1.2.3", 18, 0, DecimalParse::kNotANumber, ""},
      {"12abc", 18, 0, DecimalParse::kNotANumber, ""},
      {"1e", 18, 0, DecimalParse::kNotANumber, ""},
      {"1,5", 18, 0, DecimalParse::kNotANumber, ""},
  };
  // A worked row: precision 18 with scale 4 leaves 14 integer digits, so 99999999999999.99995
  // rounds up to 100000000000000.0000, needs 19 digits and is kOutOfRange.
  for (const Case& c : cases) {
    // A fresh Decimal for each row, so nothing an earlier parse stored can leak into the next
    // check.
    Decimal d;
    EXPECT_EQ(ParseDecimal(c.text, c.precision, c.scale, d), c.result) << c.text;
    // After a refused parse the contents of d are not checked; the tests set no rule for what a
    // failure leaves behind.
    if (c.result == DecimalParse::kOk) {
      EXPECT_EQ(d.ToString(), c.stored) << c.text;
      // The scale must be the requested one whatever the text held, e.g. " +000123.4500 " at scale
      // 2 stores 123.45 with scale 2.
      EXPECT_EQ(d.scale, c.scale) << c.text;
    }
  }
}

TEST(Decimal, TextScaleKeepsWhatTheTextHolds) {
  Decimal d;
  // kScaleOfText keeps as many decimals as were written, so the trailing zero of -12.340 survives
  // as scale 3.
  ASSERT_EQ(ParseDecimal("-12.340", kMaxDecimalPrecision, kScaleOfText, d), DecimalParse::kOk);
  EXPECT_EQ(d.ToString(), "-12.340");
  // The exponent moves the point 16 places, so no fractional digits remain: scale 0, and all 17
  // digits stay exact.
  ASSERT_EQ(ParseDecimal("1.2345678901234567e+16", kMaxDecimalPrecision, kScaleOfText, d), DecimalParse::kOk);
  EXPECT_EQ(d.ToString(), "12345678901234567");
  // Past 28 digits the fraction is rounded off.
  ASSERT_EQ(ParseDecimal("123456789012345678901234567.891", kMaxDecimalPrecision, kScaleOfText, d), DecimalParse::kOk);
  // The text has 27 integer digits and 3 decimals, 30 in all; with 28 allowed, only one decimal
  // fits, and .891 rounds to .9.
  EXPECT_EQ(d.ToString(), "123456789012345678901234567.9");
}

TEST(Decimal, ComparesExactlyAcrossScales) {
  // Parses at the text's own scale; a failure is a non-fatal EXPECT, so the remaining pairs are
  // still compared.
  auto dec = [](const char* text) {
    Decimal d;
    EXPECT_EQ(ParseDecimal(text, kMaxDecimalPrecision, kScaleOfText, d), DecimalParse::kOk) << text;
    return d;
  };
  struct Case {
    const char *a, *b;
    // The sign of a against b: -1, 0 or 1.
    int order;
  } cases[] = {
      {"1.50", "1.5", 0},
      {"0", "-0.000", 0},
      {"12345678901234567", "12345678901234566", 1},
      {"99101726767950.0032", "99101726767950.0031", 1},
      {"-1", "-0.9999999999999999999999999999", -1},
      {"-5", "3", -1},
      {"0.1", "0.09", 1},
      {"10", "9.99", 1},
      {"9999999999999999999999999999", "0.0000000000000000000000000001", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDecimals(dec(c.a), dec(c.b)), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result, so each pair is listed only once.
    EXPECT_EQ(CompareDecimals(dec(c.b), dec(c.a)), -c.order) << c.b << " vs " << c.a;
  }
  // A stored negative zero (another writer's) equals zero.
  Decimal negative_zero;
  // Only the sign flag is set on a default Decimal, giving a zero marked negative that
  // CompareDecimals must still treat as zero.
  negative_zero.negative = true;
  EXPECT_EQ(CompareDecimals(negative_zero, dec("0")), 0);
}

TEST(Decimal, OtherNumbersGiveTheirExactDigits) {
  Value v;
  // The most negative currency, INT64_MIN ten-thousandths, must print with its four decimals even
  // though its magnitude has no int64_t counterpart.
  v.SetCurrency(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ExactNumberText(v), "-922337203685477.5808");
  v.SetLong(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ExactNumberText(v), "-2147483648");
  // A double yields the shortest digits that read back, not its full binary expansion.
  EXPECT_EQ(ExactNumberText(Value::Double(0.1)), "0.1");
  // A Boolean true counts as the number -1.
  EXPECT_EQ(ExactNumberText(Value::Boolean(true)), "-1");
  // An empty result means the value has no exact number text; infinity and a Text value both give
  // it.
  EXPECT_EQ(ExactNumberText(Value::Double(std::numeric_limits<double>::infinity())), "");
  EXPECT_EQ(ExactNumberText(Value::Text("1")), "");
  // The nearest double, not a product of rounded steps.
  Decimal d;
  ASSERT_EQ(ParseDecimal("0.3", 18, 10, d), DecimalParse::kOk);
  EXPECT_EQ(d.ToDouble(), 0.3);
}

}  // namespace
}  // namespace tolvane::jet
