// Conversions the corpus exercises only lightly: text encodings, OLE dates, Numeric and the
// platform-style text of values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/base/value.h"
#include "jet/table/row_encoder.h"

namespace tolvane::jet {
namespace {

std::string Jet4(const std::vector<uint8_t>& bytes) {
  std::string out;
  AppendJet4Text(bytes.data(), bytes.size(), out);
  return out;
}

TEST(Text, Jet4FormsDecodeToUtf8) {
  EXPECT_EQ(Jet4({'a', 0, 'b', 0}), "ab");
  // Compressed: one byte a character, a 00 switches to two bytes a character and back.
  EXPECT_EQ(Jet4({0xFF, 0xFE, 'a', 'b', 0x00, 0xAC, 0x20, 0x00, 'c'}),
            "ab\xE2\x82\xAC"
            "c");
  EXPECT_EQ(Jet4({0xFF, 0xFE, 0xE9}), "\xC3\xA9");                // é as one byte
  EXPECT_EQ(Jet4({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");  // a surrogate pair
  std::string cp;
  const uint8_t high[] = {0x80, 0xE9, 0x9F};
  AppendCodePageText(high, 3, 1252, cp);
  EXPECT_EQ(cp, "\xE2\x82\xAC\xC3\xA9\xC5\xB8");  // € é Ÿ
}

// The compressed form where the column allows it and it is smaller; every form reads back.
TEST(Text, Jet4FormsEncodeCompressedWhereSmaller) {
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
  };
  struct Case {
    const char* text;
    bool compress;
    std::string stored;
  } cases[] = {
      {"abc", true, bytes({0xFF, 0xFE, 'a', 'b', 'c'})},
      {"abc", false, bytes({'a', 0, 'b', 0, 'c', 0})},
      {"ab", true, bytes({'a', 0, 'b', 0})},  // no smaller
      {"\xC3\xA9t\xC3\xA9 ok", true, bytes({0xFF, 0xFE, 0xE9, 't', 0xE9, ' ', 'o', 'k'})},
      // Runs switch at 00 bytes: "abc€€def", "€ 5 €€" (two runs of each kind).
      {"abc\xE2\x82\xAC\xE2\x82\xAC"
       "def",
       true, bytes({0xFF, 0xFE, 'a', 'b', 'c', 0, 0xAC, 0x20, 0xAC, 0x20, 0, 'd', 'e', 'f'})},
      {"\xE2\x82\xAC 5 \xE2\x82\xAC\xE2\x82\xAC", true,
       bytes({0xAC, 0x20, ' ', 0, '5', 0, ' ', 0, 0xAC, 0x20, 0xAC, 0x20})},  // no smaller
      {"\xE2\x82\xAC 50000 \xE2\x82\xAC", true,
       bytes({0xFF, 0xFE, 0, 0xAC, 0x20, 0, ' ', '5', '0', '0', '0', '0', ' ', 0, 0xAC, 0x20})},
      // U+0100 and a surrogate's U+DE00 have a zero low byte: never compressed.
      {"abc\xC4\x80", true, bytes({'a', 0, 'b', 0, 'c', 0, 0x00, 0x01})},
      {"abcd\xF0\x9F\x98\x80", true, bytes({'a', 0, 'b', 0, 'c', 0, 'd', 0, 0x3D, 0xD8, 0x00, 0xDE})},
  };
  for (const auto& c : cases) {
    const std::string stored = ToJet4Text(c.text, c.compress);
    EXPECT_EQ(stored, c.stored) << c.text;
    std::string back;
    AppendJet4Text(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), back);
    EXPECT_EQ(back, c.text);
  }
  // A limit on the compressed size (memos): above it, UCS-2.
  EXPECT_EQ(ToJet4Text(std::string(10, 'm'), true, 12).size(), 12u);
  EXPECT_EQ(ToJet4Text(std::string(11, 'm'), true, 12).size(), 22u);
}

TEST(Text, ComparesWithoutCase) {
  EXPECT_EQ(CompareTextNoCase("Abc", "aBC"), 0);
  EXPECT_LT(CompareTextNoCase("abc", "ABD"), 0);
  EXPECT_LT(CompareTextNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareTextNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);  // Été / éTÉ
}

TEST(Value, OleDatesSplitAsThePlatformDoes) {
  struct Case {
    double date;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "12/30/99 00:00:00"},      // the epoch, 1899-12-30
      {36526.5, "01/01/00 12:00:00"},  // 2000-01-01 noon
      {-1.25, "12/29/99 06:00:00"},    // before the epoch the fraction still counts forward
      {27293.0, "09/21/74 00:00:00"},   {36526.999999999, "01/02/00 00:00:00"},  // rounds to the next day
      {2958465.0, "12/31/99 00:00:00"},                                          // 9999-12-31
  };
  for (const auto& c : cases) {
    Value v;
    v.SetDate(c.date);
    EXPECT_EQ(v.ToText(), c.text) << c.date;
  }
  const DateParts p = SplitOleDate(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.day, 29);
}

// A damaged file can hold any double in a Date column: outside years 100 to 9999 it is no
// date, and its text is the platform's "Overflow" failure.
TEST(Value, DatesOutsideTheCalendarAreNoDates) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double date;
    bool valid;
    int year;
  };
  const Case cases[] = {
      {-657434.0, true, 100}, {-657434.5, true, 100},   {2958465.99, true, 9999}, {-657435.0, false, 0},
      {2958466.0, false, 0},  {1e300, false, 0},        {-1e300, false, 0},       {kInf, false, 0},
      {-kInf, false, 0},      {std::nan(""), false, 0}, {9.3e18, false, 0},       {-9.3e18, false, 0},
  };
  for (const Case& c : cases) {
    const DateParts p = SplitOleDate(c.date);
    EXPECT_EQ(p.valid, c.valid) << c.date;
    EXPECT_EQ(p.year, c.year) << c.date;
    Value v;
    v.SetDate(c.date);
    if (c.valid) {
      EXPECT_FALSE(v.ToText().empty()) << c.date;
    } else {
      try {
        v.ToText();
        ADD_FAILURE() << "no failure for " << c.date;
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), errc::kOverflow) << c.date;
      }
    }
  }
}

TEST(Value, TextInThePlatformsStyle) {
  Value v;
  EXPECT_EQ(v.ToText(), "");
  v.SetDouble(2.5);
  EXPECT_EQ(v.ToText(), "2.5");
  v.SetDouble(0.1 + 0.2);
  EXPECT_EQ(v.ToText(), "0.3");
  v.SetSingle(444.555f);
  EXPECT_EQ(v.ToText(), "444.555");
  v.SetCurrency(-12345);
  EXPECT_EQ(v.ToText(), "-1.2345");
  v.SetCurrency(30000);
  EXPECT_EQ(v.ToText(), "3");
  v.SetBoolean(false);
  EXPECT_EQ(v.ToText(), "False");
  const uint8_t guid[16] = {0xA0, 0x6C, 0x09, 0x8F, 0x16, 0xFC, 0x88, 0x42,
                            0x80, 0x1E, 0x11, 0x9F, 0x26, 0xC0, 0xB6, 0xFC};
  v.SetGuid(guid);
  EXPECT_EQ(v.ToText(), "{8F096CA0-FC16-4288-801E-119F26C0B6FC}");
  v.SetNull(DataType::kLong);
  EXPECT_TRUE(v.is_null());
  EXPECT_EQ(v.type(), DataType::kLong);
  EXPECT_EQ(v, Value::Null());
  EXPECT_NE(Value::Long(1), Value::Double(1));
}

// What text becomes in a column of `type`: the value, or the failure's number.
struct Coerced {
  Value value;
  int error = 0;
};
Coerced CoerceText(DataType type, const char* text) {
  Coerced r;
  try {
    r.value = CoerceToField(MakeField("F", type), Value::Text(text));
  } catch (const Error& e) {
    r.error = e.number();
  }
  return r;
}

// Text into a Currency column is taken exactly to the ten-thousandth (no trip through a
// double): the ends of the range, digits past the fourth decimal dropped, not rounded, and
// one step past either end refused.
TEST(Value, CurrencyTextIsExactToTheTenThousandth) {
  constexpr int kRefused = 3421;
  struct Case {
    const char* text;
    int64_t ten_thousandths;
    int error;
  };
  const Case cases[] = {
      {"922337203685477.5807", INT64_MAX, 0},
      {"-922337203685477.5808", INT64_MIN, 0},
      {"00000000000000922337203685477.58079999", INT64_MAX, 0},
      {" +922337203685477.5807 ", INT64_MAX, 0},
      {"922337203685477.5808", 0, kRefused},
      {"-922337203685477.5809", 0, kRefused},
      {"18446744073709551616", 0, kRefused},
      {"99999999999999999999999999", 0, kRefused},
      {"1.00005", 10000, 0},
      {"1.00009", 10000, 0},
      {"-1.23456", -12345, 0},
      {"0.00009", 0, 0},
      {"-0", 0, 0},
      {"12.5", 125000, 0},
      {".5", 5000, 0},
      {"7.", 70000, 0},
      {"1e3", 10000000, 0},  // not plain digits: taken as a number
  };
  for (const Case& c : cases) {
    const Coerced r = CoerceText(DataType::kCurrency, c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    if (r.error == 0) {
      EXPECT_EQ(r.value.currency(), c.ten_thousandths) << c.text;
    }
  }
}

// Date and GUID text into their columns reads back as the same text.
TEST(Value, DateAndGuidTextReadBackAsWritten) {
  struct Case {
    const char* text;
    const char* shown;  // "" where refused
  };
  const Case dates[] = {
      {"2024-02-29 13:14:15", "02/29/24 13:14:15"},
      {"12/30/1899", "12/30/99 00:00:00"},
      {"12/29/1899 06:00", "12/29/99 06:00:00"},  // before the epoch
      {"0100-01-01", "01/01/00 00:00:00"},
      {"9999-12-31 23:59:59", "12/31/99 23:59:59"},
      {"1/2/29", "01/02/29 00:00:00"},
      {"1/2/30", "01/02/30 00:00:00"},
      {"2024-13-01", ""},
      {"2024-01-01 24:00", ""},
      {"2024-01/01", ""},
  };
  for (const Case& c : dates) {
    const Coerced r = CoerceText(DataType::kDate, c.text);
    EXPECT_EQ(r.error, *c.shown ? 0 : 3421) << c.text;
    if (r.error == 0) {
      EXPECT_EQ(r.value.ToText(), c.shown) << c.text;
    }
  }
  // Two-digit years: 29 is 2029, 30 is 1930.
  EXPECT_EQ(CoerceText(DataType::kDate, "1/2/29").value.date(), OleDate(2029, 1, 2));
  EXPECT_EQ(CoerceText(DataType::kDate, "1/2/30").value.date(), OleDate(1930, 1, 2));
  EXPECT_EQ(CoerceText(DataType::kDate, "12/29/1899 06:00").value.date(), -1.25);

  const char* guid = "{8F096CA0-FC16-4288-801E-119F26C0B6FC}";
  EXPECT_EQ(CoerceText(DataType::kGuid, guid).value.ToText(), guid);
  EXPECT_EQ(CoerceText(DataType::kGuid, "8f096ca0fc164288801e119f26c0b6fc").value.ToText(), guid);
  EXPECT_EQ(CoerceText(DataType::kGuid, "{8F096CA0-FC16-4288-801E-119F26C0B6F}").error, 3421);
}

TEST(Value, DecimalKeepsScaleAndAllNinetySixBits) {
  Decimal d;
  d.scale = 2;
  d.low = 1250;
  EXPECT_EQ(d.ToString(), "12.50");
  d.negative = true;
  d.low = 5;
  d.scale = 3;
  EXPECT_EQ(d.ToString(), "-0.005");
  Decimal big;
  big.high = 0xFFFFFFFF;
  big.low = ~uint64_t{0};
  EXPECT_EQ(big.ToString(), "79228162514264337593543950335");  // 2^96 - 1
  const Decimal one_and_a_half{false, 18, 1, 0, 15};
  EXPECT_DOUBLE_EQ(one_and_a_half.ToDouble(), 1.5);
}

}  // namespace
}  // namespace tolvane::jet
