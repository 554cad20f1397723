// jetdb FILE sql: Access SQL statements run on the file (jet/sql_script.h), a script as one
// change. SELECT results are written as export writes rows; the other statements say how
// many rows they changed on standard error. At a terminal with no statements given it
// prompts for them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#define TOLVANE_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define TOLVANE_ISATTY(f) isatty(fileno(f))
#endif

#include "command.h"
#include "jet/base/error.h"
#include "jet/sql_script.h"
#include "jet/write/database_writer.h"
#include "row_writer.h"

namespace tolvane::jetdb {
namespace {

class PrintingSink : public jet::ScriptSink {
 public:
  PrintingSink(const Format& format, bool quiet) : format_(format), quiet_(quiet) {}

  // Adapts the collected rows to the pull-style RowSource that WriteRows expects. The lambda
  // refills one reused vector with pointers into rows[next], so each returned vector holds only
  // until the next call; it returns nullptr once next reaches rows.size(). "query" is passed as
  // the table name.
  void Selected(const std::vector<std::string>& names, const std::vector<std::vector<jet::Value>>& rows) override {
    size_t next = 0;
    std::vector<const jet::Value*> row;
    WriteRows(
        names,
        [&]() -> const std::vector<const jet::Value*>* {
          if (next == rows.size()) return nullptr;
          row.clear();
          for (const auto& v : rows[next]) row.push_back(&v);
          ++next;
          return &row;
        },
        "query", format_);
    // Flushes so that each SELECT's rows appear before any later count on stderr or the next
    // prompt.
    std::fflush(stdout);
  }
  void Changed(long rows) override {
    // For 1 this prints "1 row changed", and for 0 or 3 it prints "0 rows changed" or "3 rows
    // changed".
    if (!quiet_) std::fprintf(stderr, "%ld row%s changed\n", rows, rows == 1 ? "" : "s");
  }

 private:
  // Kept as a reference, so the Format must outlive the sink; in RunSql both are locals of the
  // same call.
  const Format& format_;
  bool quiet_;
};

std::string ReadAll(std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

void PrintError(const jet::Error& e) {
  // The detail is added in parentheses only when it is non-empty, as in "error N: message
  // (detail)"; otherwise the line is "error N: message".
  std::fprintf(stderr, "error %d: %s%s%s\n", e.number(), e.what(), e.detail().empty() ? "" : " (",
               e.detail().empty() ? "" : (e.detail() + ")").c_str());
}

// The statements typed so far end at a ';' (not one inside a text or a name).
bool Complete(const std::string& text) {
  // Trailing spaces, tabs and line ends are ignored. Text that is all whitespace, or whose last
  // other character is not ';', is incomplete.
  const size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || text[end] != ';') return false;
  // The typed text is split again with SqlScript. It counts as complete only when there is a
  // statement and the last piece no longer ends in ';', meaning that the final ';' closed a
  // statement.
  const jet::SqlScript script(text);
  return script.size() > 0 && script.text(script.size() - 1).back() != ';';
}

// Gathers lines into buffer until Complete accepts them, then runs the whole buffer in the
// session. An error is printed and the loop goes on. End of input, .quit or .exit ends it with
// status 0.
int Prompt(const std::string& file, jet::SqlSession& session, PrintingSink& sink) {
  std::string buffer, line;
  while (true) {
    std::fputs(buffer.empty() ? "jetdb> " : "  ...> ", stdout);
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) break;
    // Dot commands are recognized only at the start of a new statement; while buffer holds text, a
    // line starting with '.' is added as SQL.
    if (buffer.empty() && !line.empty() && line[0] == '.') {
      std::istringstream words(line);
      std::string command, table;
      words >> command >> table;
      if (command == ".quit" || command == ".exit") break;
      try {
        if (command == ".tables") {
          // Lists only user tables: system catalog entries and entries that are not tables are
          // skipped.
          for (const auto& e : session.Writer().Catalog()) {
            if (e.is_table() && !e.is_system()) std::printf("%s\n", e.name.c_str());
          }
        } else if (command == ".schema") {
          for (const auto& c : Commands()) {
            // Runs the registered schema command on the same file path, with the table name as its
            // one argument, or with none when no table was typed.
            if (c.name == "schema") c.run(file, table.empty() ? std::vector<std::string>{} : std::vector{table});
          }
        } else {
          std::fprintf(stderr, "unknown command %s (.tables, .schema [TABLE], .quit)\n", command.c_str());
        }
      } catch (const jet::Error& e) {
        PrintError(e);
      }
      std::fflush(stdout);
      continue;
    }
    // Keeps the line end so that lines of a multi-line statement, and any -- comment, stay apart.
    buffer += line + "\n";
    if (!Complete(buffer)) continue;
    try {
      // Each complete buffer is one Run call. Whether it succeeds or fails, the buffer is cleared
      // below, so failed statements are not kept for the next line.
      session.Run(buffer, sink);
    } catch (const jet::Error& e) {
      PrintError(e);
    }
    buffer.clear();
  }
  // Ends the prompt line so that whatever follows the end of input starts on a fresh line.
  std::fputs("\n", stdout);
  return 0;
}

int RunSql(const std::string& file, const std::vector<std::string>& args) {
  // The sql options are taken in any order until the first argument that is none of them. That
  // argument and the rest are left for ParseRowOptions.
  bool quiet = false, each = false;
  std::string script_file;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    if (args[i] == "-q" || args[i] == "--quiet") {
      quiet = true;
    } else if (args[i] == "--each") {
      each = true;
    } else if (args[i] == "-f" || args[i] == "--file") {
      if (i + 1 >= args.size()) throw UsageError{"-f needs a script file"};
      script_file = args[++i];
    } else {
      break;
    }
  }
  Format format;
  // needed is false, so a missing statement text is not an error; the statements can still come
  // from -f or standard input.
  const std::string given = ParseRowOptions(std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()),
                                            format, "statement text (quote it)", false);
  jet::SqlSession session(file, EngineOptions());
  PrintingSink sink(format, quiet);
  // Statements given on the command line win over -f, and -f wins over standard input.
  std::string text = given;
  if (text.empty() && !script_file.empty()) {
    std::ifstream in(script_file, std::ios::binary);
    if (!in) throw UsageError{"cannot read the script " + script_file};
    text = ReadAll(in);
  } else if (text.empty()) {
    // Prompt runs each buffer itself and returns, so this path never reaches the single Run below.
    if (TOLVANE_ISATTY(stdin)) return Prompt(file, session, sink);
    text = ReadAll(std::cin);
  }
  session.Run(text, sink, each);
  return 0;
}

CommandRegistrar sql("sql", "FILE sql [-q] [--each] [-f SCRIPT] [OPTIONS] [\"STATEMENTS\"]", &RunSql,
                     std::string("Runs Access SQL statements separated by ';' (-- and /* */ comments): those given,\n"
                                 "else those of SCRIPT, else those on standard input (UTF-8). INSERT, UPDATE,\n"
                                 "DELETE, SELECT, CREATE TABLE / INDEX, DROP TABLE / INDEX, ALTER TABLE ADD / DROP.\n"
                                 "The statements are one change: when one fails, none of them stays and the exit\n"
                                 "status is 1. SELECT rows are written as export writes them; the other statements\n"
                                 "print the rows they changed on standard error. At a terminal with no statements:\n"
                                 "a prompt (statements end at ';'; .tables, .schema [TABLE], .quit).\n"
                                 "  -q, --quiet   no counts of changed rows\n"
                                 "  --each        each statement its own change; the run stops at the first failure\n"
                                 "  -f FILE       the statements of FILE\n"
                                 "These options come right after sql; then export's:\n") +
                         kRowOptions);

}  // namespace
}  // namespace tolvane::jetdb
