/*
 * Converts between DAO field values, their text and Access's date, GUID and Currency encodings.
 * Each Value holds a DataType tag and a null flag. Numbers live in a union and text or bytes in
 * one string, and the accessors read only the member that matches the tag. The date functions
 * convert between OLE day counts and civil dates through a day count from 1970. The parsers and
 * formatters produce the same forms that ToText prints and that the catalog and rows store.
 */
#include "jet/base/value.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "jet/base/error.h"
#include "jet/base/number_text.h"

namespace tolvane::jet {

const char* DataTypeName(DataType type) {
  switch (type) {
    case DataType::kBoolean:
      return "Boolean";
    case DataType::kByte:
      return "Byte";
    case DataType::kInteger:
      return "Integer";
    case DataType::kLong:
      return "Long";
    case DataType::kCurrency:
      return "Currency";
    case DataType::kSingle:
      return "Single";
    case DataType::kDouble:
      return "Double";
    case DataType::kDate:
      return "Date/Time";
    case DataType::kBinary:
      return "Binary";
    case DataType::kText:
      return "Text";
    case DataType::kLongBinary:
      return "OLE Object";
    case DataType::kMemo:
      return "Memo";
    case DataType::kGuid:
      return "GUID";
    case DataType::kDecimal:
      return "Decimal";
  }
  // Reached only for a number outside the enumerators, such as one cast from a stored type code.
  return "Unknown";
}

// Every typed accessor ends here on a null value or a wrong tag, so callers see error 13 rather
// than a stale union member.
void Value::Mismatch() const { throw Error(errc::kTypeMismatch, "Type mismatch", "DAO.Field"); }

// Each accessor checks both the null flag and the tag before reading its union member. Date and
// Double share the member d but still need their own tags.
#define TOLVANE_ACCESSOR(ret, name, tag, member)     \
  ret Value::name() const {                          \
    if (null_ || type_ != DataType::tag) Mismatch(); \
    return n_.member;                                \
  }
TOLVANE_ACCESSOR(bool, boolean, kBoolean, b)
TOLVANE_ACCESSOR(uint8_t, byte, kByte, u8)
TOLVANE_ACCESSOR(int16_t, integer, kInteger, i16)
TOLVANE_ACCESSOR(int32_t, long_value, kLong, i32)
TOLVANE_ACCESSOR(int64_t, currency, kCurrency, i64)
TOLVANE_ACCESSOR(float, single, kSingle, f)
TOLVANE_ACCESSOR(double, double_value, kDouble, d)
TOLVANE_ACCESSOR(double, date, kDate, d)
#undef TOLVANE_ACCESSOR

const Decimal& Value::decimal() const {
  if (null_ || type_ != DataType::kDecimal) Mismatch();
  return n_.dec;
}

const std::string& Value::text() const {
  if (!is_text()) Mismatch();
  return bytes_;
}

// The GUID is included because it is kept as its 16 stored bytes in bytes_, not in the union.
std::string_view Value::bytes() const {
  if (null_ || (type_ != DataType::kBinary && type_ != DataType::kLongBinary && type_ != DataType::kGuid)) {
    Mismatch();
  }
  return bytes_;
}

bool Value::is_number() const {
  if (null_) return false;
  switch (type_) {
    case DataType::kByte:
    case DataType::kInteger:
    case DataType::kLong:
    case DataType::kCurrency:
    case DataType::kSingle:
    case DataType::kDouble:
    case DataType::kDecimal:
      return true;
    default:
      return false;
  }
}

double Value::AsDouble() const {
  if (null_) Mismatch();
  switch (type_) {
    case DataType::kBoolean:
      // True is -1, as in DAO, so sums of Boolean fields count down.
      return n_.b ? -1.0 : 0.0;
    case DataType::kByte:
      return n_.u8;
    case DataType::kInteger:
      return n_.i16;
    case DataType::kLong:
      return n_.i32;
    case DataType::kCurrency:
      // Currency is stored in ten-thousandths, so 35000 becomes 3.5.
      return static_cast<double>(n_.i64) / 10000.0;
    case DataType::kSingle:
      return n_.f;
    case DataType::kDouble:
    case DataType::kDate:
      return n_.d;
    case DataType::kDecimal:
      return n_.dec.ToDouble();
    default:
      // Text, memo, binary and GUID values have no numeric reading. Mismatch never returns, so no
      // value follows the switch.
      Mismatch();
  }
}

namespace {

// Shortest form with at most `digits` significant digits, as the platform prints numbers.
std::string FormatFloat(double v, int digits) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return buf;
}

std::string FormatCurrency(int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  // The magnitude is taken in unsigned arithmetic, so INT64_MIN gives 2^63 without signed
  // overflow.
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(ten_thousandths) : static_cast<uint64_t>(ten_thousandths);
  std::string out = negative ? "-" : "";
  out += std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", static_cast<unsigned>(frac));
    // Trailing zeros of the four-digit fraction are dropped: 35000 gives "3" and ".5000", which
    // becomes "3.5". A whole amount prints with no point.
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

}  // namespace

std::string ExactNumberText(const Value& v) {
  if (v.is_null()) return {};
  switch (v.type()) {
    case DataType::kBoolean:
      return v.boolean() ? "-1" : "0";
    case DataType::kByte:
      return std::to_string(v.byte());
    case DataType::kInteger:
      return std::to_string(v.integer());
    case DataType::kLong:
      return std::to_string(v.long_value());
    case DataType::kCurrency: {
      Decimal d;
      const int64_t n = v.currency();
      d.negative = n < 0;
      d.scale = 4;
      // The Currency count becomes a Decimal's magnitude with scale 4, so Decimal's own formatting
      // prints it exactly, without a double.
      d.low = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
      return d.ToString();
    }
    case DataType::kSingle:
      return std::isfinite(v.single()) ? RoundTripText(v.single()) : std::string();
    case DataType::kDouble:
      return std::isfinite(v.double_value()) ? RoundTripText(v.double_value()) : std::string();
    case DataType::kDecimal:
      return v.decimal().ToString();
    default:
      return {};
  }
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day falls at the end of the year. January and
  // February belong to the previous year.
  y -= m <= 2;
  // An era is 400 years (146097 days); the division rounds toward minus infinity for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: March 1 is 0, and the 153/5 term gives the lengths of the 30- and
  // 31-day months.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the era-based day number of 1970-01-01, so the result counts days from that date.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  // The inverse steps of DaysFromCivil: shift to the March-based era, split off the year of the
  // era, then the month and day.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Day 0 of OLE dates, 1899-12-30.
constexpr int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);
// Checks at compile time that the two date systems are offset by 25569 days, the same constant
// OleDateNow adds.
static_assert(kOleEpoch == -25569);

}  // namespace

DateParts SplitOleDate(double ole_date) {
  // The whole part counts days (negative before 1899-12-30); the fraction is the time of day
  // whatever the sign, so -1.25 is 1899-12-29 06:00.
  constexpr double kFirstDay = -657434.0;  // 0100-01-01
  constexpr double kLastDay = 2958465.0;   // 9999-12-31
  // NaN fails both comparisons and is rejected. The bounds let through any fraction of the first
  // and last days.
  if (!(ole_date > kFirstDay - 1 && ole_date < kLastDay + 1)) return DateParts{};
  double whole = std::trunc(ole_date);
  double frac = std::fabs(ole_date - whole);
  // The time is rounded to the whole second. A fraction within half a second of a full day moves
  // to midnight of the next day away from zero, so 2.999999999 gives day 3 at 00:00.
  long long seconds = std::llround(frac * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += ole_date < 0 ? -1 : 1;
  }
  DateParts p;
  CivilFromDays(static_cast<long long>(whole) + kOleEpoch, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  p.valid = true;
  return p;
}

double OleDate(int year, int month, int day, int hour, int minute, int second) {
  const double days =
      static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch);
  const double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the time is subtracted, so the 06:00 of day -1 gives -1.25, matching
  // SplitOleDate.
  return days >= 0 ? days + frac : days - frac;
}

bool ParseDate(std::string_view t, double& out) {
  int a = 0, b = 0, c = 0, hh = 0, mi = 0, ss = 0;
  char s1 = 0, s2 = 0;
  const std::string text(t);
  // The time fields are optional: sscanf stops early and they stay 0, so only the three date parts
  // are required (n of at least 5).
  const int n = std::sscanf(text.c_str(), "%d%c%d%c%d %d:%d:%d", &a, &s1, &b, &s2, &c, &hh, &mi, &ss);
  // Both separators must be the same character, so "2020-01/02" is rejected.
  if (n < 5 || s1 != s2 || (s1 != '-' && s1 != '/')) return false;
  int y, m, d;
  if (s1 == '-') {
    y = a;
    m = b;
    d = c;
  } else {
    m = a;
    d = b;
    // A two-digit year below 30 lands in the 2000s: 29 gives 2029 and 30 gives 1930.
    y = c < 100 ? (c < 30 ? 2000 + c : 1900 + c) : c;
  }
  // The day is checked only to 1..31 and is not checked against the month's length.
  if (m < 1 || m > 12 || d < 1 || d > 31 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) return false;
  out = OleDate(y, m, d, hh, mi, ss);
  return true;
}

double OleDateNow() {
  using namespace std::chrono;
  // Seconds since 1970 become days, and 25569 moves the origin to the OLE day 0.
  return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
}

std::string GuidToText(std::string_view b) {
  if (b.size() != 16) return {};
  const auto* u = reinterpret_cast<const uint8_t*>(b.data());
  char buf[40];
  // The first three groups are stored little-endian, so their bytes print reversed. The last eight
  // bytes print in stored order.
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u[3], u[2],
                u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return buf;
}

bool ParseGuid(std::string_view t, uint8_t out[16]) {
  std::string hex;
  // Only hex digits are kept, so braces and dashes are passed over wherever they sit.
  for (char c : t)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
  if (hex.size() != 32) return false;
  uint8_t raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  // The first three groups are stored little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) out[i] = raw[order[i]];
  return true;
}

void NewRandomGuid(uint8_t out[16]) {
  // The clock joins the device's seed: some C++ libraries for Windows made random_device
  // deterministic.
  thread_local std::mt19937_64 random = [] {
    std::random_device device;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{
        device(), device(), device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
    return std::mt19937_64(seed);
  }();
  const uint64_t a = random(), b = random();
  std::memcpy(out, &a, 8);
  std::memcpy(out + 8, &b, 8);
  // Byte 7 is the high byte of the little-endian third group, so the version nibble becomes that
  // group's first hex digit.
  out[7] = static_cast<uint8_t>((out[7] & 0x0F) | 0x40);  // version 4: the third group is stored little-endian
  out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);  // the variant of RFC 4122
}

bool ParseCurrency(std::string_view t, int64_t& out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  const bool negative = !t.empty() && t.front() == '-';
  if (negative || (!t.empty() && t.front() == '+')) t.remove_prefix(1);
  if (t.empty()) return false;
  // The magnitude never shrinks as digits come, so it fails as soon as it passes the limit.
  const uint64_t limit = negative ? uint64_t{1} << 63 : INT64_MAX;
  uint64_t v = 0;
  auto shift_in = [&](unsigned digit) {
    // Checks before multiplying so v * 10 + digit never passes the limit. This covers the zeros
    // padded in below as well.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
    return true;
  };
  int decimals = -1;
  for (char c : t) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    // Digits past the fourth decimal are checked as digits but never shifted in, so the value is
    // truncated, not rounded.
    if (decimals >= 4) continue;  // beyond a ten-thousandth: dropped
    if (!shift_in(static_cast<unsigned>(c - '0'))) return false;
    if (decimals >= 0) ++decimals;
  }
  // Pads with zeros to four decimals: "3.5" shifts in 3 and 5, then two zeros, giving 35000.
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (!shift_in(0)) return false;
  }
  // Negates through v - 1 so a magnitude of 2^63 yields INT64_MIN without overflow.
  out = negative ? (v == 0 ? 0 : -static_cast<int64_t>(v - 1) - 1) : static_cast<int64_t>(v);
  return true;
}

std::string Value::ToText() const {
  if (null_) return {};
  switch (type_) {
    case DataType::kBoolean:
      return n_.b ? "True" : "False";
    case DataType::kByte:
      return std::to_string(n_.u8);
    case DataType::kInteger:
      return std::to_string(n_.i16);
    case DataType::kLong:
      return std::to_string(n_.i32);
    case DataType::kCurrency:
      return FormatCurrency(n_.i64);
    case DataType::kSingle:
      return FormatFloat(n_.f, 7);
    case DataType::kDouble:
      return FormatFloat(n_.d, 15);
    case DataType::kDate: {
      const DateParts p = SplitOleDate(n_.d);
      if (!p.valid) throw Error(errc::kOverflow, "Overflow");
      char buf[48];
      // The year is printed modulo 100 as two digits. The outer +100 keeps the remainder
      // non-negative.
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", p.month, p.day, ((p.year % 100) + 100) % 100,
                    p.hour, p.minute, p.second);
      return buf;
    }
    case DataType::kDecimal:
      return n_.dec.ToString();
    case DataType::kGuid:
      return GuidToText(bytes_);
    case DataType::kText:
    case DataType::kMemo:
    case DataType::kBinary:
    case DataType::kLongBinary:
      return bytes_;
  }
  // Reached only for a tag outside the enumerators.
  return {};
}

bool Value::operator==(const Value& o) const {
  // Two nulls are equal whatever their types; a null never equals a non-null.
  if (null_ || o.null_) return null_ == o.null_;
  if (type_ != o.type_) return false;
  switch (type_) {
    case DataType::kBoolean:
      return n_.b == o.n_.b;
    case DataType::kByte:
      return n_.u8 == o.n_.u8;
    case DataType::kInteger:
      return n_.i16 == o.n_.i16;
    case DataType::kLong:
      return n_.i32 == o.n_.i32;
    case DataType::kCurrency:
      return n_.i64 == o.n_.i64;
    case DataType::kSingle:
      return n_.f == o.n_.f;
    // Ordinary float comparison, so a NaN is never equal to itself.
    case DataType::kDouble:
    case DataType::kDate:
      return n_.d == o.n_.d;
    case DataType::kDecimal:
      // Compared field by field, so equal amounts with different scales, such as 1.0 and 1.00, are
      // unequal.
      return n_.dec.negative == o.n_.dec.negative && n_.dec.scale == o.n_.dec.scale && n_.dec.high == o.n_.dec.high &&
             n_.dec.low == o.n_.dec.low;
    default:
      return bytes_ == o.bytes_;
  }
}

}  // namespace tolvane::jet
