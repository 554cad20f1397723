// A statement of a shape parsed before is the earlier parse with its own values put in: it
// must be exactly what parsing its text gives, values, their types and signs, the
// condition's text and every failure included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/sql/parser.h"

namespace tolvane::jet {
namespace {

void Dump(const Expr& e, std::ostream& os) {
  os << "(" << static_cast<int>(e.kind) << " op" << static_cast<int>(e.op) << " d" << e.depth;
  if (e.kind == Expr::Kind::kLiteral) {
    os << " lit:" << static_cast<int>(e.literal.type()) << ":"
       << (e.literal.is_null() ? "<null>" : e.literal.ToText());
  }
  if (e.kind == Expr::Kind::kColumn) os << " col:" << e.column.qualifier << "." << e.column.name;
  if (e.left) Dump(*e.left, os);
  if (e.right) Dump(*e.right, os);
  os << ")";
}

// The whole statement, or its failure.
std::string Dump(SelectStatement (*parse)(std::string_view), const std::string& sql) {
  std::ostringstream os;
  try {
    const SelectStatement st = parse(sql);
    for (const auto& c : st.columns) os << c.qualifier << "." << c.name << ",";
    os << " from " << st.table << " where [" << st.where_text << "] ";
    if (st.where) Dump(*st.where, os);
    for (const auto& k : st.order_by) os << " by " << k.column.qualifier << "." << k.column.name << (k.descending ? " desc" : "");
  } catch (const Error& e) {
    os << "failure " << e.number() << ": " << e.what();
  }
  return os.str();
}

// Each group: statements of one shape, each parsed after the first put the shape in store.
const std::vector<std::vector<std::string>> kGroups = {
    {"SELECT T.a, T.b From T WHERE (((T.a)=\"x\") AND ((T.b)=\"y\")  AND ((T.c)=3));",
     "SELECT T.a, T.b From T WHERE (((T.a)=\"say \"\"hi\"\"\") AND ((T.b)=\"\")  AND ((T.c)=2147483648));",
     "SELECT T.a, T.b From T WHERE (((T.a)=\"é\") AND ((T.b)=\"z\")   AND ((T.c)=2.5));",
     "SELECT T.a, T.b From T WHERE (((T.a)='x') AND ((T.b)=\"y\")  AND ((T.c)=1e3));"},
    {"SELECT * FROM T WHERE a = -5 AND b <> 'q'", "SELECT * FROM T WHERE a = -0.25 AND b <> 'r'",
     "SELECT * FROM T WHERE a = -2147483648 AND b <> ''"},
    {"SELECT * FROM T WHERE a = +7 OR NOT b = True AND c IS NULL AND d = Null ORDER BY T.a DESC, b",
     "SELECT * FROM T WHERE a = +8.5 OR NOT b = True AND c IS NULL AND d = Null ORDER BY T.a DESC, b"},
    {"SELECT * FROM [My Table] WHERE [a b] >= 'x' ;", "SELECT * FROM [My Table] WHERE [a b] >= 'yy' ;"},
    // Failures keep their numbers and texts.
    {"SELECT * FROM T WHERE a = 'x' b", "SELECT * FROM T WHERE a = 'yz' b"},
    {"SELECT * FROM T WHERE a = 'x' AND b = \"unclosed", "SELECT * FROM T WHERE a = 'y' AND b = \"open"},
    {"SELECT * FROM T WHERE a = 1 ORDER BY", "SELECT * FROM T WHERE a = 2 ORDER BY"},
    {"SELECT * FROM T WHERE 'x' = 'y'", "SELECT * FROM T WHERE 'a' = 'b'"},
};

TEST(ParseShapes, StatementOfAKnownShapeIsWhatItsTextParsesTo) {
  for (const auto& group : kGroups) {
    for (int round = 0; round < 2; ++round) {
      for (const std::string& sql : group) {
        EXPECT_EQ(Dump(ParseSelect, sql), Dump(ParseSelectAfresh, sql)) << sql;
      }
    }
  }
  // Different values of one shape do not bleed into each other.
  EXPECT_NE(Dump(ParseSelect, kGroups[0][0]), Dump(ParseSelect, kGroups[0][1]));
}

}  // namespace
}  // namespace tolvane::jet
