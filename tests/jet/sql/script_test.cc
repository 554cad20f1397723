// Scripts of Access SQL statements (jet/sql_script.h): what each kind of statement writes,
// read back by mdb-reader, mdb-export and this engine and checked by the index checker,
// on new Jet 3 and Jet 4 files and on copies of Access-made ones; the failures with their
// numbers and places; and a failing script leaving the file byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/sql/expression.h"
#include "jet/sql_script.h"
#include "jet/write/create_database.h"
#include "jet/write/write_readers.h"

namespace tolvane::jet {
namespace {

// Collects what a script reports. Each Selected call replaces the names and rows of the previous
// SELECT, so only the last SELECT stays. Each Changed call appends a count, so `changed` lists the
// counts in statement order.
class Collect : public ScriptSink {
 public:
  void Selected(const std::vector<std::string>& n, const std::vector<std::vector<Value>>& r) override {
    names = n;
    rows = r;
  }
  // The cases expect one count for each INSERT, UPDATE or DELETE, including 0 when no row matched.
  // They expect none for kTable's CREATE TABLE.
  void Changed(long n) override { changed.push_back(n); }
  std::vector<std::string> names;
  std::vector<std::vector<Value>> rows;
  std::vector<long> changed;
};

// The canonical texts (write_readers.h) of `table`'s rows as each reader reads them, after
// the index checker found every index equal to its rows and the table's count right.
void ExpectReadersAgree(const std::string& path, const std::string& table,
                        const std::vector<std::vector<std::string>>& expected) {
  const IndexCheckResult check = CheckAllIndexes(path);
  // gtest evaluates the streamed message only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  // The count the table keeps (some Access-made system tables' are off already).
  const TableDef def = Database::Open(path)->GetTableDef(table);
  // The row count stored in the definition must equal the number of rows read back. A write that
  // left it unchanged would fail here even if every reader saw the rows.
  EXPECT_EQ(def.row_count(), expected.size());
  // The readers outside this engine are given the field list so they can interpret each column's
  // text by its type.
  const auto& fields = def.fields();
  EXPECT_EQ(testing::RowsFromOurReader(path, table), expected);
  EXPECT_EQ(testing::RowsFromMdbReader(path, table, fields), expected);
  // mdb-export prints some values differently, so the expected texts are first converted with
  // ExactForMdbExport for these fields.
  EXPECT_EQ(testing::RowsFromMdbExport(path, table, fields), testing::ExactForMdbExport(expected, fields));
}

// T has nine columns in this order, which is also the order of the nine texts in each Case row. ID
// COUNTER makes ID the autonumber.
const char kTable[] =
    "CREATE TABLE T (ID COUNTER, Name TEXT(20), N LONG, S SHORT, X DOUBLE, D DATETIME, B BIT, C CURRENCY, M MEMO);";

struct Case {
  const char* what;
  const char* script;  // after kTable
  // For example, case 1 expects "7" for N because the script writes 1 + 2 * 3. It expects "150"
  // for X because it writes 1.5E2. After an explicit ID of 10, the next counter value is 11.
  std::vector<std::vector<std::string>> rows;
  // One entry per data-changing statement of the script, compared with Collect::changed.
  std::vector<long> changed;
};

// Canonical texts: \N null, numbers as written, dates in seconds from day 0, Booleans true/false.
const Case kCases[] = {
    {"INSERT with Access's literals, defaults and the counter",
     "INSERT INTO T (Name, N, X, D, B) VALUES ('it''s', 1 + 2 * 3, 1.5E2, #2024-01-31 12:00:00#, True);"
     "INSERT INTO T (Name, D, C) VALUES (\"say \"\"hi\"\"\", #01/31/2024#, -12.5);"
     "INSERT INTO T VALUES (10, 'z' & Null, -5, 3, 0.25, Null, False, 1, 'memo');"
     "INSERT INTO T (Name) VALUES (Null & Null)",
     {{"1", "it's", "7", "\\N", "150", "s3915864000", "true", "\\N", "\\N"},
      {"2", "say \"hi\"", "\\N", "\\N", "\\N", "s3915820800", "false", "-12.5", "\\N"},
      {"10", "z", "-5", "3", "0.25", "\\N", "false", "1", "memo"},
      {"11", "\\N", "\\N", "\\N", "\\N", "\\N", "false", "\\N", "\\N"}},
     {1, 1, 1, 1}},
    {"INSERT ... SELECT copies the rows a condition selects",
     "INSERT INTO T (Name, N) VALUES ('a', 1); INSERT INTO T (Name, N) VALUES ('B', 2);"
     "INSERT INTO T (Name, N) VALUES ('c', Null);"
     "INSERT INTO T (N, Name) SELECT N, Name FROM T WHERE Name IN ('A', 'b') ORDER BY N DESC",
     {{"1", "a", "1", "\\N", "\\N", "\\N", "false", "\\N", "\\N"},
      {"2", "B", "2", "\\N", "\\N", "\\N", "false", "\\N", "\\N"},
      {"3", "c", "\\N", "\\N", "\\N", "\\N", "false", "\\N", "\\N"},
      {"4", "B", "2", "\\N", "\\N", "\\N", "false", "\\N", "\\N"},
      {"5", "a", "1", "\\N", "\\N", "\\N", "false", "\\N", "\\N"}},
     {1, 1, 1, 2}},
    {"UPDATE sees the old row; LIKE, BETWEEN, IS NULL and text without case",
     "INSERT INTO T (Name, N, S) VALUES ('apple', 1, 10); INSERT INTO T (Name, N, S) VALUES ('Banana', 2, 20);"
     "INSERT INTO T (Name, N, S) VALUES ('cherry', Null, 30);"
     "UPDATE T SET N = S, S = N * 100, Name = Name & '!' WHERE Name LIKE '[a-b]*' AND S BETWEEN 5 AND 25;"
     "UPDATE T SET X = 1 / 4, M = 'was null' WHERE N IS NULL OR Name = 'BANANA!';"
     "UPDATE T SET C = 2 WHERE NOT (Name LIKE '*!') AND Name LIKE 'ch?rr#' ",
     {{"1", "apple!", "10", "100", "\\N", "\\N", "false", "\\N", "\\N"},
      {"2", "Banana!", "20", "200", "0.25", "\\N", "false", "\\N", "was null"},
      {"3", "cherry", "\\N", "30", "0.25", "\\N", "false", "\\N", "was null"}},
     {1, 1, 1, 2, 2, 0}},
    {"DELETE with and without a condition",
     "INSERT INTO T (Name, N) VALUES ('a', 1); INSERT INTO T (Name, N) VALUES ('b', 2);"
     "INSERT INTO T (Name, N) VALUES ('c', 3); DELETE FROM T WHERE N <> 2; DELETE * FROM T WHERE Name = 'zz';"
     "INSERT INTO T (Name) VALUES ('d')",
     {{"2", "b", "2", "\\N", "\\N", "\\N", "false", "\\N", "\\N"},
      {"4", "d", "\\N", "\\N", "\\N", "\\N", "false", "\\N", "\\N"}},
     {1, 1, 1, 2, 0, 1}},
};

// The parameter is the Jet format version given to CreateDatabase: 4 or 3.
class Statements : public ::testing::TestWithParam<int> {};

TEST_P(Statements, WriteWhatTheReadersReadBack) {
  std::string why;
  // When mdb-reader or mdb-export cannot be run, the test is skipped and `why` says why.
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new directory and database for each case, so every script starts from an empty file and
    // the counter starts at 1.
    const tolvane::testing::TempDir dir;
    const std::string path = dir.File("new.mdb");
    CreateDatabase(path, GetParam());
    Collect sink;
    // kTable ends with ';', so prepending it makes CREATE TABLE T the first statement of every
    // script. The last statement of a case needs no ';'.
    SqlSession(path).Run(std::string(kTable) + c.script, sink);
    EXPECT_EQ(sink.changed, c.changed);
    ExpectReadersAgree(path, "T", c.rows);
  }
}

// Runs every Statements test once per format and names the instances Jet4 and Jet3.
INSTANTIATE_TEST_SUITE_P(Format, Statements, ::testing::Values(4, 3),
                         [](const auto& info) { return "Jet" + std::to_string(info.param); });

// SELECT gives its columns in order, rows filtered and sorted as Access sorts them.
TEST(SqlScript, SelectsWithTheRicherConditions) {
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("new.mdb");
  CreateDatabase(path, 4);
  SqlSession session(path);
  Collect none;
  // IDs 1 to 4 go to 'b', 'A', 'c' and 'a '. The trailing space in 'a ' is what the later SELECTs
  // turn on.
  session.Run(std::string(kTable) +
                  "INSERT INTO T (Name, N) VALUES ('b', 2); INSERT INTO T (Name, N) VALUES ('A', 1);"
                  "INSERT INTO T (Name, N) VALUES ('c', Null); INSERT INTO T (Name, N) VALUES ('a ', 4)",
              none);
  Collect sink;
  // All four rows pass the WHERE: N = 1 gives 2 > 1, and 'c' passes through IS NULL. The expected
  // order requires 'A' and 'a ' to compare equal under Name DESC, so the second key, N ascending,
  // puts 1 before 4.
  session.Run("SELECT [Name], T.N FROM T WHERE N + 1 > 1 OR N IS NULL ORDER BY Name DESC, N", sink);
  EXPECT_EQ(sink.names, (std::vector<std::string>{"Name", "N"}));
  std::vector<std::string> got;
  // A null value's ToText is empty, which is why the 'c' row reads "c/".
  for (const auto& r : sink.rows) got.push_back(r[0].ToText() + "/" + r[1].ToText());
  EXPECT_EQ(got, (std::vector<std::string>{"c/", "b/2", "A/1", "a /4"}));
  // NOT IN ('a', 'B') removes 'b', 'A' and also 'a '. If 'a ' differed from 'a', its N of 4 would
  // pass NOT BETWEEN 2 AND 3 and one row would come back.
  session.Run("SELECT * FROM T WHERE Name NOT IN ('a', 'B') AND N NOT BETWEEN 2 AND 3", sink);
  ASSERT_EQ(sink.rows.size(), 0u);  // 'c' has a null N: unknown is not true
  // N * 2 = 8 picks N = 4. 'a ' & '-' gives 'a -', which must equal 'A -' without regard to case,
  // so the only match is the fourth insert, ID 4.
  session.Run("SELECT ID FROM T WHERE N * 2 = 8 AND Name & '-' = 'A -'", sink);
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(sink.rows[0][0].long_value(), 4);
}

TEST(SqlScript, LikeTakesAccessWildcards) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } kLike[] = {{"Hello", "h*", true},  {"Hello", "H?llo", true}, {"Hello", "H?lo", false}, {"a1b", "a#b", true},
               {"axb", "a#b", false},  {"bat", "[a-c]at", true}, {"rat", "[!r]at", false}, {"cat", "[!r]at", true},
               {"a*c", "a[*]c", true}, {"abc", "a[*]c", false},  {"", "*", true},          {"ÄBC", "äb*", true},
               {"x", "", false},       {"abc", "*c", true},      {"abcd", "*c", false}};
  // '?' matches one character, '#' one digit and '[!r]' any character but r. '[*]' matches a
  // literal star. The match is anchored at both ends, so "abcd" fails '*c', and an empty pattern
  // fails "x". "ÄBC" matching "äb*" shows that case folding goes beyond ASCII.
  for (const auto& l : kLike) EXPECT_EQ(LikeMatch(l.text, l.pattern), l.match) << l.text << " LIKE " << l.pattern;
}

// A failure names its number and the place where its statement begins; the file stays as
// it was before the script, byte for byte, however far the script had come.
TEST(SqlScript, FailuresNameTheirNumberAndPlaceAndChangeNothing) {
  // Skips the test when the corpus file is absent. Otherwise `source` is its path.
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/indexTestV2000.mdb");
  // Each entry is the statement placed fourth in the script and the error number it must raise.
  // For example, the last divides by zero and expects 11, and a 51-character text is expected to
  // be refused with 3163.
  const struct {
    std::string last;
    int number;
  } kFailures[] = {
      {"INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (1, 0, 10, 'dup', 0)", 3022},
      {"INSERT INTO Table1 (id, nosuch) VALUES (1000, 1)", 3127},
      {"INSERT INTO Table1 (id) VALUES (1000, 2)", 3346},
      {"INSERT INTO Nowhere (a) VALUES (1)", 3078},
      {"INSERT Table1 VALUES (1)", 3134},
      {"INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (600, 0, 10, '" + std::string(51, 'x') +
           "', 0)",
       3163},
      {"INSERT INTO Table1 (id, data) VALUES ('abc', 'x')", 3421},
      {"UPDATE Table1 data = 'x'", 3144},
      {"UPDATE Table1 SET data = nosuch WHERE id = 1", 3061},
      {"UPDATE Table1 SET id = 3 WHERE id = 2", 3022},
      {"DELETE FROM Table1 WHERE (id = 1", 3075},
      {"DELETE FROM Table1 WHERE data = 5", 3464},
      {"SELECT * FROM Table1 Table2", 3131},
      {"SELECT * FROM Table1 WHERE data = 'open", 3075},
      {"MERGE INTO Table1", 3129},
      {"CREATE TABLE N (a TEXT(10), b NOSUCHTYPE)", 3292},
      {"CREATE TABLE (a LONG)", 3290},
      {"ALTER TABLE Table1 RENAME x", 3293},
      {"DROP TABLE Nowhere", 3376},
      {"UPDATE Table1 SET id = id / 0", 11},
  };
  for (const auto& f : kFailures) {
    SCOPED_TRACE(f.last);
    const tolvane::testing::TempDir dir;
    // Every entry works on a fresh copy, so the corpus file itself is never written.
    const std::string path = dir.CopyIn(source);
    const std::string before = tolvane::testing::ReadFile(path);
    // Two statements that write before the failing one, on lines 1 to 3; it begins on
    // line 4, column 3.
    const std::string script =
        "INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (500, 0, 10, 'new', 0);\n"
        "UPDATE Table1\n  SET data = data & '+';\n  " +
        f.last + ";\nDELETE FROM Table1";
    Collect sink;
    try {
      // Without the third argument, the script is run as one change. The INSERT and UPDATE that
      // succeed before the failure must therefore vanish with it.
      SqlSession(path).Run(script, sink);
      // ADD_FAILURE lets the loop reach the byte comparison and the remaining entries.
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), f.number) << e.what();
      EXPECT_EQ(e.detail().substr(0, 16), "line 4, column 3") << e.detail();
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both file images.
    EXPECT_TRUE(tolvane::testing::ReadFile(path) == before);
  }
}

// Run one by one, the statements before the failing one stay.
TEST(SqlScript, EachStatementItsOwnChange) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet3/indexTestV1997.mdb");
  const tolvane::testing::TempDir dir;
  const std::string path = dir.CopyIn(source);
  Collect sink;
  try {
    SqlSession(path).Run(
        "DELETE FROM Table1 WHERE id = 0; UPDATE Table1 SET data = 'one' WHERE id = 1;\n"
        "UPDATE Table1 SET id = 2 WHERE id = 1; DELETE FROM Table1",
        sink, /*each=*/true);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3022);
    EXPECT_EQ(e.detail().substr(0, 16), "line 2, column 1");
  }
  // Two counts of 1, from the DELETE and the first UPDATE. The failing statement reports none.
  EXPECT_EQ(sink.changed, (std::vector<long>{1, 1}));
  Collect rows;
  // With id 0 deleted, only id 1 is left below 2, and it carries the 'one' the second statement
  // wrote.
  SqlSession(path).Run("SELECT id, data FROM Table1 WHERE id < 2", rows);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0][1].text(), "one");
  EXPECT_TRUE(CheckAllIndexes(path, true).problems.empty());
}

// On Access's own files: rows with keys and relationships, both formats.
TEST(SqlScript, ChangesAccessMadeFiles) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  for (const char* file : {"jet4/indexTestV2000.mdb", "jet3/indexTestV1997.mdb"}) {
    SCOPED_TRACE(file);
    const std::string source = testing::CorpusFile(file);
    // A missing corpus file skips only that format; the other file is still tested.
    if (source.empty()) continue;
    const tolvane::testing::TempDir dir;
    const std::string path = dir.CopyIn(source);
    Collect sink;
    SqlSession(path).Run(
        "-- keep the relationships: the new rows refer to what row 0 refers to\n"
        "INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (100, 0, 10, 'new', 0);\n"
        "INSERT INTO Table1 SELECT id, otherfk1, otherfk2, data, otherfk3 FROM Table1 WHERE id = -1;\n"
        "UPDATE Table1 SET otherfk3 = otherfk3 + 1 WHERE id = -1;\n"
        "UPDATE Table1 SET data = data & '/' & id WHERE id >= 2;\n"
        "DELETE FROM Table1 WHERE data LIKE 'baz1*' AND id < 2",
        sink);
    // Neither statement on id = -1 finds a row, so both report 0. The second UPDATE changes 3 rows
    // including the new id 100. One row matches 'baz1*' with id < 2.
    EXPECT_EQ(sink.changed, (std::vector<long>{1, 0, 0, 3, 1}));
    Collect all;
    SqlSession(path).Run("SELECT id, data FROM Table1 ORDER BY id", all);
    // This engine's reading of the changed table becomes the expected rows for the other readers,
    // so agreement is checked, not fixed values.
    const auto rows = testing::RowsFromOurReader(path, "Table1");
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_EQ(all.rows[2][1].text(), "baz13/3");
    // 'new' & '/' & 100 gives "new/100": the number joins as its text.
    EXPECT_EQ(all.rows[3][1].text(), "new/100");
    ExpectReadersAgree(path, "Table1", rows);
  }
}

// The data-definition statements on both formats: the types by Access's names, keys and
// indexes as declared (and kept: 3022, 3314), columns added and dropped with the rows.
TEST_P(Statements, DefineTablesIndexesAndColumns) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  // Jet 3 has no DECIMAL, so N is left out of the table and of the expected types.
  const bool jet3 = GetParam() == 3;
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("new.mdb");
  CreateDatabase(path, GetParam());
  Collect sink;
  SqlSession session(path);
  session.Run(std::string("CREATE TABLE [All Types] (ID AUTOINCREMENT, T TEXT, V VARCHAR(30) NOT NULL, M LONGTEXT,"
                          " Y BYTE, S SMALLINT, L INTEGER, R REAL, F FLOAT, C MONEY, D DATETIME, B YESNO, G GUID,") +
                  (jet3 ? "" : " N DECIMAL(10, 3),") +
                  " BI BINARY(8), O OLEOBJECT, CONSTRAINT PK PRIMARY KEY (ID), CONSTRAINT Pair UNIQUE (S, L));"
                  "CREATE UNIQUE INDEX ByV ON [All Types] (V DESC) WITH DISALLOW NULL;"
                  "INSERT INTO [All Types] (V, S, L) VALUES ('one', 1, 1);"
                  "INSERT INTO [All Types] (V, S, L, B) VALUES ('two', 1, 2, True);",
              sink);
  const TableDef def = Database::Open(path)->GetTableDef("All Types");
  std::vector<std::string> types;
  for (const auto& f : def.fields()) types.push_back(std::string(DataTypeName(f.type)) + "/" + std::to_string(f.size));
  // Access's type names map as the sizes show. TEXT without a size is Text/255, AUTOINCREMENT and
  // INTEGER are Long/4, SMALLINT is Integer/2, REAL is Single, FLOAT is Double and MONEY is
  // Currency.
  std::vector<std::string> want = {"Long/4",      "Text/255",  "Text/30",  "Memo/0",   "Byte/1",
                                   "Integer/2",   "Long/4",    "Single/4", "Double/8", "Currency/8",
                                   "Date/Time/8", "Boolean/1", "GUID/16"};
  if (!jet3) want.push_back("Decimal/16");
  want.insert(want.end(), {"Binary/8", "OLE Object/0"});
  EXPECT_EQ(types, want);
  EXPECT_TRUE(def.fields()[0].is_autonumber());
  EXPECT_TRUE(def.fields()[2].required);
  std::vector<std::string> indexes;
  // '*' marks the primary key and '!' a unique index. The list is sorted because the order of
  // def.indexes() is not relied on.
  for (const auto& x : def.indexes()) indexes.push_back(x.name + (x.is_primary() ? "*" : "") + (x.unique ? "!" : ""));
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<std::string>{"ByV!", "PK*!", "Pair!"}));
  // mdb-schema must see as many columns as the definition declares.
  EXPECT_EQ(testing::ColumnsFromMdbSchema(path, "All Types").size(), want.size());

  // The first INSERT repeats the pair (1, 1) of the unique Pair index. The second repeats 'one' in
  // ByV, compared without case. The third leaves the NOT NULL column V null, and the expected
  // error is 3314.
  const struct {
    const char* statement;
    int number;
  } kRefused[] = {{"INSERT INTO [All Types] (V, S, L) VALUES ('three', 1, 1)", 3022},
                  {"INSERT INTO [All Types] (V, S, L) VALUES ('ONE', 5, 5)", 3022},
                  {"INSERT INTO [All Types] (S) VALUES (9)", 3314},
                  {"CREATE TABLE Two (a LONG PRIMARY KEY, b LONG, CONSTRAINT p2 PRIMARY KEY (b))", 3283},
                  {"CREATE TABLE N97 (a DECIMAL(5, 2))", jet3 ? 3292 : 0},
                  {"ALTER TABLE [All Types] DROP COLUMN V", 3280},
                  {"DROP INDEX Nope ON [All Types]", 3265}};
  for (const auto& r : kRefused) {
    if (r.number == 0) continue;
    SCOPED_TRACE(r.statement);
    try {
      session.Run(r.statement, sink);
      ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), r.number) << e.what();
    }
  }
  // Extra becomes the last column and gets 'two' only in the L = 2 row. M is dropped by the short
  // form without COLUMN. Gone is created and dropped in the same script.
  session.Run(
      "ALTER TABLE [All Types] ADD COLUMN Extra TEXT(5); UPDATE [All Types] SET Extra = V WHERE L = 2;"
      "DROP INDEX ByV ON [All Types]; ALTER TABLE [All Types] DROP M; ALTER TABLE [All Types] DROP COLUMN O;"
      "CREATE TABLE Gone (a LONG); DROP TABLE Gone",
      sink);
  EXPECT_EQ(testing::TablesFromMdbReader(path), (std::vector<std::string>{"All Types"}));
  const auto rows = testing::RowsFromOurReader(path, "All Types");
  // Two rows, because each refused INSERT added none.
  ASSERT_EQ(rows.size(), 2u);
  // back() is Extra, the column appended last, in the row inserted second.
  EXPECT_EQ(rows[1].back(), "two");
  ExpectReadersAgree(path, "All Types", rows);
}

// A column left out of an INSERT takes its constant DefaultValue from the catalog (here
// "0" for C to H), and a Yes/No column without one False.
TEST(SqlScript, LeftOutColumnsTakeTheirDefaults) {
  std::string why;
  if (!testing::ExternalReadersAvailable(&why)) GTEST_SKIP() << why;
  for (const char* file : {"jet4/testV2000.mdb", "jet3/testV1997.mdb"}) {
    const std::string source = testing::CorpusFile(file);
    if (source.empty()) continue;
    SCOPED_TRACE(file);
    const tolvane::testing::TempDir dir;
    const std::string path = dir.CopyIn(source);
    // Table4's second column keeps a non-constant default, the function text "GenGUID()", as read
    // from the catalog.
    EXPECT_EQ(Database::Open(path)->GetTableDef("Table4").fields()[1].default_value, "GenGUID()");
    Collect sink;
    // Only A and G are given. Every other column of Table1 takes its default or stays null.
    SqlSession(path).Run("INSERT INTO Table1 (A, G) VALUES ('new', #2024-01-31#)", sink);
    Collect rows;
    SqlSession(path).Run("SELECT * FROM Table1 WHERE A = 'new'", rows);
    ASSERT_EQ(rows.rows.size(), 1u);
    std::vector<std::string> got;
    for (const auto& v : rows.rows[0]) got.push_back(v.is_null() ? "null" : v.ToText());
    // B has no default and stays null. The other numeric columns show the "0" from the catalog,
    // and the Yes/No column without a default reads False.
    EXPECT_EQ(got, (std::vector<std::string>{"new", "null", "0", "0", "0", "0", "01/31/24 00:00:00", "0", "False"}));
    ExpectReadersAgree(path, "Table1", testing::RowsFromOurReader(path, "Table1"));
  }
}
}  // namespace
}  // namespace tolvane::jet
