// A statement of a shape parsed before is the earlier parse with its own values put in: it
// must be exactly what parsing its text gives, values, their types and signs, the
// condition's text and every failure included. A shape's binding to a table is kept too:
// it must follow the table it runs on, never the one it was first bound to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/error_of.h"
#include "common/test_env.h"
#include "jet/base/error.h"
#include "jet/database.h"
#include "jet/sql/parser.h"

namespace tolvane::jet {
namespace {

void Dump(const Expr& e, std::ostream& os) {
  os << "(" << static_cast<int>(e.kind) << " op" << static_cast<int>(e.op) << " d" << e.depth;
  if (e.kind == Expr::Kind::kLiteral) {
    os << " lit:" << static_cast<int>(e.literal.type()) << ":" << (e.literal.is_null() ? "<null>" : e.literal.ToText());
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
    for (const auto& k : st.order_by)
      os << " by " << k.column.qualifier << "." << k.column.name << (k.descending ? " desc" : "");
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

// The values of column `name` the query shows, as text, in order.
std::vector<std::string> Shown(Database& db, const std::string& sql, const char* name) {
  std::vector<std::string> out;
  auto rs = db.OpenQuery(sql);
  for (; !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->ValueByName(name).ToText());
  return out;
}

TEST(ParseShapes, ShapeBoundToOneTableFollowsEachTableItRunsOn) {
  tolvane::testing::TempDir dir;
  // The same names at other places in each table; the third lacks "b".
  auto one = Database::Create(dir.File("one.mdb"));
  one->CreateTable("T", {MakeField("a", DataType::kText, 20), MakeField("b", DataType::kLong)});
  auto two = Database::Create(dir.File("two.mdb"));
  two->CreateTable(
      "T", {MakeField("b", DataType::kLong), MakeField("x", DataType::kText, 20), MakeField("a", DataType::kText, 20)});
  auto three = Database::Create(dir.File("three.mdb"));
  three->CreateTable("T", {MakeField("a", DataType::kText, 20), MakeField("x", DataType::kLong)});
  for (Database* db : {one.get(), two.get(), three.get()}) {
    const TableDef def = db->GetTableDef("T");
    auto rs = db->OpenTable("T");
    for (int i = 0; i < 4; ++i) {
      rs->AddNew();
      for (int f = 0; f < rs->FieldCount(); ++f) {
        const std::string& name = def.fields()[f].name;
        if (name == "b" || (name == "x" && db == three.get()))
          rs->SetValue(f, Value::Long(i % 2));
        else
          rs->SetValue(f, Value::Text(name + std::to_string(i)));
      }
      rs->Update();
    }
  }
  auto query = [](int b) {
    return "SELECT T.a, T.b FROM T WHERE ((T.b) = " + std::to_string(b) + ") ORDER BY T.a DESC";
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Shown(*one, query(1), "a"), (std::vector<std::string>{"a3", "a1"}));
    EXPECT_EQ(Shown(*two, query(0), "a"), (std::vector<std::string>{"a2", "a0"}));
    EXPECT_EQ(Shown(*two, query(0), "b"), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(jet::testing::ErrorOf([&] { three->OpenQuery(query(1)); }), 3061);
  }
  // A column renamed under a bound shape: the name is gone from the table.
  one->RenameColumn("T", "b", "c");
  EXPECT_EQ(jet::testing::ErrorOf([&] { one->OpenQuery(query(1)); }), 3061);
  EXPECT_EQ(Shown(*two, query(1), "a"), (std::vector<std::string>{"a3", "a1"}));
}

}  // namespace
}  // namespace tolvane::jet
