/*
 * Turns what three readers see in a Jet file into rows of plain strings, so that a test can check
 * that every reader gets back the rows it wrote. Values from this engine are rendered by
 * Canonical, and the mdb-reader and mdb-export outputs are parsed and brought into that same form
 * field by field. The mdb-reader side runs a node script that is written to a temporary file once
 * per process, and mdb-export output is read as CSV. For mdb-export, types it does not show
 * exactly become "-", and ExactForMdbExport bends the expected rows to what that tool prints.
 * ReadersDisagree sorts the rows, asks each reader in turn and returns the first difference, and
 * failing tools throw std::runtime_error.
 */
#include "write_readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "jet/database.h"

namespace tolvane::jet::testing {
namespace {

// Reads the command's stdout through popen in 64 KiB chunks until EOF. The unique_ptr closes the
// pipe if an append throws, and it is released before the explicit pclose so the pipe is not
// closed twice. pclose's status is handed back through status.
std::string Run(const std::string& command, int* status = nullptr) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int rc = pclose(pipe.release());
  if (status) *status = rc;
  return out;
}

// Wraps the text in single quotes for the shell, and turns each embedded quote into '\'' (close,
// escaped quote, reopen). Example: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Writes two digits per byte, high nibble first. Example: byte 0x3A gives "3a", or "3A" when upper
// is set.
std::string Hex(std::string_view b, bool upper = false) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

// %.17g prints enough digits for a double to round-trip, so equal doubles from both sides give
// equal text. A Single is widened first, so 0.1f prints as 0.10000000149011612 on both sides.
std::string Number(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Takes the value as ten-thousandths and negates it through unsigned arithmetic, so the most
// negative int64 does not overflow. The fraction is padded to four digits and its trailing zeros
// are cut. Example: -12345 gives "-1.2345", 500 gives "0.05", and 10000 gives "1".
std::string Currency(int64_t v) {
  bool neg = v < 0;
  unsigned long long m = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string s = std::to_string(m / 10000);
  std::string frac = std::to_string(m % 10000);
  frac = std::string(4 - frac.size(), '0') + frac;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) s += "." + frac;
  return (neg && m ? "-" : "") + s;
}

// Trims zeros only when there is a point, so "100" keeps its zeros. Example: "1.500" gives "1.5",
// "2.000" gives "2", and "-0.00" becomes "-0" and then "0".
std::string TrimDecimal(std::string s) {
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

// Counts days since 1970-01-01 in the proleptic Gregorian calendar, using a year that starts in
// March so that the leap day falls last. An era is 400 years, or 146097 days, and y-399 floors the
// division for negative years. Example: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, and
// 584388+135080-719468=0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + static_cast<int64_t>(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 719468;
}

// Seconds from 1899-12-30, rounded: the same for an OLE date and an ISO text.
std::string DateFromOle(double ole) {
  // Below zero the whole part counts days back and the fraction is still the time of day.
  double days = std::trunc(ole);
  // Example: ole -1.25 gives days -1 and a fraction of 0.25, so -86400+21600 = -64800 seconds.
  double secs = days * 86400 + std::fabs(ole - days) * 86400;
  // Rounding to whole seconds hides sub-second differences between the two sources. The "s" prefix
  // keeps this form apart from plain numbers.
  return "s" + std::to_string(static_cast<long long>(std::llround(secs)));
}

// Expects the "YYYY-MM-DDTHH:MM:SS.sssZ" form that toISOString prints. On a mismatch it returns
// readable text, which then shows up as a row difference instead of throwing.
std::string DateFromIso(const std::string& iso) {
  int y, mo, d, h, mi;
  double s;
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lfZ", &y, &mo, &d, &h, &mi, &s) != 6) return "bad date " + iso;
  double secs =
      static_cast<double>(DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30)) * 86400 + h * 3600 + mi * 60 + s;
  return "s" + std::to_string(static_cast<long long>(std::llround(secs)));
}

// One JSON array of strings per line, as the node script prints them.
std::vector<std::string> ParseJsonStrings(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  // Text outside a quoted string, such as brackets, commas or stray output, is skipped. Each
  // string found becomes one entry.
  while (i < line.size()) {
    if (line[i] != '"') {
      ++i;
      continue;
    }
    std::string s;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        s.push_back(line[i]);
        continue;
      }
      // Escapes other than the named ones, such as \" and \\, keep the character after the
      // backslash.
      char e = line[++i];
      if (e == 'n')
        s.push_back('\n');
      else if (e == 't')
        s.push_back('\t');
      else if (e == 'r')
        s.push_back('\r');
      else if (e == 'b')
        s.push_back('\b');
      else if (e == 'f')
        s.push_back('\f');
      else if (e == 'u') {
        unsigned cp = std::stoul(line.substr(i + 1, 4), nullptr, 16);
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && line.compare(i + 1, 2, "\\u") == 0) {
          unsigned lo = std::stoul(line.substr(i + 3, 4), nullptr, 16);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 6;
        }
        // Encodes the code point as UTF-8 in one to four bytes, chosen by its range.
        if (cp < 0x80)
          s.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
          s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
          s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
          s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
          s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
          s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
          s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
          s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
      } else
        s.push_back(e);
    }
    // Steps past the closing quote.
    ++i;
    out.push_back(std::move(s));
  }
  return out;
}

// The function-local static writes the script only once per process, and the pid in the name keeps
// parallel test processes from sharing a file. Given only a file, the script prints the table
// names as one JSON array. Given a table, it prints one JSON array per row: null as \N, buffers
// with a hex: prefix, dates as date:ISO, booleans as true/false, and anything else through String.
std::string NodeScript() {
  static const std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / ("jet_write_readers_" + std::to_string(getpid()) + ".js");
    std::ofstream(p) << R"JS(
const M = require('mdb-reader'); const fs = require('fs');
const r = new (M.default || M)(fs.readFileSync(process.argv[2]));
if (process.argv.length < 4) { console.log(JSON.stringify(r.getTableNames())); process.exit(0); }
const t = r.getTable(process.argv[3]);
const cols = t.getColumnNames();
for (const row of t.getData()) {
  console.log(JSON.stringify(cols.map(c => {
    const v = row[c];
    if (v === null || v === undefined) return '\\N';
    if (Buffer.isBuffer(v)) return 'hex:' + v.toString('hex');
    if (v instanceof Date) return 'date:' + v.toISOString();
    if (typeof v === 'boolean') return v ? 'true' : 'false';
    return String(v);
  })));
}
)JS";
    return p.string();
  }();
  return path;
}

// Splits on '\n' and drops empty lines, including the empty piece after a final newline.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n') {
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Only these types are compared in mdb-export output. Every other type is masked as "-" on both
// sides.
bool ExactInExport(DataType t) {
  switch (t) {
    case DataType::kText:
    case DataType::kMemo:
    case DataType::kByte:
    case DataType::kInteger:
    case DataType::kLong:
    case DataType::kBoolean:
    case DataType::kBinary:
    case DataType::kLongBinary:
    case DataType::kDecimal:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Gives each value the single text form that all three readers are brought to, with \N for null.
// GUIDs lose their braces and are lowercased, dates become rounded seconds, decimals are trimmed,
// and binary and any other type fall to lowercase hex after "hex:", as node's toString('hex')
// prints them.
std::string Canonical(const Field& f, const Value& v) {
  if (v.is_null()) return "\\N";
  switch (v.type()) {
    case DataType::kBoolean:
      return v.boolean() ? "true" : "false";
    case DataType::kByte:
      return std::to_string(v.byte());
    case DataType::kInteger:
      return std::to_string(v.integer());
    case DataType::kLong:
      return std::to_string(v.long_value());
    case DataType::kCurrency:
      return Currency(v.currency());
    case DataType::kSingle:
      return Number(v.single());
    case DataType::kDouble:
      return Number(v.double_value());
    case DataType::kDate:
      return DateFromOle(v.date());
    case DataType::kText:
    case DataType::kMemo:
      return v.text();
    case DataType::kGuid: {
      std::string g = GuidToText(v.bytes());
      std::string out;
      for (char c : g)
        if (c != '{' && c != '}') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      return out;
    }
    case DataType::kDecimal:
      return TrimDecimal(v.decimal().ToString());
    default:
      return "hex:" + Hex(v.bytes());
  }
}

// A nonzero shell status means the tool or module is missing, and why then says which one.
bool ExternalReadersAvailable(std::string* why) {
  int rc = 0;
  Run("command -v mdb-export >/dev/null 2>&1", &rc);
  if (rc != 0) {
    if (why) *why = "mdb-export is not installed";
    return false;
  }
  Run("node -e \"require('mdb-reader')\" >/dev/null 2>&1", &rc);
  if (rc != 0) {
    if (why) *why = "node with mdb-reader (NODE_PATH) is not available";
    return false;
  }
  return true;
}

// Reads the table through this engine's recordset, one canonical string per field.
Rows RowsFromOurReader(const std::string& path, const std::string& table) {
  auto db = Database::Open(path);
  auto rs = db->OpenTable(table);
  Rows rows;
  for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
    std::vector<std::string> row;
    for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(Canonical(rs->FieldAt(i), rs->ValueAt(i)));
    rows.push_back(std::move(row));
  }
  return rows;
}

Rows RowsFromMdbReader(const std::string& path, const std::string& table, const std::vector<Field>& fields) {
  int rc = 0;
  // stderr is merged into the output, so the failure message carries the tool's own error.
  std::string out = Run("node " + Quote(NodeScript()) + " " + Quote(path) + " " + Quote(table) + " 2>&1", &rc);
  if (rc != 0) throw std::runtime_error("mdb-reader failed on " + path + ": " + out.substr(0, 400));
  Rows rows;
  for (const auto& line : Lines(out)) {
    std::vector<std::string> row = ParseJsonStrings(line);
    // Only columns present both in the row and in fields are normalized.
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
      std::string& s = row[i];
      if (s == "\\N") continue;
      switch (fields[i].type) {
        case DataType::kSingle:
        case DataType::kDouble:
          s = Number(std::strtod(s.c_str(), nullptr));
          break;
        case DataType::kCurrency:
        case DataType::kDecimal:
          s = TrimDecimal(s);
          break;
        case DataType::kDate:
          // substr(5) drops the "date:" prefix.
          s = DateFromIso(s.substr(5));
          break;
        case DataType::kGuid: {
          std::string g;
          for (char c : s)
            if (c != '{' && c != '}') g.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
          s = g;
          break;
        }
        default:
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Without a table argument the script prints only the JSON array of names.
std::vector<std::string> TablesFromMdbReader(const std::string& path) {
  int rc = 0;
  std::string out = Run("node " + Quote(NodeScript()) + " " + Quote(path) + " 2>&1", &rc);
  if (rc != 0) throw std::runtime_error("mdb-reader failed on " + path + ": " + out.substr(0, 400));
  return ParseJsonStrings(out);
}

// Column lines in mdb-schema's CREATE TABLE start with a tab and '['. The name runs up to the
// first ']'.
std::vector<std::string> ColumnsFromMdbSchema(const std::string& path, const std::string& table) {
  int rc = 0;
  std::string out = Run("mdb-schema -T " + Quote(table) + " " + Quote(path) + " 2>&1", &rc);
  if (rc != 0) throw std::runtime_error("mdb-schema failed on " + path + ": " + out.substr(0, 400));
  std::vector<std::string> names;
  for (const auto& line : Lines(out)) {
    // "\t[name]\t\t\tType," inside the CREATE TABLE statement.
    if (line.size() < 3 || line[0] != '\t' || line[1] != '[') continue;
    const size_t end = line.find(']', 2);
    if (end != std::string::npos) names.push_back(line.substr(2, end - 2));
  }
  return names;
}

Rows RowsFromMdbExport(const std::string& path, const std::string& table, const std::vector<Field>& fields) {
  int rc = 0;
  // -0 '\N' prints nulls in the same form Canonical uses. -b hex prints binary as hex, and the
  // code reads booleans as TRUE words.
  std::string out = Run("mdb-export -H -B -b hex -0 '\\N' -e " + Quote(path) + " " + Quote(table) + " 2>&1", &rc);
  if (rc != 0) throw std::runtime_error("mdb-export failed on " + path + ": " + out.substr(0, 400));
  Rows rows;
  for (const auto& line : Lines(out)) {
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // The loop runs one past the end with a virtual ',', so the last field is pushed. Inside
    // quotes, a doubled quote is a literal one. Example: "a""b",1 gives a"b and 1.
    for (size_t i = 0; i <= line.size(); ++i) {
      char c = i < line.size() ? line[i] : ',';
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else if (c == '"')
          quoted = false;
        else
          field.push_back(c);
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        row.push_back(field);
        field.clear();
      } else {
        field.push_back(c);
      }
    }
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
      std::string& s = row[i];
      DataType t = fields[i].type;
      // Masking comes before the null check, so both null and non-null values of these types
      // become "-", as in ExactForMdbExport.
      if (!ExactInExport(t)) {
        s = "-";
        continue;
      }
      if (s == "\\N") continue;
      if (t == DataType::kBoolean)
        s = s == "TRUE" ? "true" : "false";
      else if (t == DataType::kDecimal)
        s = TrimDecimal(s);
      else if (t == DataType::kBinary || t == DataType::kLongBinary) {
        // Lowercased and prefixed so that it matches Canonical's "hex:" form.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s = "hex:" + s;
      } else if (t == DataType::kText || t == DataType::kMemo) {
        std::string u;  // undo -e escaping
        for (size_t k = 0; k < s.size(); ++k) {
          if (s[k] == '\\' && k + 1 < s.size()) {
            char e = s[++k];
            u.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
          } else
            u.push_back(s[k]);
        }
        s = u;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {
// mdbtools turns each half of a surrogate pair into '?': a character beyond the BMP (four
// bytes in UTF-8) reads as "??".
std::string SurrogatesAsMdbExportShowsThem(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // A lead byte of the form 11110xxx starts a four-byte sequence, which becomes two '?'.
    if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0) {
      out += "??";
      i += 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}
}  // namespace

// Works on a copy of the expected rows and turns them into what mdb-export is expected to print
// for each column.
Rows ExactForMdbExport(const Rows& rows, const std::vector<Field>& fields) {
  Rows out = rows;
  for (auto& row : out) {
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
      if (!ExactInExport(fields[i].type)) row[i] = "-";
      // mdbtools shows an empty text as null, and bytes up to the first zero (none: null).
      else if ((fields[i].type == DataType::kText || fields[i].type == DataType::kMemo) && row[i].empty())
        row[i] = "\\N";
      else if (fields[i].type == DataType::kText || fields[i].type == DataType::kMemo)
        row[i] = SurrogatesAsMdbExportShowsThem(row[i]);
      else if (fields[i].type == DataType::kBinary && row[i].rfind("hex:", 0) == 0) {
        // Steps two hex characters at a time so the cut stays on byte boundaries. Example:
        // "hex:ab00cd" gives "hex:ab", and "hex:00ff" gives \N. Only kBinary is cut, not
        // kLongBinary.
        size_t end = 4;
        while (end < row[i].size() && row[i].compare(end, 2, "00") != 0) end += 2;
        row[i] = end == 4 ? "\\N" : row[i].substr(0, end);
      }
    }
  }
  return out;
}

// Sorts rows by their strings, so each reader's row order does not matter.
Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

namespace {
// Longer text shows its first 60 characters and then its full length.
std::string Clip(const std::string& s) {
  return s.size() > 60 ? s.substr(0, 60) + "...(" + std::to_string(s.size()) + ")" : s;
}
}  // namespace

// An empty result means the rows match. Otherwise it reports the row count, a row's column count
// or the first differing cell, with indexes counted after sorting.
std::string FirstDifference(const Rows& got, const Rows& want) {
  if (got.size() != want.size()) return std::to_string(got.size()) + " rows, expected " + std::to_string(want.size());
  for (size_t r = 0; r < got.size(); ++r) {
    if (got[r].size() != want[r].size()) return "row " + std::to_string(r) + ": column count differs";
    for (size_t c = 0; c < got[r].size(); ++c) {
      if (got[r][c] != want[r][c]) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": '" + Clip(got[r][c]) + "', expected '" +
               Clip(want[r][c]) + "'";
      }
    }
  }
  return "";
}

std::string ReadersDisagree(const std::string& path, const std::string& table, const std::vector<Field>& fields,
                            Rows expected) {
  // Sorted once here, and the mdb-export view is derived from these sorted rows.
  expected = Sorted(std::move(expected));
  const Rows exact = ExactForMdbExport(expected, fields);
  const std::pair<const char*, std::function<Rows()>> readers[] = {
      {"this engine", [&] { return RowsFromOurReader(path, table); }},
      {"mdb-reader", [&] { return RowsFromMdbReader(path, table, fields); }},
      {"mdb-export", [&] { return RowsFromMdbExport(path, table, fields); }},
  };
  // Readers run in order, and the first disagreement ends the loop, so later readers are not
  // started. mdb-export is checked against the adjusted rows and the other two against the rows as
  // given. Exceptions thrown by a reader propagate to the caller.
  for (const auto& [name, read] : readers) {
    const std::string difference =
        FirstDifference(Sorted(read()), std::string(name) == "mdb-export" ? exact : expected);
    if (!difference.empty()) return std::string(name) + ": " + difference;
  }
  return "";
}

}  // namespace tolvane::jet::testing
