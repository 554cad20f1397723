// The jetdb tool as a user meets it: its output, its exit status and its messages.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "common/corpus.h"
#include "common/files.h"

namespace {

struct ToolRun {
  int status;
  std::string out;  // stdout and stderr together
};

ToolRun Jetdb(const std::string& args) {
  const std::string command = std::string(TOLVANE_JETDB) + " " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class JetdbTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(TOLVANE_JETDB).empty()) GTEST_SKIP() << "jetdb is not built";
  }
};

TEST_F(JetdbTool, ExportsAndQueriesAsCsv) {
  TOLVANE_CORPUS_FILE_OR_SKIP(path, "jet4/indexTestV2000.mdb");
  const ToolRun e = Jetdb("'" + path + "' export Table1");
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out.substr(0, e.out.find('\n')), "id,otherfk1,otherfk2,data,otherfk3");
  const ToolRun q = Jetdb("'" + path +
                          "' query \"SELECT Table1.data, Table1.id FROM Table1 "
                          "WHERE Table1.otherfk1=1 ORDER BY Table1.data DESC\"");
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(q.out, "data,id\n\"baz11-2\",2\n\"baz11\",1\n");
  const ToolRun t = Jetdb("'" + path + "' tables");
  EXPECT_EQ(t.out, "Table1\nTable2\nTable3\n");
}

// `create --jet3` makes an Access 97 file (version byte 0) that takes a table and a row and
// says where a character cannot be stored.
TEST_F(JetdbTool, CreatesAnAccess97File) {
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("new97.mdb");
  EXPECT_EQ(Jetdb("'" + path + "' create --jet3").status, 0);
  std::ifstream in(path, std::ios::binary);
  std::string head(0x15, '\0');
  in.read(head.data(), head.size());
  EXPECT_EQ(head[0x14], 0) << "not an Access 97 file";
  EXPECT_EQ(Jetdb("'" + path + "' create-table T a:Long b:Text:20").status, 0);
  EXPECT_EQ(Jetdb("'" + path + "' insert T 1 Caf\xC3\xA9").status, 0);
  EXPECT_EQ(Jetdb("'" + path + "' export T").out, "a,b\n1,\"Caf\xC3\xA9\"\n");
  const ToolRun bad = Jetdb("'" + path + "' insert T 2 \xE2\x82\xAC\xE2\x88\x9E");  // euro, infinity
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("3421"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("U+221E"), std::string::npos) << bad.out;
  EXPECT_EQ(Jetdb("'" + path + "' create --jet4").status, 1);
  // A table name beyond ASCII is keyed in the catalog's name index by the 97 order.
  EXPECT_EQ(Jetdb("'" + path +
                  "' create-table 'Gr\xC3\xB6\xC3\x9F"
                  "e \xC2\xB0"
                  "C' a:Long")
                .status,
            0);
  const ToolRun check = Jetdb("'" + path + "' check-indexes");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(" 0 problems"), std::string::npos) << check.out;
}

TEST_F(JetdbTool, FailsWithStatusOneAndAMessage) {
  TOLVANE_CORPUS_FILE_OR_SKIP(path, "jet4/indexTestV2000.mdb");
  struct Case {
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {"'" + path + "' export NoSuch", "3078"},
      {"'" + path + "' query \"SELECT * FROM Table1 WHERE data = 1\"", "3464"},
      {"/nonexistent.mdb tables", "3024"},
      {"'" + path + "' frobnicate", "unknown command"},
      {"'" + path + "' export", "usage"},
      {"'" + path + "' tables -x", "unknown option"},
      {"'" + path + "' export -I oracle Table1", "unknown SQL dialect"},
      {"'" + path + "' export -d", "needs a value"},
      {"'" + path + "' export Table1 Table2", "only one"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Jetdb(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST_F(JetdbTool, ErrorsNameTheFileAndTheTable) {
  TOLVANE_CORPUS_FILE_OR_SKIP(path, "jet4/indexTestV2000.mdb");
  const ToolRun r = Jetdb("'" + path + "' export -d ';' NoSuch");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("jetdb: " + path + ": table NoSuch: error 3078: ", 0), 0u) << r.out;
  const ToolRun open = Jetdb("/nonexistent.mdb tables");
  EXPECT_EQ(open.out.rfind("jetdb: /nonexistent.mdb: error 3024: ", 0), 0u) << open.out;
}

TEST_F(JetdbTool, HelpAndVersion) {
  const ToolRun all = Jetdb("--help");
  EXPECT_EQ(all.status, 0);
  for (const char* name : {"tables", "schema", "export", "query", "import", "check-indexes"}) {
    EXPECT_NE(all.out.find(std::string("jetdb FILE ") + name), std::string::npos) << name;
  }
  EXPECT_NE(all.out.find("exit status"), std::string::npos);
  const ToolRun one = Jetdb("export --help");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.rfind("usage: jetdb FILE export [OPTIONS] TABLE\n", 0), 0u) << one.out;
  EXPECT_NE(one.out.find("--date-format"), std::string::npos);
  EXPECT_EQ(Jetdb("x.mdb import --help").out.rfind("usage: jetdb FILE import TABLE CSV\n", 0), 0u);
  const ToolRun v = Jetdb("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("jetdb 1.", 0), 0u) << v.out;
  EXPECT_EQ(Jetdb("").status, 1);
}

// A database of its own, removed afterwards.
class JetdbFile : public JetdbTool {
 protected:
  void SetUp() override {
    JetdbTool::SetUp();
    if (IsSkipped()) return;
    dir_ = scratch_.path().string();
    db_ = "'" + dir_ + "/t.mdb'";
  }
  std::string Run(const std::string& args) {
    const ToolRun r = Jetdb(db_ + " " + args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
    return r.out;
  }
  tolvane::testing::TempDir scratch_;
  std::string dir_, db_;
};

TEST_F(JetdbFile, ExportOptionsAsMdbExportHasThem) {
  Run("create");
  Run("create-table T name:Text:20 d:Double s:Single flag:Boolean at:Date n:Long");
  Run("insert T 'say \"hi\", 2' 0.3333333333333333 0.1 True '1981-12-12 13:14:15' '\\N'");
  Run("insert T x 0.30000000000000004 0.33333334 False '2024-02-29' 7");
  struct Case {
    const char* options;
    const char* out;
  };
  const Case cases[] = {
      {"",
       "name,d,s,flag,at,n\n\"say \"\"hi\"\", 2\",0.3333333333333333,0.1,1,\"12/12/81 13:14:15\",\n"
       "\"x\",0.30000000000000004,0.33333334,0,\"02/29/24 00:00:00\",7\n"},
      {"-H -Q -d '\\t' -R ';'",
       "say \"hi\", 2\t0.3333333333333333\t0.1\t1\t12/12/81 13:14:15\t;"
       "x\t0.30000000000000004\t0.33333334\t0\t02/29/24 00:00:00\t7;"},
      {"--no-header --quote=\\' --escape='\\' -0 NULL -B -D '%Y-%m-%d %a %j'",
       "'say \"hi\", 2',0.3333333333333333,0.1,TRUE,'1981-12-12 Sat 346',NULL\n"
       "'x',0.30000000000000004,0.33333334,FALSE,'2024-02-29 Thu 060',7\n"},
      {"-I access",
       "INSERT INTO [T] ([name], [d], [s], [flag], [at], [n]) VALUES (\"say \"\"hi\"\", 2\","
       "0.3333333333333333,0.1,1,\"12/12/81 13:14:15\",NULL);\n"
       "INSERT INTO [T] ([name], [d], [s], [flag], [at], [n]) VALUES (\"x\",0.30000000000000004,0.33333334,0,"
       "\"02/29/24 00:00:00\",7);\n"},
      {"--insert=postgres",
       "INSERT INTO \"T\" (\"name\", \"d\", \"s\", \"flag\", \"at\", \"n\") VALUES ('say \"hi\", 2',"
       "0.3333333333333333,0.1,TRUE,'1981-12-12 13:14:15',NULL);\n"
       "INSERT INTO \"T\" (\"name\", \"d\", \"s\", \"flag\", \"at\", \"n\") VALUES ('x',0.30000000000000004,0.33333334,"
       "FALSE,'2024-02-29 00:00:00',7);\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(std::string("export ") + c.options + " T"), c.out) << c.options;
  EXPECT_EQ(Run("query -H -Q \"SELECT T.n FROM T WHERE T.n = 7\""), "7\n");
}

// Exported values read back to the same values: an export imported into a second table
// exports the same again.
TEST_F(JetdbFile, DoublesAndSinglesSurviveExportAndImport) {
  Run("create");
  const std::string columns = " d:Double s:Single";
  Run("create-table A" + columns);
  Run("create-table B" + columns);
  for (const char* row : {"0.3333333333333333 0.33333334", "0.30000000000000004 16777216",
                          "1.7976931348623157e308 3.3999999e38", "-2.2250738585072014e-308 1.1754944e-38",
                          "123456789.12345679 0.1", "1e-300 9.9999997e-06", "0 -3.4028235e38"}) {
    Run(std::string("insert A ") + row);
  }
  const std::string a = Run("export A");
  std::ofstream(dir_ + "/a.csv") << a;
  Run("import B '" + dir_ + "/a.csv'");
  EXPECT_EQ(Run("export B"), a);
  EXPECT_EQ(a,
            "d,s\n0.3333333333333333,0.33333334\n0.30000000000000004,16777216\n"
            "1.7976931348623157e+308,3.4e+38\n-2.2250738585072014e-308,1.1754944e-38\n"
            "123456789.12345679,0.1\n1e-300,1e-05\n0,-3.4028235e+38\n");
  // Past the largest Single by more than half a step is still out of range.
  const ToolRun over = Jetdb(db_ + " insert A 0 3.4028236e38");
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.out.find("out of range"), std::string::npos) << over.out;
}

TEST_F(JetdbTool, SchemaIsDdlWithIndexes) {
  TOLVANE_CORPUS_FILE_OR_SKIP(path, "jet4/indexTestV2000.mdb");
  const ToolRun one = Jetdb("'" + path + "' schema Table2");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out,
            "CREATE TABLE [Table2]\n (\n\t[id]\t\t\tLong Integer, \n\t[data]\t\t\tText (50)\n);\n"
            "-- relationship index [.rC] ON [Table2] ([id])\n"
            "CREATE INDEX [id] ON [Table2] ([id]);\n"
            "CREATE UNIQUE INDEX [PrimaryKey] ON [Table2] ([id]) WITH PRIMARY;\n");
  const ToolRun all = Jetdb("'" + path + "' schema");
  EXPECT_EQ(all.status, 0);
  size_t tables = 0;
  for (size_t at = 0; (at = all.out.find("CREATE TABLE [", at)) != std::string::npos; ++at) ++tables;
  EXPECT_EQ(tables, 3u);
}

// `sql`: SELECT rows as export writes them (its options apply), counts on stderr unless
// -q, statements from the argument, a script file or standard input; a script that fails
// changes nothing and names the failing statement's place.
TEST_F(JetdbTool, SqlRunsAScriptAsOneChange) {
  const tolvane::testing::TempDir dir;
  const std::string db = "'" + dir.File("s.mdb") + "'";
  ASSERT_EQ(Jetdb(db + " create --jet3").status, 0);
  const ToolRun made = Jetdb(db +
                             " sql \"CREATE TABLE T (ID COUNTER, Name TEXT(10), N LONG);"
                             " INSERT INTO T (Name, N) VALUES ('a', 1); INSERT INTO T (Name) VALUES ('b')\"");
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out, "1 row changed\n1 row changed\n");
  const std::string script = dir.Write("s.sql",
                                       "-- numbers\nUPDATE T SET N = N * 10 /* only the known */ WHERE N IS NOT NULL;\n"
                                       "SELECT Name, N FROM T ORDER BY Name DESC;\n");
  const ToolRun run = Jetdb(db + " sql -q -f '" + script + "' -d ';' -H");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "\"b\";\n\"a\";10\n");
  const ToolRun piped = Jetdb(db + " sql < '" + dir.Write("in.sql", "SELECT ID FROM T WHERE Name = 'B'") + "'");
  EXPECT_EQ(piped.out, "ID\n2\n");

  const std::string before = tolvane::testing::ReadFile(dir.File("s.mdb"));
  const ToolRun bad = Jetdb(db + " sql -q \"DELETE FROM T;\n INSERT INTO T (Nope) VALUES (1)\"");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("error 3127: "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("(line 2, column 2)"), std::string::npos) << bad.out;
  EXPECT_TRUE(tolvane::testing::ReadFile(dir.File("s.mdb")) == before);

  const ToolRun each = Jetdb(db + " sql -q --each \"DELETE FROM T WHERE ID = 1; SELEKT 1\"");
  EXPECT_EQ(each.status, 1);
  EXPECT_NE(each.out.find("error 3129: "), std::string::npos) << each.out;
  EXPECT_EQ(Jetdb(db + " export T").out, "ID,Name,N\n2,\"b\",\n");
}

// A script killed at any moment leaves the file as it was before it or as after it,
// once the next open has undone what the dead process left.
TEST_F(JetdbTool, SqlKilledLeavesTheFileBeforeOrAfter) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, "jet4/indexTestV2000.mdb");
  const tolvane::testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += "INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (" + std::to_string(1000 + i) +
            ", 0, 10, 'row " + std::to_string(i) + "', 0);\n";
  }
  text += "UPDATE Table1 SET data = data & '!' WHERE id >= 1000;\nDELETE FROM Table1 WHERE id < 1100 AND id >= 1000";
  const std::string script = dir.Write("kill.sql", text);
  const std::string before = tolvane::testing::ReadFile(source);
  const std::string done_path = dir.CopyIn(source, "done.mdb");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Jetdb("'" + done_path + "' sql -q -f '" + script + "'").status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string after = tolvane::testing::ReadFile(done_path);
  ASSERT_NE(before, after);

  std::mt19937 random(20240131);
  int befores = 0, afters = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const std::string path = dir.CopyIn(source, "t.mdb");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(TOLVANE_JETDB, "jetdb", path.c_str(), "sql", "-q", "-f", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(took).count())(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(Jetdb("'" + path + "' check-indexes").status, 0);  // opens it: a left-over change is undone
    const std::string now = tolvane::testing::ReadFile(path);
    EXPECT_TRUE(now == before || now == after) << "trial " << trial;
    befores += now == before;
    afters += now == after;
  }
  std::printf("killed runs: %d left the file before the script, %d after it\n", befores, afters);
}

}  // namespace
