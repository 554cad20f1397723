// The reading commands: tables, schema, export, query.
// export and query write CSV as mdb-export does with its default options: a header line of
// bare column names, text and dates in double quotes (quotes doubled), numbers bare,
// Booleans 1/0, Currency with four decimals, dates MM/DD/YY HH:MM:SS, nulls empty; Double
// and Single values in the shortest %g form that reads back to the same value. The options
// are mdb-export's: delimiters, quoting, header, date format, nulls, INSERT statements.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "command.h"
#include "jet/base/number_text.h"
#include "jet/database.h"
#include "row_writer.h"

namespace tolvane::jetdb {
namespace {

using jet::DataType;
using jet::Value;

// Type names for TableDdl's column lines: Binary and Text carry the field's size, Decimal its
// precision and scale, so precision 18 and scale 4 give "Numeric (18, 4)".
std::string SchemaType(const jet::Field& f) {
  switch (f.type) {
    case DataType::kBoolean:
      return "Boolean";
    case DataType::kByte:
      return "Byte";
    case DataType::kInteger:
      return "Integer";
    case DataType::kLong:
      return "Long Integer";
    case DataType::kCurrency:
      return "Currency";
    case DataType::kSingle:
      return "Single";
    case DataType::kDouble:
      return "Double";
    case DataType::kDate:
      return "DateTime";
    case DataType::kBinary:
      return "Binary (" + std::to_string(f.size) + ")";
    case DataType::kText:
      return "Text (" + std::to_string(f.size) + ")";
    case DataType::kLongBinary:
      return "OLE";
    case DataType::kMemo:
      return "Memo/Hyperlink";
    case DataType::kGuid:
      return "Replication ID";
    case DataType::kDecimal:
      return "Numeric (" + std::to_string(f.precision) + ", " + std::to_string(f.scale) + ")";
  }
  // Reached only by a type value that no case above names.
  return "Unknown";
}

// Only -S widens the list, to system tables; -1 is accepted and changes nothing, and any other
// word throws a UsageError.
int RunTables(const std::string& file, const std::vector<std::string>& args) {
  bool system = false;
  for (const auto& a : args) {
    if (a == "-S" || a == "--system")
      system = true;
    else if (a != "-1" && a != "--single-column")
      throw UsageError{"unknown option " + a};
  }
  auto db = jet::Database::Open(file, EngineOptions());
  std::string out;
  // The whole list is built in one string and written with a single fwrite.
  for (const auto& n : db->TableNames(system)) out += n + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Names each index column by the field with the same col_num, or "#n" when no field has it; a
// descending column gets " DESC", for example "[ID], [Name] DESC".
std::string ColumnList(const std::vector<jet::IndexColumn>& cols, const jet::TableDef& t) {
  std::string s;
  for (const auto& c : cols) {
    if (!s.empty()) s += ", ";
    std::string name = "#" + std::to_string(c.col_num);
    for (const auto& f : t.fields()) {
      if (f.col_num == c.col_num) name = f.name;
    }
    s += "[" + name + "]" + (c.ascending ? "" : " DESC");
  }
  return s;
}

// One table as Access DDL: the column part in mdb-schema's own layout, so the two can be
// compared line by line, then its indexes as CREATE INDEX statements. The index that only
// serves a relationship is told in a comment: the relationship itself is not read.
std::string TableDdl(const jet::TableDef& t) {
  // Each column line is a tab, the bracketed name, three tabs and the type; ", \n" follows every
  // column but the last, which gets "\n".
  std::string out = "CREATE TABLE [" + t.name() + "]\n (\n";
  for (size_t i = 0; i < t.fields().size(); ++i) {
    const auto& f = t.fields()[i];
    out += "\t[" + f.name + "]\t\t\t" + SchemaType(f);
    // As mdb-schema: Booleans cannot be null; other columns when Required.
    if (f.type == DataType::kBoolean || f.required) out += " NOT NULL";
    out += i + 1 < t.fields().size() ? ", \n" : "\n";
  }
  out += ");\n";
  for (const auto& f : t.fields()) {
    // AutoNumber columns are only noted in comments after the closing ");".
    if (f.is_autonumber()) out += "-- [" + f.name + "] is an AutoNumber (COUNTER) column\n";
  }
  for (const auto& x : t.indexes()) {
    const std::string on = " ON [" + t.name() + "] (" + ColumnList(x.columns, t) + ")";
    // A foreign-key index is written only as a comment, and the loop moves on without a CREATE
    // INDEX.
    if (x.is_foreign_key()) {
      out += "-- relationship index [" + x.name + "]" + on + "\n";
      continue;
    }
    // A primary key is always written UNIQUE and gets WITH PRIMARY, e.g. "CREATE UNIQUE INDEX
    // [PrimaryKey] ON [T] ([ID]) WITH PRIMARY;".
    const bool unique = x.unique || x.is_primary();
    out += std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX [" + x.name + "]" + on +
           (x.is_primary() ? " WITH PRIMARY" : "") + ";\n";
  }
  return out;
}

int RunSchema(const std::string& file, const std::vector<std::string>& args) {
  // With no table name, every user table is written, in the order TableNames(false) gives.
  if (args.size() > 1) throw UsageError{"schema takes at most one table name"};
  auto db = jet::Database::Open(file, EngineOptions());
  std::vector<std::string> names = args;
  if (names.empty()) names = db->TableNames(false);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // A blank line goes between two tables' DDL.
    if (i) out += "\n";
    out += TableDdl(db->GetTableDef(names[i]));
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

template <typename Int>
void AppendInt(Int v, std::string& out) {
  // 24 characters hold any 64-bit integer in decimal: at most 20 digits and a sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// With an empty quote the text is written bare; otherwise each quote inside it is preceded by the
// escape, or doubled when no escape is set, so a"b with quote " becomes "a""b".
void AppendQuoted(std::string_view s, const Format& f, std::string& out) {
  if (f.quote.empty()) {
    out.append(s);
    return;
  }
  out += f.quote;
  // q is the offset of the next quote in what is left of s; the text before it is appended, then
  // escape and quote, and s drops everything through that quote.
  for (size_t q; (q = s.find(f.quote)) != std::string_view::npos; s.remove_prefix(q + f.quote.size())) {
    out.append(s.data(), q);
    out += f.escape.empty() ? f.quote : f.escape;
    out += f.quote;
  }
  out.append(s);
  out += f.quote;
}

// Builds a tm from the OLE date's parts and fills in the weekday and day of the year itself, since
// no normalizing call fills them and strftime fields such as %a and %j read them.
std::string DateText(double ole_date, const std::string& format) {
  const jet::DateParts p = jet::SplitOleDate(ole_date);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // 1899-12-30, day 0, was a Saturday.
  const long long days = static_cast<long long>(std::floor(ole_date));
  // Day 0 gives (0 + 6) % 7 = 6, a Saturday with Sunday as 0; the second % 7 keeps days before day
  // 0 in 0..6: day -8 gives -2 % 7 = -2, then (-2 + 7) % 7 = 5, a Friday.
  tm.tm_wday = static_cast<int>(((days + 6) % 7 + 7) % 7);
  // Days before each month in a year that is not a leap year.
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
  // tm_yday counts from 0; 1 March of a leap year gives 59 + 1 - 1 + 1 = 60.
  tm.tm_yday = kBefore[p.month - 1] + p.day - 1 + (leap && p.month > 2 ? 1 : 0);
  char buf[256];
  // strftime returns 0 when the result does not fit in 256 bytes, and the date is then written as
  // empty text.
  const size_t n = std::strftime(buf, sizeof buf, format.c_str(), &tm);
  return std::string(buf, n);
}

// Writes one value in the Format's style: nulls as null_text, numbers bare, and text, dates, GUIDs
// and binary values through AppendQuoted.
void AppendValue(const Value& v, const Format& f, std::string& out) {
  if (v.is_null()) {
    out += f.null_text;
    return;
  }
  char buf[64];
  switch (v.type()) {
    case DataType::kBoolean:
      out += f.boolean_words ? (v.boolean() ? "TRUE" : "FALSE") : (v.boolean() ? "1" : "0");
      return;
    case DataType::kByte:
      AppendInt(v.byte(), out);
      return;
    case DataType::kInteger:
      AppendInt(v.integer(), out);
      return;
    case DataType::kLong:
      AppendInt(v.long_value(), out);
      return;
    case DataType::kCurrency: {
      const int64_t c = v.currency();
      // Currency counts ten-thousandths; the magnitude is taken unsigned so that the most negative
      // value negates without overflow; -12345 gives "-1.2345" and 5 gives "0.0005".
      const uint64_t mag = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
      std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%04" PRIu64, c < 0 ? "-" : "", mag / 10000, mag % 10000);
      out += buf;
      return;
    }
    case DataType::kSingle:
      out += jet::RoundTripText(v.single());
      return;
    case DataType::kDouble:
      out += jet::RoundTripText(v.double_value());
      return;
    case DataType::kDate:
      // Without a date format the value's own ToText is used; dates are quoted like text either
      // way.
      AppendQuoted(f.date_format.empty() ? v.ToText() : DateText(v.date(), f.date_format), f, out);
      return;
    case DataType::kDecimal:
      out += v.decimal().ToString();
      return;
    case DataType::kGuid:
      AppendQuoted(v.ToText(), f, out);
      return;
    case DataType::kText:
    case DataType::kMemo:
      AppendQuoted(v.text(), f, out);
      return;
    case DataType::kBinary:
    case DataType::kLongBinary:
      // Binary bytes go out unchanged between the quotes.
      AppendQuoted(v.bytes(), f, out);
      return;
  }
}

// Access names go in brackets unchanged; mysql uses backticks and the other dialects double
// quotes, with that quote doubled inside the name, so postgres turns a"b into "a""b".
std::string Identifier(const std::string& name, const std::string& dialect) {
  if (dialect == "access") return "[" + name + "]";
  const std::string q = dialect == "mysql" ? "`" : "\"";
  std::string s = q;
  for (char c : name) {
    s += c;
    if (q[0] == c) s += c;
  }
  return s + q;
}

}  // namespace

// In INSERT mode there is no header, and each row is the prefix, its values joined by "," and
// ");\n"; otherwise rows are CSV with an optional header. Output is flushed to stdout each time
// the buffer passes 65536 bytes, and the rest at the end.
void WriteRows(const std::vector<std::string>& names, const RowSource& next, const std::string& table,
               const Format& f) {
  std::string out;
  const bool sql = !f.insert.empty();
  std::string prefix;  // INSERT INTO [t] ([a], [b]) VALUES (
  if (sql) {
    prefix = "INSERT INTO " + Identifier(table, f.insert) + " (";
    for (size_t i = 0; i < names.size(); ++i) prefix += (i ? ", " : "") + Identifier(names[i], f.insert);
    prefix += ") VALUES (";
  } else if (f.header) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) out += f.delimiter;
      out += names[i];
    }
    out += f.row_delimiter;
  }
  // next returns null after the last row; each row it returns is read in full before next is
  // called again.
  for (const std::vector<const Value*>* row; (row = next()) != nullptr;) {
    out += prefix;
    for (size_t i = 0; i < row->size(); ++i) {
      if (i) out += sql ? "," : f.delimiter;
      AppendValue(*(*row)[i], f, out);
    }
    out += sql ? ");\n" : f.row_delimiter;
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

namespace {

// Feeds a recordset to WriteRows; the first call does not move, so the first row is not skipped,
// and later calls step forward before reading.
void WriteRecordset(jet::Recordset& rs, const std::string& table, const Format& f) {
  std::vector<std::string> names;
  for (int i = 0; i < rs.FieldCount(); ++i) names.push_back(rs.FieldAt(i).name);
  // Sized once and reused: it holds pointers to ValueAt's values, which are used up before the
  // next move.
  std::vector<const Value*> row(static_cast<size_t>(rs.FieldCount()));
  bool first = true;
  WriteRows(
      names,
      [&]() -> const std::vector<const Value*>* {
        if (!first) rs.MoveNext();
        first = false;
        if (rs.IsEOF()) return nullptr;
        for (int i = 0; i < rs.FieldCount(); ++i) row[i] = &rs.ValueAt(i);
        return &row;
      },
      table, f);
}

// "\t" and the like in a delimiter given on the command line, as mdb-export reads them.
std::string Unescaped(const std::string& s) {
  // A backslash before t, n or r gives that control character, before anything else gives the
  // character itself ("\," gives ","); a backslash at the end is kept.
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      r += s[i];
      continue;
    }
    const char c = s[++i];
    r += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return r;
}

// Options in any order around the one operand (the table, or the SQL text): "-d X",
// "--delimiter=X" and "--delimiter X" alike.
}  // namespace

// Returns the one operand. "--opt=value" is split at '='; otherwise take() consumes the next word.
// A lone "-" counts as the operand. An unknown option, a second operand or a missing value throws
// a UsageError.
std::string ParseRowOptions(const std::vector<std::string>& args, Format& f, const char* operand, bool needed) {
  std::string subject;
  bool have_subject = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    // Only long options are split at '=': "-d=x" matches no option and is refused as unknown.
    const bool is_long = a.rfind("--", 0) == 0;
    const size_t eq = a.find('=');
    bool has_value = false;
    if (is_long && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= args.size()) throw UsageError{"option " + a + " needs a value"};
      return args[++i];
    };
    if (a == "-H" || a == "--no-header")
      f.header = false;
    else if (a == "-Q" || a == "--no-quote")
      f.quote.clear();
    else if (a == "-B" || a == "--boolean-words")
      f.boolean_words = true;
    else if (a == "-d" || a == "--delimiter")
      f.delimiter = Unescaped(take());
    else if (a == "-R" || a == "--row-delimiter")
      f.row_delimiter = Unescaped(take());
    else if (a == "-q" || a == "--quote")
      f.quote = Unescaped(take());
    else if (a == "-X" || a == "--escape")
      f.escape = Unescaped(take());
    else if (a == "-D" || a == "--date-format" || a == "-T" || a == "--datetime-format")
      f.date_format = take();
    else if (a == "-0" || a == "--null")
      f.null_text = Unescaped(take());
    else if (a == "-I" || a == "--insert") {
      f.insert = take();
      // Any other dialect is refused here, before the row loop depends on it.
      if (f.insert != "access" && f.insert != "mysql" && f.insert != "postgres" && f.insert != "sqlite")
        throw UsageError{"unknown SQL dialect '" + f.insert + "' (access, mysql, postgres or sqlite)"};
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (have_subject) {
      throw UsageError{std::string("only one ") + operand + " is expected"};
    } else {
      subject = args[i];
      have_subject = true;
    }
  }
  // When the operand is not needed and none is given, the empty string is returned.
  if (!have_subject && needed) throw UsageError{std::string("a ") + operand + " is needed"};
  // Applied after every option has been read, so the dialect overrides: postgres and sqlite always
  // quote with ', access and mysql keep a given -q but fall back to " after -Q, and any -0 gives
  // way to NULL.
  if (!f.insert.empty()) {
    // Text values as the dialect writes them: Access and MySQL take double quotes, the others
    // single quotes; NULL for nulls, dates ISO unless a format is given.
    if (f.insert == "postgres" || f.insert == "sqlite") f.quote = "'";
    if (f.insert == "postgres")
      f.boolean_words = true;
    else if (f.quote.empty())
      f.quote = "\"";
    f.null_text = "NULL";
    // Dialects other than access get ISO dates unless -D or -T was given.
    if (f.date_format.empty() && f.insert != "access") f.date_format = "%Y-%m-%d %H:%M:%S";
  }
  return subject;
}

namespace {

int RunExport(const std::string& file, const std::vector<std::string>& args) {
  Format f;
  const std::string table = ParseRowOptions(args, f, "table name");
  // main's Subject takes the table from the first word only when the usage reads "FILE export
  // TABLE"; here options may come first, so the table is named explicitly.
  NameTable(table);
  auto db = jet::Database::Open(file, EngineOptions());
  // Rows come out in storage order, the order OpenTable's recordset walks.
  WriteRecordset(*db->OpenTable(table), table, f);
  return 0;
}

int RunQuery(const std::string& file, const std::vector<std::string>& args) {
  Format f;
  const std::string sql = ParseRowOptions(args, f, "SQL statement (quote it)");
  auto db = jet::Database::Open(file, EngineOptions());
  // "query" is used as the table name in INSERT statements, e.g. INSERT INTO [query] (...) for
  // access.
  WriteRecordset(*db->OpenQuery(sql), "query", f);
  return 0;
}

}  // namespace

// Help text shared by export and query, appended to each one's own line.
const char kRowOptions[] =
    "  -d, --delimiter=TEXT       between values (default ,; \\t for a tab)\n"
    "  -R, --row-delimiter=TEXT   after each row (default \\n)\n"
    "  -Q, --no-quote             text, dates and binary values without quotes\n"
    "  -q, --quote=TEXT           the quote around them (default \")\n"
    "  -X, --escape=TEXT          put before a quote inside a value (default: the quote doubled)\n"
    "  -H, --no-header            no header row of column names\n"
    "  -D, --date-format=FORMAT   dates in strftime's FORMAT, e.g. %Y-%m-%d %H:%M:%S\n"
    "                             (default MM/DD/YY HH:MM:SS; -T, --datetime-format alike)\n"
    "  -0, --null=TEXT            for a null value (default: nothing)\n"
    "  -B, --boolean-words        Booleans as TRUE/FALSE (default 1/0)\n"
    "  -I, --insert=DIALECT       INSERT statements instead of CSV, one a row, for access,\n"
    "                             mysql, postgres or sqlite\n"
    "Double and Single values are written with 15 (Single: 7) significant digits, more where\n"
    "a value needs them to read back exactly; Currency with four decimals.\n";

namespace {

// These objects are built before main runs and add their commands to Commands() in this file's
// order, which is the order PrintUsage lists them in.
CommandRegistrar tables("tables", "FILE tables [-S] [-1]", &RunTables,
                        "Lists the user tables, one a line.\n"
                        "  -S, --system   system tables (MSys...) too\n"
                        "  -1             accepted for mdb-tables' sake: the list is always one a line\n");
CommandRegistrar schema("schema", "FILE schema [TABLE]", &RunSchema,
                        "Writes the table (all user tables without TABLE) as Access DDL: CREATE TABLE with\n"
                        "the column types and NOT NULL, then CREATE INDEX for each index (WITH PRIMARY for\n"
                        "the primary key); AutoNumber columns and relationship indexes as comments.\n");
CommandRegistrar export_("export", "FILE export [OPTIONS] TABLE", &RunExport,
                         std::string("Writes the rows of TABLE in storage order as CSV to standard output.\n") +
                             kRowOptions);
CommandRegistrar query("query", "FILE query [OPTIONS] \"SELECT ...\"", &RunQuery,
                       std::string("Runs a SELECT statement and writes its rows as export does.\n") + kRowOptions);

}  // namespace
}  // namespace tolvane::jetdb
