// Jet 4's Numeric (DAO's Decimal) held exactly: a 96-bit magnitude, a sign and a scale, as
// the row stores them. Text goes in and out digit for digit, never through a double, and
// values of different scales compare exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::jet {

constexpr int kMaxDecimalPrecision = 28;

struct Decimal {
  bool negative = false;  // never set for zero by ParseDecimal
  uint8_t precision = 18;
  uint8_t scale = 0;  // digits after the point
  uint32_t high = 0;  // bits 64..95 of the magnitude
  uint64_t low = 0;   // bits 0..63

  bool is_zero() const { return high == 0 && low == 0; }
  std::string ToString() const;  // "-12.50" keeps the scale's digits
  double ToDouble() const;       // the nearest double
};

enum class DecimalParse { kOk, kNotANumber, kOutOfRange };
// A scale for ParseDecimal: the text's own, as far as 28 digits reach.
constexpr int kScaleOfText = -1;

// "[-+]digits[.digits][E[-+]digits]" with blanks around, as a Decimal of `precision`
// digits (1..28; others count as 28) with `scale` of them after the point. Digits past the
// scale are rounded half away from zero; kOutOfRange when the rounded value needs more
// than precision digits. Negative zero is zero.
DecimalParse ParseDecimal(std::string_view text, int precision, int scale, Decimal& out);

// The order of two values whatever their scales: -1, 0 or 1. Zero has no sign.
int CompareDecimals(const Decimal& a, const Decimal& b);

}  // namespace tolvane::jet
