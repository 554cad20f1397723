// jetdb commands that change files, and the index check that every change must pass.
// Values are given as text and converted to the column's type as DAO converts them;
// \N stands for null, and 0x... gives the bytes of Binary and OLE values.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "command.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/check.h"
#include "jet/structure.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"

namespace tolvane::jetdb {
namespace {

using jet::DataType;

bool ParseType(const std::string& word, jet::Field& f) {
  static const struct {
    const char* name;
    DataType type;
  } kTypes[] = {{"Boolean", DataType::kBoolean}, {"Byte", DataType::kByte},         {"Integer", DataType::kInteger},
                {"Long", DataType::kLong},       {"Currency", DataType::kCurrency}, {"Single", DataType::kSingle},
                {"Double", DataType::kDouble},   {"Date", DataType::kDate},         {"Binary", DataType::kBinary},
                {"Text", DataType::kText},       {"OLE", DataType::kLongBinary},    {"Memo", DataType::kMemo},
                {"GUID", DataType::kGuid},       {"Decimal", DataType::kDecimal}};
  // These two words are handled before the table: they are not in kTypes, and besides the type
  // (Long, GUID) they set an autonumber flag.
  if (jet::SameName(word, "AutoNumber")) {
    f.type = DataType::kLong;
    f.flags |= jet::kColumnAutoNumber;
    return true;
  }
  if (jet::SameName(word, "ReplicationID")) {
    f.type = DataType::kGuid;
    f.flags |= jet::kColumnGuidAutoNumber;
    return true;
  }
  // Names are compared with SameName. An unknown word returns false and leaves f's type unchanged.
  for (const auto& t : kTypes) {
    if (jet::SameName(t.name, word)) {
      f.type = t.type;
      return true;
    }
  }
  return false;
}

// name:type[:size]
jet::Field ParseField(const std::string& spec) {
  // Splits at the first two ':'. "Price:Decimal:18.4" gives name Price, type Decimal, precision 18
  // and scale 4. "Name:Text:50" gives size 50. "Id:AutoNumber" has no size part.
  jet::Field f;
  size_t a = spec.find(':');
  if (a == std::string::npos) throw UsageError{"field '" + spec + "' should be name:type[:size]"};
  size_t b = spec.find(':', a + 1);
  f.name = spec.substr(0, a);
  // With no second ':', b is npos and the type runs to the end of spec.
  std::string type = spec.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  if (!ParseType(type, f)) throw UsageError{"unknown type '" + type + "'"};
  if (b != std::string::npos) {
    std::string size = spec.substr(b + 1);
    // Only a Decimal with a '.' in its size reads precision.scale. Every other size text, a
    // Decimal without '.' included, goes to size through stoi, which throws when the text is not a
    // number.
    if (f.type == DataType::kDecimal && size.find('.') != std::string::npos) {
      f.precision = static_cast<uint8_t>(std::stoi(size.substr(0, size.find('.'))));
      f.scale = static_cast<uint8_t>(std::stoi(size.substr(size.find('.') + 1)));
    } else {
      f.size = std::stoi(size);
    }
  }
  return f;
}

// Turns an argument or CSV value into a Value. "\N" gives the default, null Value. A "0x" prefix
// gives binary bytes. Anything else stays text, for the writer to convert to the column's type.
jet::Value ParseValue(const std::string& text) {
  jet::Value v;
  if (text == "\\N") return v;
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
    std::string bytes;
    // Takes two hex digits at a time. "0x4142" gives the bytes 0x41 and 0x42, while "0x" alone
    // gives no bytes. A lone last digit is not read, so "0x414" gives one byte.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    v.SetBinary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return v;
  }
  v.SetText(text);
  return v;
}

int CheckIndexes(const std::string& file, const std::vector<std::string>& args) {
  // --counts is accepted only as the first and only argument; any other argument is a usage error.
  bool counts = !args.empty() && args[0] == "--counts";
  if (args.size() > (counts ? 1u : 0u)) throw UsageError{"unexpected arguments"};
  jet::IndexCheckResult r = jet::CheckAllIndexes(file, counts, EngineOptions());
  for (const auto& p : r.problems) std::fprintf(stderr, "%s\n", p.c_str());
  std::printf("%d indexes, %d entries checked, %zu problems\n", r.indexes_checked, r.entries_checked,
              r.problems.size());
  // Each problem goes to stderr on its own line and the summary to stdout; the status is 1 when
  // any problem was found.
  return r.problems.empty() ? 0 : 1;
}

// The check a writer makes before it writes (--quick), or the one a file passes before it
// replaces another.
int CheckStructure(const std::string& file, const std::vector<std::string>& args) {
  // Follows the same argument rule as check-indexes, with --quick in place of --counts.
  bool quick = !args.empty() && args[0] == "--quick";
  if (args.size() > (quick ? 1u : 0u)) throw UsageError{"unexpected arguments"};
  jet::Pager pager(jet::File::Open(file, false, EngineOptions()));
  auto problems = jet::CheckStructure(pager, quick ? jet::StructureDepth::kQuick : jet::StructureDepth::kFull);
  for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  std::printf("%zu problems\n", problems.size());
  return problems.empty() ? 0 : 1;
}

int Create(const std::string& file, const std::vector<std::string>& args) {
  // Only the single argument "--jet3" selects version 3. No arguments select 4, and anything else
  // is a usage error.
  const bool jet3 = args.size() == 1 && args[0] == "--jet3";
  if (!args.empty() && !jet3) throw UsageError{"only --jet3 (an Access 97 file) may follow"};
  jet::CreateDatabase(file, jet3 ? 3 : 4, EngineOptions());
  return 0;
}

int CreateTable(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() < 2) throw UsageError{"a table name and at least one field are needed"};
  std::vector<jet::Field> fields;
  // args[0] is the table name and every later argument is a field spec. A bad spec throws here,
  // before the writer opens the file.
  for (size_t i = 1; i < args.size(); ++i) fields.push_back(ParseField(args[i]));
  jet::DatabaseWriter(file, EngineOptions()).CreateTable(args[0], fields);
  return 0;
}

int Insert(const std::string& file, const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError{"a table name is needed"};
  jet::DatabaseWriter db(file, EngineOptions());
  jet::TableWriter& t = db.Table(args[0]);
  // Needs exactly one value per column, in the table's field order.
  if (args.size() - 1 != t.table().fields().size()) {
    throw UsageError{"table " + args[0] + " has " + std::to_string(t.table().fields().size()) + " fields"};
  }
  std::vector<jet::Value> values;
  for (size_t i = 1; i < args.size(); ++i) values.push_back(ParseValue(args[i]));
  t.Insert(values);
  return 0;
}

// The home of the n-th row in storage order.
jet::RowHome NthRow(jet::DatabaseWriter& db, jet::TableWriter& t, long n) {
  // Scans the table in storage order and counts rows until the n-th. For example, n = 2 returns
  // the page and slot of the third row scanned. A negative n, or an n at or past the row count,
  // ends the scan and throws kNoCurrentRecord.
  jet::TableScan scan(db.session().pager(), t.table());
  jet::RowLocation at;
  for (long i = 0; scan.Next(at); ++i) {
    if (i == n) return {at.page, at.row};
  }
  throw jet::Error(jet::errc::kNoCurrentRecord, "No current record.", "DAO.Recordset");
}

int Update(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() < 3) throw UsageError{"table, row number and col=value pairs are needed"};
  jet::DatabaseWriter db(file, EngineOptions());
  jet::TableWriter& t = db.Table(args[0]);
  // std::stol throws when the row argument does not start with a number.
  jet::RowHome home = NthRow(db, t, std::stol(args[1]));
  // Starts from the row's stored values, so columns not named in a pair keep them.
  std::vector<jet::Value> values = t.Read(home);
  for (size_t i = 2; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos) throw UsageError{"'" + args[i] + "' should be col=value"};
    // The column name is the text before the first '=' and the value is everything after it, so
    // "note=a=b" sets note to "a=b". When a column is named twice, the later pair wins.
    int f = t.table().FindField(args[i].substr(0, eq));
    if (f < 0) jet::ThrowItemNotFound(args[i]);
    values[f] = ParseValue(args[i].substr(eq + 1));
  }
  t.Update(home, values);
  return 0;
}

int DeleteRow(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError{"table and row number are needed"};
  jet::DatabaseWriter db(file, EngineOptions());
  jet::TableWriter& t = db.Table(args[0]);
  t.Delete(NthRow(db, t, std::stol(args[1])));
  return 0;
}

int Drop(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError{"a table name is needed"};
  jet::DatabaseWriter(file, EngineOptions()).DeleteTable(args[0]);
  return 0;
}

int RenameColumn(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() != 3) throw UsageError{"table, old and new name are needed"};
  jet::DatabaseWriter(file, EngineOptions()).RenameColumn(args[0], args[1], args[2]);
  return 0;
}

// One CSV record (RFC 4180 quoting); unquoted empty fields are null.
bool ReadCsvRecord(std::istream& in, std::vector<std::string>& out, std::vector<bool>& quoted) {
  out.clear();
  quoted.clear();
  std::string field;
  bool in_quotes = false, was_quoted = false, any = false;
  for (int c; (c = in.get()) != EOF;) {
    any = true;
    if (in_quotes) {
      if (c == '"') {
        if (in.peek() == '"') {
          field.push_back('"');
          in.get();
        } else
          in_quotes = false;
      } else {
        field.push_back(static_cast<char>(c));
      }
    } else if (c == '"') {
      in_quotes = was_quoted = true;
    } else if (c == ',') {
      out.push_back(field);
      quoted.push_back(was_quoted);
      field.clear();
      was_quoted = false;
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      field.push_back(static_cast<char>(c));
    }
  }
  // Returns false only at end of input with nothing read. An empty line still yields one unquoted
  // empty field, which Import skips as blank.
  if (!any) return false;
  out.push_back(field);
  quoted.push_back(was_quoted);
  return true;
}

int Import(const std::string& file, const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError{"a table name and a CSV file are needed"};
  std::ifstream in(args[1], std::ios::binary);
  if (!in) throw UsageError{"cannot read the CSV file " + args[1]};
  std::vector<std::string> header, record;
  std::vector<bool> quoted;
  if (!ReadCsvRecord(in, header, quoted)) throw UsageError{"empty CSV file"};
  jet::DatabaseWriter db(file, EngineOptions());
  bool exists = false;
  // Looks for the table among catalog table entries, comparing names with SameName.
  for (const auto& e : db.Catalog()) exists = exists || (e.is_table() && jet::SameName(e.name, args[0]));
  if (!exists) {
    std::vector<jet::Field> fields;
    // Only when the table is created is each header parsed as name:type[:size]; for an existing
    // table the headers serve as names only.
    for (const auto& h : header) fields.push_back(ParseField(h));
    db.CreateTable(args[0], fields);
  }
  jet::TableWriter& t = db.Table(args[0]);
  // Columns by header name (the part before any ':'); missing ones stay null.
  std::vector<int> target;
  for (const auto& h : header) {
    // Uses the part before any ':' as the column name, so a typed header also works on an existing
    // table. A name the table lacks throws item-not-found.
    int f = t.table().FindField(h.substr(0, h.find(':')));
    if (f < 0) jet::ThrowItemNotFound(h);
    target.push_back(f);
  }
  long rows = 0;
  while (ReadCsvRecord(in, record, quoted)) {
    if (record.size() == 1 && record[0].empty() && !quoted[0]) continue;  // blank line
    // The number in the message counts inserted rows plus one, not file lines, so earlier blank
    // lines and multi-line quoted values are not counted.
    if (record.size() != header.size())
      throw UsageError{"record " + std::to_string(rows + 1) + " has " + std::to_string(record.size()) + " fields"};
    // Every column starts as a default, null Value, so columns missing from the header stay null.
    std::vector<jet::Value> values(t.table().fields().size());
    for (size_t i = 0; i < record.size(); ++i) {
      // An empty unquoted field stays null, while a quoted "" becomes an empty text value.
      if (!record[i].empty() || quoted[i]) values[target[i]] = ParseValue(record[i]);
    }
    t.Insert(values);
    ++rows;
  }
  // The count covers inserted rows only; skipped blank lines are not included.
  std::printf("%ld rows imported\n", rows);
  return 0;
}

CommandRegistrar check_indexes("check-indexes", "FILE check-indexes [--counts]", CheckIndexes,
                               "Checks every index of every table against the rows: each row has its entry, in\n"
                               "order, and nothing more. Prints the count; each problem goes to stderr and makes\n"
                               "the exit status 1.\n"
                               "  --counts   also compare the row counts the tables keep\n");
CommandRegistrar check("check", "FILE check [--quick]", CheckStructure,
                       "Checks the file's structures: catalog, table definitions, usage maps, index\n"
                       "trees, overflow rows and the free-page map, and (without --quick) every value of\n"
                       "every row and every index against the rows. Prints the count of problems; each\n"
                       "goes to stderr and makes the exit status 1. --quick is the check made before a\n"
                       "file is written.\n");
CommandRegistrar create("create", "FILE create [--jet3]", Create,
                        "Creates an empty Jet 4 (Access 2000) database, or with --jet3 a Jet 3 (Access 97) one.\n");
CommandRegistrar create_table("create-table", "FILE create-table TABLE name:type[:size]...", CreateTable,
                              "Creates TABLE with the given columns. Types: Boolean Byte Integer Long Currency\n"
                              "Single Double Date Binary Text OLE Memo GUID Decimal AutoNumber ReplicationID (a GUID\n"
                              "made on insert); size for Text and Binary (Text:50), precision.scale for Decimal\n"
                              "(Decimal:18.4).\n");
CommandRegistrar insert("insert", "FILE insert TABLE VALUE...", Insert,
                        "Adds one row: a value for every column, as text converted to the column's type;\n"
                        "\\N is null, 0x... gives the bytes of Binary and OLE values.\n");
CommandRegistrar update("update", "FILE update TABLE ROW col=value...", Update,
                        "Changes columns of the ROW-th row (from 0, in storage order); values as insert.\n");
CommandRegistrar delete_row("delete-row", "FILE delete-row TABLE ROW", DeleteRow,
                            "Deletes the ROW-th row (from 0, in storage order).\n");
CommandRegistrar drop("drop", "FILE drop TABLE", Drop, "Deletes TABLE with its rows and indexes.\n");
CommandRegistrar rename_column("rename-column", "FILE rename-column TABLE OLD NEW", RenameColumn,
                               "Renames a column of TABLE.\n");
CommandRegistrar import("import", "FILE import TABLE CSV", Import,
                        "Adds the rows of a CSV file (RFC 4180 quoting, header row of column names) to\n"
                        "TABLE; creates it first when missing, from a header of name:type[:size] columns.\n"
                        "Unquoted empty values are null; values as insert.\n");

}  // namespace
}  // namespace tolvane::jetdb
