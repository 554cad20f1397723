/*
 * Two ways to print a float or double as %g text that reads back exactly. The fast one takes the
 * digit count of to_chars' shortest form and prints once. The trial one prints at each precision
 * from min_digits up until strtod or strtof returns the same value.
 */
#include "jet/base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvane::jet {
namespace {

std::string Printed(double v, int digits) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// The significant digits of the shortest form that reads back: the mantissa of to_chars'
// shortest scientific form, "3.3333333333333335e-01" -> 17.
template <typename F>
int ShortestDigits(F v) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  int digits = 0;
  for (const char* p = buf; p < r.ptr && *p != 'e'; ++p) digits += (*p >= '0' && *p <= '9');
  return digits;
}

template <typename F>
std::string Fast(F v, int min_digits) {
  // Infinities and NaN have no shortest form to count, so %g prints them at once.
  if (!std::isfinite(v)) return Printed(v, min_digits);
  const int shortest = ShortestDigits(v);
  // The larger of the shortest count and min_digits. For 0.1 the shortest count is 1, so it prints
  // with 15 digits, which %g still shows as "0.1".
  return Printed(v, shortest > min_digits ? shortest : min_digits);
}

template <typename F>
bool ReadsBack(const std::string& s, F v) {
  if constexpr (sizeof(F) == sizeof(float))
    return std::strtof(s.c_str(), nullptr) == v;
  else
    return std::strtod(s.c_str(), nullptr) == v;
}

template <typename F>
std::string ByTrial(F v, int min_digits) {
  if (!std::isfinite(v)) return Printed(v, min_digits);
  // 9 digits read back any float and 17 any double, so the last try is printed unchecked.
  const int most = sizeof(F) == sizeof(float) ? 9 : 17;
  for (int d = min_digits; d < most; ++d) {
    std::string s = Printed(v, d);
    if (ReadsBack(s, v)) return s;
  }
  return Printed(v, most);
}

}  // namespace

std::string RoundTripText(double v, int min_digits) { return Fast(v, min_digits); }
std::string RoundTripText(float v, int min_digits) { return Fast(v, min_digits); }
std::string RoundTripTextByTrial(double v, int min_digits) { return ByTrial(v, min_digits); }
std::string RoundTripTextByTrial(float v, int min_digits) { return ByTrial(v, min_digits); }

}  // namespace tolvane::jet
