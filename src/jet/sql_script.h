// Scripts of Access SQL statements (sql/statement.h) run on a database file through its
// writer: INSERT, UPDATE and DELETE row by row through the table writers (so every rule
// a single row keeps holds: keys 3022, Required 3314, AllowZeroLength 3315, lengths 3163,
// types 3421), SELECT read through the same pages, and the data-definition statements on
// the writer's schema changes. A script is one change: a failure undoes every statement
// of it at once, and a killed process leaves the file as before or after it. Run with
// `each`, every statement is a change of its own and the run stops at the first failure.
//
// Failures are the statement's (3078 unknown table, 3127 unknown INSERT field, 3346 a
// count of values unlike the fields', 3061 unknown names, 3376 DROP of a missing table,
// 3283 a second primary key, 3292 DECIMAL in a Jet 3 file, and those of statement.h and
// expression.h), thrown with "line N, column M" (where the statement begins) in their
// detail.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/options.h"
#include "jet/base/value.h"
#include "jet/sql/statement.h"

namespace tolvane::jet {

class DatabaseWriter;

// What the statements give back.
class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  // A SELECT's columns and rows.
  virtual void Selected(const std::vector<std::string>& names, const std::vector<std::vector<Value>>& rows) = 0;
  // The rows an INSERT, UPDATE or DELETE changed.
  virtual void Changed(long rows) = 0;
};

class SqlSession {
 public:
  // The file is opened for writing at the first statement (3045 when another process
  // writes it) and kept open between runs.
  SqlSession(std::string path, const Options& options = Options());
  ~SqlSession();

  void Run(std::string_view script, ScriptSink& sink, bool each = false);

  // The writer, opened when needed (for the prompt's .tables and .schema).
  DatabaseWriter& Writer();

 private:
  void Execute(const SqlStatement& st, ScriptSink& sink);
  void Insert(const SqlStatement& st);
  void Update(const SqlStatement& st);
  void Delete(const SqlStatement& st);
  void Select(const SqlStatement& st, std::vector<std::string>* names, std::vector<std::vector<Value>>& rows);
  void Define(const SqlStatement& st);
  const std::vector<Value>& DefaultsOf(const std::string& table);

  std::string path_;
  Options options_;
  std::unique_ptr<DatabaseWriter> writer_;
  std::map<std::string, std::vector<Value>> defaults_;  // by folded table name, until the schema changes
  long changed_ = 0;                                    // by the statement running
};

}  // namespace tolvane::jet
