// Decimal values written to a new Access 2000 file and read back digit for digit by this
// engine, mdb-reader and mdb-export: the edges of precision and scale, rounding at the
// scale, conversions from other numbers, refusals that leave the file as it was, and
// queries that compare Decimals exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/recordset.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

// Builds a Decimal column: precision counts all its digits and scale those after the point. So
// (18, 4) leaves 14 whole digits, as the money cases show with 99999999999999.9999.
Field DecimalField(const char* name, uint8_t precision, uint8_t scale) {
  Field f = MakeField(name, DataType::kDecimal);
  f.precision = precision;
  f.scale = scale;
  return f;
}

// Each test starts from a fresh Jet 4 file holding table D: a Long n and three Decimal columns at
// opposite edges, with every digit whole, four after the point, or every digit after the point.
class DecimalWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "decimal.mdb").string();
    CreateDatabase(path_, 4);
    // The writer lives only inside SetUp, so it is gone before any test opens the file again.
    DatabaseWriter db(path_);
    db.CreateTable("D", {MakeField("n", DataType::kLong), DecimalField("whole", 28, 0), DecimalField("money", 18, 4),
                         DecimalField("fraction", 28, 28)});
  }

  // Inserts one row; the error number, 0 when taken.
  int Insert(int n, const Value& whole, const Value& money, const Value& fraction) {
    // A writer per call, gone before Insert returns, so a test can read the file's bytes right
    // after any insert, refused or taken.
    DatabaseWriter db(path_);
    try {
      db.Table("D").Insert({Value::Long(n), whole, money, fraction});
    } catch (const Error& e) {
      // The numbers the tests expect are 3163 for a value that needs more whole digits than the
      // column has, and 3421 for text that is not a number.
      return e.number();
    }
    return 0;
  }

  tolvane::testing::TempDir dir_;
  std::string path_;
};

TEST_F(DecimalWrite, EdgesOfPrecisionAndScaleReadBackExactlyEverywhere) {
  struct Case {
    const char *whole, *money, *fraction;
    // As every reader must read them (trailing zeros of the scale left off).
    const char *want_whole, *want_money, *want_fraction;
  } cases[] = {
      {"9999999999999999999999999999", "99999999999999.9999", "0.9999999999999999999999999999",
       "9999999999999999999999999999", "99999999999999.9999", "0.9999999999999999999999999999"},
      {"-9999999999999999999999999999", "-99999999999999.9999", "-0.9999999999999999999999999999",
       "-9999999999999999999999999999", "-99999999999999.9999", "-0.9999999999999999999999999999"},
      {"12345678901234567", "99101726767950", "0.0000000000000000000000000001", "12345678901234567", "99101726767950",
       "0.0000000000000000000000000001"},
      // Negative zero is stored as zero; digits past the scale round half away from zero.
      {"-0", "-0.00004", "-0.00000000000000000000000000005", "0", "0", "-0.0000000000000000000000000001"},
      {"2.5", "1.23445", "0.00000000000000000000000000004", "3", "1.2345", "0"},
      {"-2.5", "-1.23445", "-0", "-3", "-1.2345", "0"},
      {"99999999999999999999999", "0.0001", "\\N", "99999999999999999999999", "0.0001", "\\N"},
  };
  // One expected row per case, with n counting up from 0 in insertion order.
  testing::Rows want;
  int n = 0;
  for (const Case& c : cases) {
    // "\\N" marks Null: here it yields an empty Value, and in the wanted texts it is how the
    // readers show Null.
    auto value = [](const char* text) { return std::string(text) == "\\N" ? Value() : Value::Text(text); };
    // For example, "1.23445" in money (scale 4) has a fifth digit of 5, so it rounds away from
    // zero to 1.2345.
    ASSERT_EQ(Insert(n, value(c.whole), value(c.money), value(c.fraction)), 0) << c.whole;
    want.push_back({std::to_string(n++), c.want_whole, c.want_money, c.want_fraction});
  }
  // Other numbers convert exactly where they are exact.
  Value currency, big_long;
  // Currency counts ten-thousandths, so -123456789012345678 is -12345678901234.5678, which just
  // fits money's 14 whole and 4 decimal digits.
  currency.SetCurrency(-123456789012345678LL);
  big_long.SetLong(2147483647);
  // The Double 0.1 must read back as "0.1", not as 28 digits of its binary value.
  ASSERT_EQ(Insert(n, big_long, currency, Value::Double(0.1)), 0);
  want.push_back({std::to_string(n++), "2147483647", "-12345678901234.5678", "0.1"});
  ASSERT_EQ(Insert(n, Value::Double(1e27), Value::Double(0.125), Value::Boolean(true)),
            3163);  // -1 needs a whole digit
  // The refused insert took no row, so the same n is used again; false converts to 0, which
  // fraction can hold.
  ASSERT_EQ(Insert(n, Value::Double(1e27), Value::Double(0.125), Value::Boolean(false)), 0);
  want.push_back({std::to_string(n++), "1000000000000000000000000000", "0.125", "0"});

  // Index problems fail the test but still let the readers be compared.
  IndexCheckResult check = CheckAllIndexes(path_, true);
  for (const auto& p : check.problems) ADD_FAILURE() << p;
  std::string why;
  // Without mdb-reader and mdb-export, only this engine's row count is checked before skipping.
  if (!testing::ExternalReadersAvailable(&why)) {
    EXPECT_EQ(testing::RowsFromOurReader(path_, "D").size(), want.size());
    GTEST_SKIP() << why;
  }
  DatabaseWriter db(path_);
  const std::vector<Field> fields = db.Table("D").table().fields();
  // ReadersDisagree returns an empty string when every reader gives the wanted rows.
  EXPECT_EQ(testing::ReadersDisagree(path_, "D", fields, want), "");
}

TEST_F(DecimalWrite, RefusedOnlyBeyondThePrecisionAndLeavesTheFileAsItWas) {
  // The other two columns get 0, so only the column under test can cause a refusal.
  const Value zero = Value::Text("0");
  struct Case {
    int column;  // 0 whole, 1 money, 2 fraction
    const char* text;
    int error;
  } cases[] = {
      {0, "10000000000000000000000000000", 3163},
      {0, "-10000000000000000000000000000", 3163},
      {0, "9999999999999999999999999999.4", 0},
      {0, "9999999999999999999999999999.5", 3163},
      {1, "100000000000000", 3163},
      {1, "99999999999999.99995", 3163},
      {1, "99999999999999.99994", 0},
      {2, "1", 3163},
      {2, "0.99999999999999999999999999995", 3163},
      {1, "12,5", 3421},
      {1, "abc", 3421},
      {1, "", 3421},
  };
  // The limits hold after rounding: 28 nines followed by .4 round down and fit, while .5 rounds up
  // to 29 digits and is refused.
  int n = 0;
  for (const Case& c : cases) {
    Value v[3] = {zero, zero, zero};
    v[c.column] = Value::Text(c.text);
    // The whole file is snapshotted before each insert but compared only for refusals. n still
    // advances on a refusal, so each case gets its own id.
    const std::string before = tolvane::testing::ReadFile(path_);
    EXPECT_EQ(Insert(n++, v[0], v[1], v[2]), c.error) << c.text;
    if (c.error) {
      EXPECT_EQ(tolvane::testing::ReadFile(path_), before) << c.text << ": refused, yet the file changed";
    }
  }
}

TEST_F(DecimalWrite, QueriesCompareDecimalsExactly) {
  ASSERT_EQ(Insert(1, Value::Text("12345678901234567"), Value::Text("99101726767950.0032"), Value::Text("0.5")), 0);
  ASSERT_EQ(Insert(2, Value::Text("12345678901234568"), Value::Text("99101726767950.0031"), Value::Text("-0.5")), 0);
  ASSERT_EQ(Insert(3, Value::Text("-1"), Value::Text("1.5"), Value::Text("0.25")), 0);
  auto db = Database::Open(path_);
  // Runs a query and returns the n of the matching rows, sorted so the order the query yields does
  // not matter.
  auto rows = [&](const std::string& where) {
    std::vector<int> out;
    auto rs = db->OpenQuery("SELECT n FROM D WHERE " + where);
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->ValueAt(0).long_value());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Through doubles both whole numbers would be 12345678901234568 and both money values
  // 99101726767950.
  EXPECT_EQ(rows("whole = 12345678901234568"), std::vector<int>{2});
  EXPECT_EQ(rows("whole < 12345678901234568"), (std::vector<int>{1, 3}));
  // Rows 1 and 2 lie only 0.0032 and 0.0031 above the bound; row 3's 1.5 is far below.
  EXPECT_EQ(rows("money > 99101726767950"), (std::vector<int>{1, 2}));
  EXPECT_EQ(rows("money = 1.5"), std::vector<int>{3});
  // 0.5 and 0.25 qualify, while -0.5 does not, which checks that the sign is kept.
  EXPECT_EQ(rows("fraction >= 0.25"), (std::vector<int>{1, 3}));
  EXPECT_EQ(rows("whole < 0"), std::vector<int>{3});
}

}  // namespace
}  // namespace tolvane::jet
