// How jetdb writes rows (export, query, and the SELECTs of sql): CSV as mdb-export writes
// it, or INSERT statements of one SQL dialect, with mdb-export's options.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jet/base/value.h"

namespace tolvane::jetdb {

struct Format {
  std::string delimiter = ",";
  std::string row_delimiter = "\n";
  std::string quote = "\"";
  std::string escape;  // before a quote inside a value; empty: the quote is doubled
  bool header = true;
  std::string date_format;  // strftime; empty: MM/DD/YY HH:MM:SS
  std::string null_text;
  bool boolean_words = false;
  std::string insert;  // the dialect of INSERT statements, empty for CSV
};

// The next row's values; null after the last.
using RowSource = std::function<const std::vector<const jet::Value*>*()>;

void WriteRows(const std::vector<std::string>& names, const RowSource& next, const std::string& table, const Format& f);

// Reads the options of Format from `args` around one operand (the table, the SQL text),
// which it returns; a UsageError when it is missing and `needed`.
std::string ParseRowOptions(const std::vector<std::string>& args, Format& f, const char* operand, bool needed = true);

// The options' help text.
extern const char kRowOptions[];

}  // namespace tolvane::jetdb
