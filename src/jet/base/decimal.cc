/*
 * Exact decimal work on Decimal's 96-bit magnitude by way of digit strings. The magnitude is split
 * into three 32-bit limbs, divided down to digits for printing and comparing, and built back from
 * digits after parsing. ParseDecimal reads the text into a digit string and a point position,
 * fixes the scale, and rounds on the first dropped digit. Only then does it turn the kept digits
 * into the magnitude. CompareDecimals lines up whole and fractional digits, so the two scales need
 * not match.
 */
#include "jet/base/decimal.h"

#include <algorithm>
#include <charconv>

namespace tolvane::jet {
namespace {

// The magnitude as three 32-bit limbs, the most significant first.
struct Limbs {
  uint32_t w[3] = {0, 0, 0};
};

Limbs LimbsOf(const Decimal& d) {
  return Limbs{{d.high, static_cast<uint32_t>(d.low >> 32), static_cast<uint32_t>(d.low)}};
}

// The magnitude's decimal digits, most significant first; "" for zero.
std::string DigitsOf(const Decimal& d) {
  Limbs m = LimbsOf(d);
  std::string digits;
  // Long division by ten from the top limb down; the remainder is the lowest digit left. For 123
  // the digits come out as 3, 2, 1 and are reversed below.
  while (m.w[0] || m.w[1] || m.w[2]) {
    uint64_t rem = 0;
    for (auto& limb : m.w) {
      const uint64_t cur = (rem << 32) | limb;
      limb = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
    }
    digits.push_back(static_cast<char>('0' + rem));
  }
  return std::string(digits.rbegin(), digits.rend());
}

// Digits of at most 28 places (below 2^96) into the magnitude.
void SetDigits(std::string_view digits, Decimal& d) {
  Limbs m;
  for (char c : digits) {
    uint64_t carry = static_cast<uint64_t>(c - '0');
    // Multiplies by ten and adds the digit from the lowest limb up. Any carry out of w[0] is lost,
    // so the digits must stay below 2^96.
    for (int i = 2; i >= 0; --i) {
      const uint64_t cur = uint64_t{m.w[i]} * 10 + carry;
      m.w[i] = static_cast<uint32_t>(cur);
      carry = cur >> 32;
    }
  }
  d.high = m.w[0];
  d.low = (uint64_t{m.w[1]} << 32) | m.w[2];
}

// Adds one to a digit string; "99" -> "100".
void Increment(std::string& digits) {
  // A trailing 9 turns to 0 and carries to the left; all nines, or an empty string, gain a leading
  // 1.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

}  // namespace

std::string Decimal::ToString() const {
  std::string digits = DigitsOf(*this);
  // Pads so at least one digit precedes the point: "5" at scale 2 becomes "005", then "0.05". Zero
  // at scale 0 becomes "0".
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  return negative ? "-" + digits : digits;
}

double Decimal::ToDouble() const {
  // from_chars rounds the digits correctly; a product of powers of ten would not.
  const std::string text = ToString();
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

DecimalParse ParseDecimal(std::string_view text, int precision, int scale, Decimal& out) {
  // A precision outside 1..28 counts as 28.
  if (precision < 1 || precision > kMaxDecimalPrecision) precision = kMaxDecimalPrecision;
  std::string_view t = Trimmed(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // All digits as written, and where the point falls among them.
  std::string digits;  // leading zeros left out
  bool has_point = false;
  // The value is 0.digits times 10^point. In "0.05" the point sets it to 0 and the zero after it
  // to -1, giving 0.5 x 10^-1.
  long point = 0;  // digits before the point, less the zeros that lead after it
  size_t i = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      if (!(digits.empty() && c == '0')) digits.push_back(c);
      if (digits.empty() && has_point) --point;
    } else if (c == '.' && !has_point) {
      has_point = true;
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  // Only digits before the stop count, so "." or "-E5" is not a number.
  const bool any_digit = t.find_first_of("0123456789") < i;
  if (!any_digit) return DecimalParse::kNotANumber;
  long exponent = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return DecimalParse::kNotANumber;
    std::string_view e = t.substr(i + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    auto r = std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (e.empty() || r.ec != std::errc() || r.ptr != e.data() + e.size()) return DecimalParse::kNotANumber;
  }
  // Without a point, every digit is whole: "007" gives digits "7" and point 1.
  if (!has_point) point = static_cast<long>(digits.size());
  if (exponent > 100) return DecimalParse::kOutOfRange;
  // A value this small is read as zero.
  if (exponent < -100) digits.clear();
  if (scale == kScaleOfText) {
    const long places = point + exponent;  // digits before the point
    const long room = std::max(0L, precision - std::max(places, 0L));
    // The text's own fraction digits, as far as precision leaves room. "12.345" gives places 2,
    // room 26 and scale 3.
    scale = static_cast<int>(std::clamp<long>(static_cast<long>(digits.size()) - places, 0, room));
  }
  scale = std::clamp(scale, 0, precision);
  out = Decimal{};
  out.precision = static_cast<uint8_t>(precision);
  out.scale = static_cast<uint8_t>(scale);
  if (digits.empty()) return DecimalParse::kOk;  // zero, whatever its sign
  // The value times 10^scale: its whole digits, then the first digit dropped.
  const long whole = point + exponent + scale;
  std::string kept;
  char next = '0';
  if (whole > 0) {
    kept = digits.substr(0, static_cast<size_t>(std::min<long>(whole, static_cast<long>(digits.size()))));
    if (whole > static_cast<long>(digits.size())) {
      // Keeps the zero padding bounded, since the exponent may reach 100.
      if (whole > kMaxDecimalPrecision + 1) return DecimalParse::kOutOfRange;
      kept.append(static_cast<size_t>(whole) - digits.size(), '0');
    } else if (whole < static_cast<long>(digits.size())) {
      next = digits[static_cast<size_t>(whole)];
    }
  } else if (whole == 0) {
    // Only the rounding digit is left. "0.5" at scale 0 rounds the empty kept string up to "1".
    next = digits[0];
  }
  if (next >= '5') Increment(kept);
  const size_t lead = kept.find_first_not_of('0');
  kept.erase(0, lead == std::string::npos ? kept.size() : lead);
  if (kept.size() > static_cast<size_t>(precision)) return DecimalParse::kOutOfRange;
  SetDigits(kept, out);
  // A value that rounds to zero loses its sign: "-0.004" at scale 2 becomes an unsigned 0.00.
  out.negative = negative && !out.is_zero();
  return DecimalParse::kOk;
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
  // Zero counts as non-negative, so a negative zero equals zero.
  const bool an = a.negative && !a.is_zero(), bn = b.negative && !b.is_zero();
  if (an != bn) return an ? -1 : 1;
  // Whole parts by length then digits, fractions digit by digit, zeros filled in.
  auto split = [](const Decimal& d, std::string& whole, std::string& fraction) {
    std::string digits = DigitsOf(d);
    // Pads so there are at least scale digits: 5 at scale 2 splits into whole "" and fraction
    // "05".
    if (digits.size() < d.scale) digits.insert(0, d.scale - digits.size(), '0');
    whole = digits.substr(0, digits.size() - d.scale);
    fraction = digits.substr(digits.size() - d.scale);
  };
  std::string aw, af, bw, bf;
  split(a, aw, af);
  split(b, bw, bf);
  const size_t lead_a = aw.find_first_not_of('0'), lead_b = bw.find_first_not_of('0');
  // With leading zeros gone, a longer whole part is the larger one.
  aw.erase(0, lead_a == std::string::npos ? aw.size() : lead_a);
  bw.erase(0, lead_b == std::string::npos ? bw.size() : lead_b);
  const size_t n = std::max(af.size(), bf.size());
  // Zeros on the right make "0.5" and "0.50" compare equal.
  af.resize(n, '0');
  bf.resize(n, '0');
  int c = aw.size() != bw.size() ? (aw.size() < bw.size() ? -1 : 1) : aw.compare(bw);
  if (c == 0) c = af.compare(bf);
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  // When both values are negative, the larger magnitude is the smaller value.
  return an ? -c : c;
}

}  // namespace tolvane::jet
