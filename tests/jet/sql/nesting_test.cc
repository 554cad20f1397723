// How deep a condition may nest: within the limit a query parses and selects the right
// rows; beyond it (parentheses, NOT chains, long AND/OR chains) it fails with the
// syntax failure, also on the 1 MB stack of a Windows thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

#include "common/error_of.h"
#include "common/mdb_fixture.h"
#include "common/test_env.h"
#include "jet/database.h"
#include "jet/sql/parser.h"

namespace tolvane::jet {
namespace {

using jet::testing::ErrorOf;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string Parens(int n) { return "SELECT * FROM T WHERE " + Repeat("(", n) + "id = 1" + Repeat(")", n); }
std::string Nots(int n) { return "SELECT * FROM T WHERE " + Repeat("NOT ", n) + "id = 1"; }
std::string Ands(int n) { return "SELECT * FROM T WHERE id = 1" + Repeat(" AND id = 1", n - 1); }

// Runs f on a thread with a stack of `bytes`, as a Windows program's threads have.
void OnSmallStack(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(QueryNesting, BeyondTheLimitIsASyntaxFailureOnASmallStack) {
  const std::string sql[] = {Parens(2500), Nots(2500), Ands(5000), Parens(kMaxConditionDepth + 1),
                             Nots(kMaxConditionDepth + 1)};
  for (const std::string& s : sql) {
    int error = 0;
    std::string message;
    OnSmallStack(1 << 20, [&] {
      try {
        ParseSelect(s);
      } catch (const Error& e) {
        error = e.number();
        message = e.what();
      }
    });
    EXPECT_EQ(error, errc::kSyntaxInQuery) << s.substr(0, 60);
    EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message.substr(0, 80);
  }
}

TEST(QueryNesting, WithinTheLimitSelectsAsWritten) {
  tolvane::testing::TempDir dir;
  auto db = Database::Create(dir.File("n.mdb"));
  db->EnableWriting();
  tolvane::testing::AddTable(*db, "T", {{"id", DataType::kLong, 0}},
                             {{Value::Long(1)}, {Value::Long(2)}, {Value::Long(3)}});
  struct Case {
    std::string sql;
    long rows;
  };
  const int deep = kMaxConditionDepth - 2;
  const Case cases[] = {
      {Parens(deep), 1},
      {Nots(deep), 1},      // an even count of NOTs
      {Nots(deep - 1), 2},  // an odd one
      {"SELECT * FROM T WHERE id = 2" + Repeat(" OR id = 3", deep - 2), 2},
  };
  for (const Case& c : cases) {
    long rows = -1;
    OnSmallStack(1 << 20, [&] { rows = db->OpenQuery(c.sql)->RecordCount(); });
    EXPECT_EQ(rows, c.rows) << c.sql.substr(0, 60);
  }
  EXPECT_EQ(ErrorOf([&] { db->OpenQuery(Ands(kMaxConditionDepth + 1)); }), errc::kSyntaxInQuery);
}

}  // namespace
}  // namespace tolvane::jet
