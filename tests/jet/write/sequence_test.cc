// Seeded random sequences of inserts, updates and deletes on every indexed table of the
// corpus files (and a few unindexed ones) and on new files of both formats, kept in a model
// of the rows that decides for each change whether Access would take it or refuse it, and
// with which number. A refusal must leave the file byte for byte as it was; after each
// sequence the index checker, `jetdb check`, mdb-reader and mdb-export must read exactly the
// model's rows. A failure names the seed, table, operation number and operation; the same
// test run again replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "common/corpus.h"
#include "common/error_of.h"
#include "common/files.h"
#include "every_type.h"
#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/table/scan.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"
#include "write_readers.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;
using testing::Rows;

// ---------------------------------------------------------------------------------------
// The model.

struct ModelRow {
  // The page and row slot where the engine stored the row; Update, Delete and Read address the row
  // by it.
  RowHome home;
  std::vector<Value> values;
};

struct TableModel {
  std::string name;
  TableDef def;
  std::vector<ModelRow> rows;
  // The model's copy of the autonumber counter, loaded from next_autonumber and moved on only by
  // an insert that succeeds.
  uint32_t autonumber = 0;
};

// One relationship, its columns in order (MSysRelationships' rows, one per column).
struct Relationship {
  std::string name, child, parent;
  std::vector<std::string> child_columns, parent_columns;
  int flags = 0;
  bool enforced() const { return !(flags & 0x2); }
  bool cascade_updates() const { return flags & 0x100; }
  bool cascade_deletes() const { return flags & 0x1000; }
};

struct FileModel {
  std::string path;
  int jet_version = 4;
  std::map<std::string, TableModel> tables;  // by folded name
  std::vector<Relationship> relationships;

  // A name is looked up by its folded form, so a name that differs only in case finds the same
  // table. map::at throws std::out_of_range for a table that is not in the model.
  TableModel& Table(const std::string& name) { return tables.at(FoldName(name)); }
};

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(c, s);
  return s;
}

// NextCodePoint moves i past each character, so the loop walks the UTF-8 string one code point at
// a time.
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out.push_back(NextCodePoint(s, i));
  return out;
}

size_t Utf16Units(const std::string& s) {
  size_t n = 0;
  // A code point at or above 0x10000 takes a surrogate pair: "ab" followed by U+1F600 is 4 units,
  // not 3.
  for (char32_t c : Decode(s)) n += c >= 0x10000 ? 2 : 1;
  return n;
}

// Text as a unique index compares it: case does not count (the letters generated here are
// ASCII and Latin-1 ones, whose capitals lie 0x20 below).
std::u32string KeyFold(const std::string& s) {
  std::u32string out = Decode(s);
  for (char32_t& c : out) {
    // The range leaves out 0xF7 because that one character has no capital 0x20 below it. For
    // example, "äb" becomes "ÄB", while € is left as it is.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
  }
  return out;
}

bool SameKeyValue(const Field& f, const Value& a, const Value& b) {
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null();
  if (f.type == DataType::kText || f.type == DataType::kMemo) return KeyFold(a.text()) == KeyFold(b.text());
  // Values of other types match when their canonical strings are the same.
  return testing::Canonical(f, a) == testing::Canonical(f, b);
}

const Value& ColumnValue(const TableDef& def, const std::vector<Value>& values, uint16_t col_num) {
  // A column number that no field has reads as a shared null instead of indexing out of range.
  static const Value kNull;
  int i = def.FieldOfColumn(col_num);
  return i < 0 ? kNull : values[static_cast<size_t>(i)];
}

const Value& NamedValue(const TableDef& def, const std::vector<Value>& values, const std::string& column) {
  static const Value kNull;
  int i = def.FindField(column);
  return i < 0 ? kNull : values[static_cast<size_t>(i)];
}

// The columns are compared in pairs, a_cols[k] with b_cols[k]. A null on either side fails the
// match, so a row with a null key column points at no parent and blocks no delete.
bool SameColumns(const TableDef& a_def, const std::vector<Value>& a, const std::vector<std::string>& a_cols,
                 const TableDef& b_def, const std::vector<Value>& b, const std::vector<std::string>& b_cols) {
  for (size_t k = 0; k < a_cols.size(); ++k) {
    const Value& x = NamedValue(a_def, a, a_cols[k]);
    const Value& y = NamedValue(b_def, b, b_cols[k]);
    if (x.is_null() || y.is_null()) return false;
    // The type of the a side's column decides how the pair is compared.
    const Field& f = a_def.fields()[static_cast<size_t>(a_def.FindField(a_cols[k]))];
    if (!SameKeyValue(f, x, y)) return false;
  }
  return true;
}

bool AnyNull(const TableDef& def, const std::vector<Value>& v, const std::vector<std::string>& cols) {
  for (const auto& c : cols) {
    if (NamedValue(def, v, c).is_null()) return true;
  }
  return false;
}

bool IsPrimary(const TableDef& def, size_t physical) {
  for (const Index& ix : def.indexes()) {
    // Several logical indexes can share one physical index, so each of them is checked against
    // slot `physical`.
    if (ix.physical == static_cast<int>(physical) && ix.is_primary()) return true;
  }
  return false;
}

// Whether field `i` is in a key that holds no null (a primary key, a required index).
bool InNullFreeKey(const TableDef& def, size_t i) {
  const auto& physical = def.physical_indexes();
  for (size_t p = 0; p < physical.size(); ++p) {
    if (!IsPrimary(def, p) && !(physical[p].flags & TableDefFormat::kIndexRequired)) continue;
    for (const auto& c : physical[p].columns) {
      if (def.FieldOfColumn(c.col_num) == static_cast<int>(i)) return true;
    }
  }
  return false;
}

// What Access would refuse `values` (a new row, or the row `self` changed) with; empty
// when it takes them.
std::set<int> RowRefusals(const FileModel& m, const TableModel& t, const std::vector<Value>& values,
                          const ModelRow* self) {
  // A set is kept because one row can break several rules, and the engine may report any one of
  // them; Step accepts whichever of these numbers comes.
  std::set<int> out;
  const TableDef& def = t.def;
  for (size_t i = 0; i < def.fields().size(); ++i) {
    const Field& f = def.fields()[i];
    const Value& v = values[i];
    if (v.is_null()) {
      // On an insert (self is null) an autonumber column may be null, because the counter fills
      // it. On an update a null there is refused like any required column.
      if (f.required && !(f.is_autonumber() && !self)) out.insert(3314);
      continue;
    }
    // Length is counted in UTF-16 units. A Text(12) holding 11 letters and one character outside
    // the BMP is 13 units and is refused with 3163.
    if (f.type == DataType::kText && f.size > 0 && Utf16Units(v.text()) > static_cast<size_t>(f.size)) out.insert(3163);
    if (f.type == DataType::kBinary && f.length > 0 && v.bytes().size() > f.length) out.insert(3163);
    if (!f.allow_zero_length && (f.type == DataType::kText || f.type == DataType::kMemo) && v.text().empty()) {
      out.insert(3315);
    }
  }
  const auto& physical = def.physical_indexes();
  for (size_t p = 0; p < physical.size(); ++p) {
    const PhysicalIndex& ix = physical[p];
    bool all_null = true, any_null = false;
    for (const auto& c : ix.columns) {
      const bool null = ColumnValue(def, values, c.col_num).is_null();
      all_null = all_null && null;
      any_null = any_null || null;
    }
    // Any null column in a primary or required key gives 3058, even though the uniqueness check
    // below still runs.
    if (any_null && (IsPrimary(def, p) || (ix.flags & TableDefFormat::kIndexRequired))) out.insert(3058);
    // Uniqueness is tested only when at least one key column holds a value.
    if (!(ix.flags & TableDefFormat::kIndexUnique) || all_null) continue;
    for (const ModelRow& r : t.rows) {
      // On an update the row is not compared with its own old values, which may still hold the
      // same key.
      if (self && r.home.page == self->home.page && r.home.row == self->home.row) continue;
      bool same = true;
      for (const auto& c : ix.columns) {
        const Field& f = def.fields()[static_cast<size_t>(def.FieldOfColumn(c.col_num))];
        same = same && SameKeyValue(f, ColumnValue(def, values, c.col_num), ColumnValue(def, r.values, c.col_num));
      }
      if (same) {
        out.insert(3022);
        break;
      }
    }
  }
  for (const Relationship& rel : m.relationships) {
    if (!rel.enforced()) continue;
    // On the child side, a key with no null column must match some row of the parent, or the
    // change is refused with 3201.
    if (SameName(rel.child, t.name) && !AnyNull(def, values, rel.child_columns)) {
      const TableModel& parent = m.tables.at(FoldName(rel.parent));
      bool found = false;
      for (const ModelRow& r : parent.rows) {
        found = found || SameColumns(def, values, rel.child_columns, parent.def, r.values, rel.parent_columns);
      }
      if (!found) out.insert(3201);
    }
    // On the parent side, an update that changes the key without cascading updates is refused with
    // 3200 while any child row still matches the old key. A key that turns null also counts as
    // changed, since SameColumns is false then.
    if (self && SameName(rel.parent, t.name) && !rel.cascade_updates() &&
        !SameColumns(def, self->values, rel.parent_columns, def, values, rel.parent_columns)) {
      const TableModel& child = m.tables.at(FoldName(rel.child));
      for (const ModelRow& r : child.rows) {
        if (SameColumns(def, self->values, rel.parent_columns, child.def, r.values, rel.child_columns)) {
          out.insert(3200);
          break;
        }
      }
    }
  }
  return out;
}

// The rows of other tables a delete of `row` of `t` takes with it, and whether a
// relationship without cascading deletes forbids it (3200).
bool CascadeDelete(const FileModel& m, const TableModel& t, const ModelRow& row,
                   std::vector<std::pair<std::string, RowHome>>& also) {
  for (const Relationship& rel : m.relationships) {
    if (!rel.enforced() || !SameName(rel.parent, t.name)) continue;
    const TableModel& child = m.tables.at(FoldName(rel.child));
    for (const ModelRow& r : child.rows) {
      if (!SameColumns(t.def, row.values, rel.parent_columns, child.def, r.values, rel.child_columns)) continue;
      // A single matching child under a relationship without cascading deletes blocks the whole
      // delete.
      if (!rel.cascade_deletes()) return false;
      also.push_back({child.name, r.home});
      if (!CascadeDelete(m, child, r, also)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Values.

class Generator {
 public:
  // The mt19937 is seeded from the sequence's seed, so the same seed gives the same values and the
  // same run.
  Generator(uint32_t seed, int jet_version) : rng_(seed), jet_version_(jet_version) {}

  // n must be positive. The draw is the 32-bit output modulo n.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

  std::string Text(size_t length, bool non_ascii) {
    static const char32_t kAscii[] = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const char32_t kLatin[] = U"äÄéÉøØ€";
    static const char32_t kWide[] = U"Ωжę";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
      // With non_ascii set, a quarter of the characters are Latin ones and a quarter are wide
      // ones. The wide quarter applies on Jet 4 only, and on Jet 3 it falls back to ASCII.
      const int pick = non_ascii ? Below(4) : 0;
      if (pick == 1)
        s += Utf8(kLatin[Below(7)]);
      else if (pick == 2 && jet_version_ == 4)
        s += Utf8(kWide[Below(3)]);
      else
        s += Utf8(kAscii[Below(62)]);
      // A space inside, never at either end.
      if (i + 2 < length && i > 0 && Chance(5)) {
        s += ' ';
        // The space takes one of the `length` positions, so the text always has exactly `length`
        // characters. i + 2 < length leaves room for a letter after the space.
        ++i;
      }
    }
    return s;
  }

  // A text of `size` or `size` + 1 UTF-16 units ending in a character outside the BMP.
  std::string Astral(int size) {
    // The letters and the final character (two units) make size or size + 1 units. For size 12
    // that is 10 + 2, which fits, or 11 + 2, which must be refused with 3163. std::max keeps a
    // size below 2 from going negative.
    const int letters = std::max(0, size - 2 + Below(2));
    return Text(static_cast<size_t>(letters), false) + Utf8(U'\U0001F600');
  }

  std::string Bytes(size_t length) {
    std::string b;
    for (size_t i = 0; i < length; ++i) b.push_back(static_cast<char>(1 + Below(255)));  // mdb-export stops at 0
    return b;
  }

  // A value of the field's type within its size; edges now and then.
  Value Of(const Field& f) {
    Value v;
    const bool edge = Chance(25);
    switch (f.type) {
      case DataType::kBoolean:
        v.SetBoolean(Chance(50));
        break;
      case DataType::kByte:
        v.SetByte(edge ? (Chance(50) ? 0 : 255) : static_cast<uint8_t>(Below(256)));
        break;
      case DataType::kInteger:
        v.SetInteger(edge ? (Chance(50) ? -32768 : 32767) : static_cast<int16_t>(Below(65536) - 32768));
        break;
      case DataType::kLong:
        v.SetLong(edge ? (Chance(50) ? INT32_MIN : INT32_MAX) : static_cast<int32_t>(rng_()));
        break;
      case DataType::kCurrency:
        v.SetCurrency(edge ? (Chance(50) ? INT64_MIN : INT64_MAX)
                           : static_cast<int64_t>(rng_()) * (Chance(50) ? 1 : 100003));
        break;
      case DataType::kSingle: {
        static const float kEdges[] = {3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1e-45f, 0.5f};
        v.SetSingle(edge ? kEdges[Below(5)] : static_cast<float>(static_cast<int32_t>(rng_())) / 1024.0f);
        break;
      }
      case DataType::kDouble: {
        static const double kEdges[] = {1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308,
                                        4.9e-324, 0.1};
        v.SetDouble(edge ? kEdges[Below(5)] : static_cast<double>(static_cast<int32_t>(rng_())) / 3.0);
        break;
      }
      case DataType::kDate: {
        // Whole seconds between the years 100 and 9999; the time of day counts forward also
        // before 1899.
        // Before 1899 whole days only: mdb-reader reads a time there as counting backwards.
        int64_t days = edge ? (Chance(50) ? -657434 : 2958465) : Below(80000) - 20000;
        // A day before the base day gets no time of day, as the comment above explains.
        int secs = days < 0 ? 0 : edge ? 86399 : Below(86400);
        const double frac = secs / 86400.0;
        v.SetDate(days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac);
        break;
      }
      case DataType::kBinary: {
        // A binary field of length 0 is given up to 255 bytes.
        const size_t max = f.length ? f.length : 255;
        const std::string b = Bytes(edge ? max : 1 + static_cast<size_t>(Below(static_cast<int>(max))));
        v.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        break;
      }
      case DataType::kLongBinary: {
        const std::string b =
            Bytes(edge ? 3000 + static_cast<size_t>(Below(6000)) : 1 + static_cast<size_t>(Below(80)));
        v.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size(), DataType::kLongBinary);
        break;
      }
      case DataType::kText: {
        const size_t max = f.size > 0 ? static_cast<size_t>(f.size) : 255;
        size_t n =
            edge ? (Chance(50) ? max : 0) : 1 + static_cast<size_t>(Below(static_cast<int>(std::min<size_t>(max, 30))));
        v.SetText(Text(n, Chance(40)));
        break;
      }
      case DataType::kMemo:
        v.SetText(
            Text(edge ? (Chance(30) ? 0 : 500 + static_cast<size_t>(Below(2500))) : 1 + static_cast<size_t>(Below(40)),
                 Chance(40)),
            DataType::kMemo);
        break;
      case DataType::kGuid: {
        // Bytes never yields 0, so a GUID is 16 nonzero bytes.
        const std::string b = Bytes(16);
        v.SetGuid(reinterpret_cast<const uint8_t*>(b.data()));
        break;
      }
      case DataType::kDecimal: {
        Decimal d;
        d.precision = f.precision ? f.precision : 18;
        d.scale = f.scale;
        uint64_t max = 1;
        // max is 10 to the power of the precision, capped at 18 digits so it fits in 64 bits. With
        // precision 18 that is 10^18, and the edge is eighteen nines.
        for (int k = 0; k < std::min<int>(d.precision, 18); ++k) max *= 10;
        d.low = edge ? max - 1 : (static_cast<uint64_t>(rng_()) << 20 ^ rng_()) % max;
        // Only a nonzero value may be negative, so a negative zero is never made.
        d.negative = d.low != 0 && Chance(40);
        v.SetDecimal(d);
        break;
      }
    }
    return v;
  }

 private:
  std::mt19937 rng_;
  int jet_version_;
};

// The stored bytes a row of these values may take at most, to keep generated rows within a
// page (Access refuses longer ones with 3047, which the model does not predict).
size_t RowBytes(const TableDef& def, const std::vector<Value>& values) {
  // The fixed overhead is 32 bytes plus 3 per field. Text then adds 2 bytes per UTF-16 unit plus
  // 2, so "abc" adds 8. A long value adds 76 in the row, whatever its length.
  size_t n = 32 + 3 * def.fields().size();
  for (size_t i = 0; i < values.size(); ++i) {
    const Field& f = def.fields()[i];
    const Value& v = values[i];
    if (f.is_fixed()) n += f.fixed_width();
    if (v.is_null()) continue;
    if (f.type == DataType::kText) n += 2 * Utf16Units(v.text()) + 2;
    if (f.type == DataType::kBinary) n += v.bytes().size();
    if (f.is_long_value()) n += 12 + 64;
  }
  return n;
}

// At most `n` bytes of `s`, cut between characters, its length said when cut.
std::string Clip(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n) + "...(" + std::to_string(s.size()) + ")";
}

// This gives one line of field=value pairs, each clipped to 40 bytes, for the replay text of a
// failure.
std::string Describe(const TableDef& def, const std::vector<Value>& values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    std::string c = testing::Canonical(def.fields()[i], values[i]);
    c = Clip(c, 40);
    s += (i ? ", " : "") + def.fields()[i].name + "=" + c;
  }
  return s;
}

// ---------------------------------------------------------------------------------------
// The run.

std::vector<RowHome> Homes(DatabaseWriter& db, const std::string& table) {
  // The homes come in the order the table scan meets them.
  std::vector<RowHome> homes;
  TableScan scan(db.session().pager(), db.Table(table).table());
  RowLocation at;
  while (scan.Next(at)) homes.push_back({at.page, at.row});
  return homes;
}

FileModel LoadModel(const std::string& path) {
  FileModel m;
  m.path = path;
  DatabaseWriter db(path);
  m.jet_version = db.session().header().jet_version;
  for (const std::string& name : Database::Open(path)->TableNames(false)) {
    TableWriter& w = db.Table(name);
    TableModel t{name, w.table(), {}, w.table().next_autonumber()};
    for (RowHome h : Homes(db, name)) t.rows.push_back({h, w.Read(h)});
    m.tables.emplace(FoldName(name), std::move(t));
  }
  // MSysRelationships, one row per column of each relationship.
  TableWriter& rel = db.Table("MSysRelationships");
  std::map<std::string, std::map<int, std::pair<std::string, std::string>>> columns;
  for (RowHome h : Homes(db, "MSysRelationships")) {
    const std::vector<Value> v = rel.Read(h);
    auto text = [&](const char* c) { return NamedValue(rel.table(), v, c).text(); };
    const std::string name = text("szRelationship");
    // A relationship is skipped when either of its tables is not in the model.
    if (!m.tables.count(FoldName(text("szObject"))) || !m.tables.count(FoldName(text("szReferencedObject")))) {
      continue;  // between system tables
    }
    auto it = std::find_if(m.relationships.begin(), m.relationships.end(),
                           [&](const Relationship& r) { return r.name == name; });
    // The first row of a relationship creates it and supplies its tables and grbit flags. Later
    // rows add only their column pair.
    if (it == m.relationships.end()) {
      Relationship r;
      r.name = name;
      r.child = text("szObject");
      r.parent = text("szReferencedObject");
      r.flags = NamedValue(rel.table(), v, "grbit").long_value();
      m.relationships.push_back(r);
    }
    columns[name][NamedValue(rel.table(), v, "icolumn").long_value()] = {text("szColumn"), text("szReferencedColumn")};
  }
  for (Relationship& r : m.relationships) {
    for (const auto& [i, cols] : columns[r.name]) {
      r.child_columns.push_back(cols.first);
      r.parent_columns.push_back(cols.second);
    }
  }
  return m;
}

Rows Canonical(const TableModel& t) {
  Rows rows;
  for (const ModelRow& r : t.rows) {
    std::vector<std::string> row;
    for (size_t i = 0; i < r.values.size(); ++i) row.push_back(testing::Canonical(t.def.fields()[i], r.values[i]));
    rows.push_back(std::move(row));
  }
  return rows;
}

// mdb-reader finds where a row of a long value ends from the entry of the slot before without
// masking its flags, so a chained value whose row follows a deleted slot reads cut short
// (mdbtools masks them). Its Memo and OLE values must be a beginning of the model's; the
// other columns, and mdb-export and this engine's reader for long values, are exact.
std::string MdbReaderDifference(const Rows& got, const Rows& want, const std::vector<Field>& fields) {
  // Each row is split into its exact columns and its long-value columns, then the rows are sorted.
  // Rows are therefore matched by their content, whatever order mdb-reader returns them in.
  auto split = [&](const Rows& rows) {
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> out;
    for (const auto& r : rows) {
      auto& [exact, long_values] = out.emplace_back();
      for (size_t c = 0; c < r.size(); ++c)
        (c < fields.size() && fields[c].is_long_value() ? long_values : exact).push_back(r[c]);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto g = split(got), w = split(want);
  if (g.size() != w.size()) return std::to_string(g.size()) + " rows, expected " + std::to_string(w.size());
  for (size_t r = 0; r < g.size(); ++r) {
    const std::string d = testing::FirstDifference({g[r].first}, {w[r].first});
    if (!d.empty()) return "row " + std::to_string(r) + " in order of its other columns: " + d;
    for (size_t c = 0; c < g[r].second.size(); ++c) {
      const std::string &a = g[r].second[c], &b = w[r].second[c];
      // A long value passes when it is equal, or when mdb-reader gave a non-null beginning of it.
      // "abc" for "abcdef" passes, but "\\N" for a non-null value fails.
      if (a != b && !(a != "\\N" && b.compare(0, a.size(), a) == 0)) {
        return "row " + std::to_string(r) + ", long value " + std::to_string(c) + ": " + Clip(a, 60) + ", expected " +
               Clip(b, 60);
      }
    }
  }
  return "";
}

std::string RunJetdbCheck(const std::string& path) {
  // An empty TOLVANE_JETDB skips this check and reports no failure.
  const std::string jetdb = TOLVANE_JETDB;
  if (jetdb.empty()) return "";
  const std::string out = path + ".check";
  // The output goes to a file beside the database, which is read and removed again. Only a nonzero
  // exit code counts, with the first 600 characters of the output as its message.
  const int rc = std::system(("'" + jetdb + "' '" + path + "' check >'" + out + "' 2>&1").c_str());
  std::string text = tolvane::testing::ReadFile(out);
  fs::remove(out);
  return rc == 0 ? "" : "jetdb check: " + text.substr(0, 600);
}

// TOLVANE_SEQUENCE_SEED (a number added to every seed) and TOLVANE_SEQUENCE_LENGTH (a
// factor on the number of operations) explore further, and
// TOLVANE_SEQUENCE_TRACE=1 prints every operation, TOLVANE_SEQUENCE_KEEP=DIR keeps the file of
// a failing sequence there; unset, every run is the same.
int FromEnvironment(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  // An unset or empty variable gives `otherwise`. A set one is read with atoi, so text that is not
  // a number reads as 0.
  return v && *v ? std::atoi(v) : otherwise;
}

class Sequence {
 public:
  Sequence(FileModel& m, const std::string& file, const std::string& table, uint32_t seed, int operations)
      : m_(m),
        file_(file),
        table_(table),
        seed_(seed),
        operations_(operations),
        gen_(seed, m.jet_version),
        astral_(SameName(table, "Wide Text")) {}

  // How often each failure number came (0: taken), over the sequence.
  const std::map<int, int>& outcomes() const { return outcomes_; }

  // Runs the sequence and judges it; the failures found, each with its replay.
  std::vector<std::string> Run() {
    // The operations run in three chunks, each with its own writer, so the file is closed and
    // checked three times. A chunk is operations_ / 3 operations, so 21 gives 7 each and 22 still
    // gives 21 in all. The run stops after the first chunk that fails.
    for (int chunk = 0; chunk < 3 && failures_.empty(); ++chunk) {
      {
        DatabaseWriter db(m_.path);
        for (int k = 0; k < operations_ / 3 && failures_.empty(); ++k) Step(db);
      }
      IndexCheckResult check = CheckAllIndexes(m_.path);
      for (const auto& p : check.problems) Fail("index check after operation " + std::to_string(op_) + ": " + p);
      const std::string jetdb = RunJetdbCheck(m_.path);
      if (!jetdb.empty()) Fail("after operation " + std::to_string(op_) + ": " + jetdb);
    }
    // All readers are compared with the model once, after the last chunk.
    Judge();
    return failures_;
  }

 private:
  void Fail(const std::string& what) {
    failures_.push_back(file_ + ", table " + table_ + ", seed " + std::to_string(seed_) + ": " + what);
  }

  TableModel& Model() { return m_.Table(table_); }

  // Values for a new row or a change: mostly valid, sometimes breaking one rule on purpose.
  std::vector<Value> Values(const ModelRow* old, std::string& intent) {
    const TableDef& def = Model().def;
    std::vector<Value> v(def.fields().size());
    for (size_t i = 0; i < v.size(); ++i) {
      const Field& f = def.fields()[i];
      // An insert leaves the autonumber null for AsStored to number. An update keeps the old
      // value.
      if (f.is_autonumber()) {
        if (old) v[i] = old->values[i];
        continue;
      }
      // A column may be left null only if it is not required, not Boolean, and not part of a
      // primary or required index.
      const bool may_be_null = !f.required && f.type != DataType::kBoolean && !InNullFreeKey(def, i);
      // On an update, each column keeps its old value half of the time, so some updates leave keys
      // unchanged.
      if (old && gen_.Chance(50))
        v[i] = old->values[i];
      else if (may_be_null && gen_.Chance(15))
        v[i] = Value();
      else
        v[i] = gen_.Of(f);
      if (astral_ && f.type == DataType::kText && gen_.Chance(50)) v[i].SetText(gen_.Astral(f.size));
      // A text that must not be empty is drawn once more. If it is still empty it becomes "x", so
      // a valid row never breaks the zero-length rule by chance.
      if (!f.allow_zero_length && v[i].is_text() && v[i].text().empty()) v[i] = gen_.Of(f);
      if (!f.allow_zero_length && v[i].is_text() && v[i].text().empty()) v[i].SetText("x", f.type);
    }
    // Wide tables: texts dropped at random until the row fits a page.
    for (int guard = 0; guard < 10000 && RowBytes(def, v) > (m_.jet_version == 3 ? 1700u : 3400u); ++guard) {
      const size_t i = static_cast<size_t>(gen_.Below(static_cast<int>(v.size())));
      const Field& f = def.fields()[i];
      if ((f.type == DataType::kText || f.type == DataType::kBinary) && !f.required && !InNullFreeKey(def, i)) {
        v[i] = Value();
      }
    }
    intent = "valid";
    // Three rows in four stay valid.
    if (!gen_.Chance(25)) return v;
    // One deliberate fault, where the table allows it.
    // By kind (null, zero-length, too long, duplicate, no parent), so that wide tables do
    // not make one kind the only one.
    std::map<int, std::vector<std::pair<std::string, std::function<void()>>>> faults;
    for (size_t i = 0; i < v.size(); ++i) {
      const Field& f = def.fields()[i];
      if ((f.required || InNullFreeKey(def, i)) && !f.is_autonumber()) {
        faults[0].push_back({"Null in " + f.name, [&v, i] { v[i] = Value(); }});
      }
      if (!f.allow_zero_length && (f.type == DataType::kText || f.type == DataType::kMemo)) {
        faults[1].push_back({"'' in " + f.name, [&v, i, &f] { v[i].SetText("", f.type); }});
      }
      if (f.type == DataType::kText && f.size > 0) {
        faults[2].push_back({"too long text in " + f.name,
                             [this, &v, i, &f] { v[i].SetText(gen_.Text(static_cast<size_t>(f.size) + 1, false)); }});
      }
    }
    const auto& rows = Model().rows;
    for (const auto& ix : def.physical_indexes()) {
      if (!(ix.flags & TableDefFormat::kIndexUnique) || rows.empty()) continue;
      // A duplicate copies the key columns of a random row. The label is only an intent: the model
      // decides what is refused, so a copied key that is all null is no duplicate.
      faults[3].push_back({"duplicate key", [this, &v, &def, &ix, &rows] {
                             const ModelRow& other =
                                 rows[static_cast<size_t>(gen_.Below(static_cast<int>(rows.size())))];
                             for (const auto& c : ix.columns) {
                               const size_t i = static_cast<size_t>(def.FieldOfColumn(c.col_num));
                               v[i] = other.values[i];
                               // Another case of the same letters is the same key.
                               if (v[i].is_text() && gen_.Chance(50)) {
                                 std::string s = v[i].text();
                                 for (char& ch : s) {
                                   if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
                                 }
                                 v[i].SetText(s, v[i].type());
                               }
                             }
                           }});
    }
    for (const Relationship& rel : m_.relationships) {
      if (!SameName(rel.child, table_)) continue;
      // Fresh random values for the child columns, which will most likely match no parent row.
      faults[4].push_back({"a key no row of " + rel.parent + " has", [&v, &def, &rel, this] {
                             for (const auto& c : rel.child_columns) {
                               const size_t i = static_cast<size_t>(def.FindField(c));
                               v[i] = gen_.Of(def.fields()[i]);
                             }
                           }});
    }
    if (faults.empty()) return v;
    auto kind = faults.begin();
    // A kind is chosen first, then a fault within it, so each kind is equally likely however many
    // faults it has.
    std::advance(kind, gen_.Below(static_cast<int>(faults.size())));
    auto& f = kind->second[static_cast<size_t>(gen_.Below(static_cast<int>(kind->second.size())))];
    f.second();
    intent = f.first;
    return v;
  }

  // For a child table's valid rows: a parent key that exists, most of the time.
  void PointAtParents(std::vector<Value>& v) {
    const TableDef& def = Model().def;
    for (const Relationship& rel : m_.relationships) {
      // Each relationship is skipped one time in five, so some valid rows carry random keys and
      // test the 3201 prediction.
      if (!SameName(rel.child, table_) || gen_.Chance(20)) continue;
      const TableModel& parent = m_.Table(rel.parent);
      if (parent.rows.empty()) continue;
      // The child columns take the values of a random parent row; a null in those values still
      // gives a key with no parent.
      const ModelRow& p = parent.rows[static_cast<size_t>(gen_.Below(static_cast<int>(parent.rows.size())))];
      for (size_t k = 0; k < rel.child_columns.size(); ++k) {
        v[static_cast<size_t>(def.FindField(rel.child_columns[k]))] =
            NamedValue(parent.def, p.values, rel.parent_columns[k]);
      }
    }
  }

  void Step(DatabaseWriter& db) {
    ++op_;
    TableModel& t = Model();
    TableWriter& w = db.Table(t.name);
    // An empty table always gets an insert. Otherwise 45% are inserts, 35% updates and 20%
    // deletes.
    const int kind = t.rows.empty() ? 0 : gen_.Below(100);
    std::string intent;
    std::string what;
    std::set<int> refusals;
    std::vector<Value> values;
    size_t index = 0;
    std::vector<std::pair<std::string, RowHome>> cascade;
    enum { kInsert, kUpdate, kDelete } op;
    // The counter is worked on as a copy and stored back only when the insert succeeds, so a
    // refused insert uses no number.
    uint32_t autonumber = t.autonumber;
    if (kind < 45) {
      op = kInsert;
      values = Values(nullptr, intent);
      if (intent == "valid") PointAtParents(values);
      // The rules are judged on the values as stored, with padding and the autonumber in place,
      // not on the values as generated.
      AsStored(values, autonumber);
      refusals = RowRefusals(m_, t, values, nullptr);
      what = "insert (" + intent + ") " + Describe(t.def, values);
    } else if (kind < 80) {
      op = kUpdate;
      index = static_cast<size_t>(gen_.Below(static_cast<int>(t.rows.size())));
      values = Values(&t.rows[index], intent);
      if (intent == "valid" && gen_.Chance(50)) PointAtParents(values);
      AsStored(values, autonumber);
      refusals = RowRefusals(m_, t, values, &t.rows[index]);
      what = "update (" + intent + ") of row at " + std::to_string(t.rows[index].home.page) + ":" +
             std::to_string(t.rows[index].home.row) + " to " + Describe(t.def, values);
    } else {
      op = kDelete;
      index = static_cast<size_t>(gen_.Below(static_cast<int>(t.rows.size())));
      if (!CascadeDelete(m_, t, t.rows[index], cascade)) refusals.insert(3200);
      what = "delete of row at " + std::to_string(t.rows[index].home.page) + ":" +
             std::to_string(t.rows[index].home.row) + " (" + Describe(t.def, t.rows[index].values) + ")";
    }
    const std::string replay = "operation " + std::to_string(op_) + ", " + what;

    // The bytes are taken before the operation so that a refusal that still wrote something shows.
    const std::string before = tolvane::testing::ReadFile(m_.path);
    RowHome home;
    int error = 0;
    std::string message;
    try {
      if (op == kInsert) {
        std::vector<Value> given = values;
        for (size_t i = 0; i < given.size(); ++i) {
          // The pending GUID goes to the engine as null, so the engine chooses the Replication ID.
          if (IsPendingGuid(t.def.fields()[i], given[i])) given[i] = Value();
        }
        home = w.Insert(given);
      } else if (op == kUpdate)
        w.Update(t.rows[index].home, values);
      else
        w.Delete(t.rows[index].home);
    } catch (const Error& e) {
      error = e.number();
      message = e.what();
    }
    // Refusal numbers are counted along with successes, which are counted under 0, for the summary
    // line.
    ++outcomes_[error];
    if (FromEnvironment("TOLVANE_SEQUENCE_TRACE", 0))
      std::cout << file_ << ", " << table_ << ": " << replay << ": " << error << "\n";
    if (error != 0) {
      // Any one of the predicted numbers is accepted.
      if (!refusals.count(error)) {
        Fail(replay + ": refused with " + std::to_string(error) + " (" + message + "), expected " +
             (refusals.empty() ? std::string("success") : "one of " + Numbers(refusals)));
      }
      if (tolvane::testing::ReadFile(m_.path) != before) Fail(replay + ": refused, but the file changed");
      return;
    }
    // An operation that was taken although the model predicted a refusal is a failure.
    if (!refusals.empty()) Fail(replay + ": accepted, expected refusal with " + Numbers(refusals));
    // The model follows what was done, so later operations are judged on what the file holds.
    if (op == kInsert) {
      t.autonumber = autonumber;
      // A Replication ID is the engine's to choose: any, but one.
      const std::vector<Value> got = w.Read(home);
      for (size_t i = 0; i < values.size(); ++i) {
        if (!IsPendingGuid(t.def.fields()[i], values[i])) continue;
        if (got[i].is_null()) Fail(replay + ": no Replication ID given to " + t.def.fields()[i].name);
        // From here on the model holds the GUID the engine chose, so later duplicate checks see
        // it.
        values[i] = got[i];
      }
      t.rows.push_back({home, values});
      Compare(w, t.rows.back(), replay);
    } else if (op == kUpdate) {
      // Children follow before the row is overwritten, because they are found by the old key.
      ApplyCascadeUpdates(t.rows[index].values, values);
      t.rows[index].values = values;
      Compare(w, t.rows[index], replay);
    } else {
      // The deleted row and every row that the cascade took are removed from the model by their
      // homes.
      t.rows.erase(t.rows.begin() + static_cast<long>(index));
      for (const auto& [table, at] : cascade) {
        auto& rows = m_.Table(table).rows;
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const ModelRow& r) { return r.home.page == at.page && r.home.row == at.row; }),
                   rows.end());
      }
    }
  }

  // Stands for the Replication ID a new row gets, unlike any other until it is read back.
  static Value PendingGuid() {
    static const uint8_t kPending[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    Value v;
    v.SetGuid(kPending);
    return v;
  }
  // A value counts as pending only in a GUID column whose bytes equal the fixed pending value.
  static bool IsPendingGuid(const Field& f, const Value& v) {
    return f.type == DataType::kGuid && !v.is_null() && v.bytes() == PendingGuid().bytes();
  }

  // The values as the row will hold them: a new row's autonumber taken from the counter (an
  // explicit one above it moves it), fixed-length text padded with spaces.
  void AsStored(std::vector<Value>& values, uint32_t& autonumber) {
    const TableDef& def = Model().def;
    for (size_t i = 0; i < values.size(); ++i) {
      const Field& f = def.fields()[i];
      Value& v = values[i];
      if (f.is_autonumber() && f.type == DataType::kGuid && v.is_null()) {
        v = PendingGuid();
      } else if (f.is_autonumber() && f.type == DataType::kLong) {
        // With a counter of 10, a null becomes 11 and the counter 11. An explicit 50 leaves the
        // value as it is and moves the counter to 50.
        if (v.is_null())
          v.SetLong(static_cast<int32_t>(++autonumber));
        else if (v.long_value() > static_cast<int32_t>(autonumber))
          autonumber = static_cast<uint32_t>(v.long_value());
      }
      if (f.type == DataType::kText && f.is_fixed() && v.is_text() &&
          Utf16Units(v.text()) < static_cast<size_t>(f.size)) {
        // A fixed Text(6) holding "ab" becomes "ab" followed by four spaces, since the padding is
        // counted in UTF-16 units.
        v.SetText(v.text() + std::string(static_cast<size_t>(f.size) - Utf16Units(v.text()), ' '));
      }
    }
  }

  void ApplyCascadeUpdates(const std::vector<Value>& old, const std::vector<Value>& now) {
    const TableModel& t = Model();
    for (const Relationship& rel : m_.relationships) {
      // Only relationships where this table is the parent and updates cascade apply here; an
      // unchanged key is skipped on the next line.
      if (!rel.enforced() || !rel.cascade_updates() || !SameName(rel.parent, t.name)) continue;
      if (SameColumns(t.def, old, rel.parent_columns, t.def, now, rel.parent_columns)) continue;
      TableModel& child = m_.Table(rel.child);
      for (ModelRow& r : child.rows) {
        if (!SameColumns(t.def, old, rel.parent_columns, child.def, r.values, rel.child_columns)) continue;
        for (size_t k = 0; k < rel.child_columns.size(); ++k) {
          // Each matching child row takes the new key column by column, in the relationship's
          // column order.
          r.values[static_cast<size_t>(child.def.FindField(rel.child_columns[k]))] =
              NamedValue(t.def, now, rel.parent_columns[k]);
        }
      }
    }
  }

  // The engine's own reading of a row it just wrote against the model's.
  void Compare(TableWriter& w, const ModelRow& r, const std::string& replay) {
    const std::vector<Value> got = w.Read(r.home);
    for (size_t i = 0; i < got.size(); ++i) {
      const Field& f = Model().def.fields()[i];
      // Values are compared as canonical strings, so the comparison is the same one the readers
      // are judged by.
      const std::string a = testing::Canonical(f, got[i]), b = testing::Canonical(f, r.values[i]);
      if (a != b) Fail(replay + ": reads back " + f.name + "=" + Clip(a, 60) + ", expected " + Clip(b, 60));
    }
  }

  static std::string Numbers(const std::set<int>& s) {
    std::string out;
    // The numbers are joined with slashes, for example "3022/3058".
    for (int n : s) out += (out.empty() ? "" : "/") + std::to_string(n);
    return out;
  }

  // Every reader against the model, for every table of the file (cascades reach others).
  void Judge() {
    auto db = Database::Open(m_.path);
    for (const auto& [folded, t] : m_.tables) {
      // Our reader is compared on every table, because a cascade may have changed tables other
      // than the sequence's own.
      const Rows want = testing::Sorted(Canonical(t));
      const std::vector<Field> fields = db->GetTableDef(t.name).fields();
      const std::string at = "after operation " + std::to_string(op_) + ", table " + t.name + ": ";
      std::string d = testing::FirstDifference(testing::Sorted(testing::RowsFromOurReader(m_.path, t.name)), want);
      if (!d.empty()) Fail(at + "our reader: " + d);
      // The external readers look only at the sequence's table and at tables a relationship ties
      // to it.
      if (!SameName(t.name, table_) && !Touched(t.name)) continue;
      // The model's rows are passed unsorted here, because MdbReaderDifference sorts both sides
      // itself.
      d = MdbReaderDifference(testing::RowsFromMdbReader(m_.path, t.name, fields), Canonical(t), fields);
      if (!d.empty()) Fail(at + "mdb-reader: " + d);
      d = testing::FirstDifference(testing::Sorted(testing::RowsFromMdbExport(m_.path, t.name, fields)),
                                   testing::Sorted(testing::ExactForMdbExport(want, fields)));
      if (!d.empty()) Fail(at + "mdb-export: " + d);
    }
  }

  // Whether a relationship ties `table` to the sequence's table.
  bool Touched(const std::string& table) const {
    for (const Relationship& rel : m_.relationships) {
      if ((SameName(rel.child, table) && SameName(rel.parent, table_)) ||
          (SameName(rel.parent, table) && SameName(rel.child, table_))) {
        return true;
      }
    }
    return false;
  }

  FileModel& m_;
  std::string file_, table_;
  uint32_t seed_;
  int operations_;
  Generator gen_;
  bool astral_;  // characters outside the BMP in its texts, which index keys cannot hold
  // The count runs across all chunks, so the operation numbers in messages match the replay.
  int op_ = 0;
  std::vector<std::string> failures_;
  std::map<int, int> outcomes_;
};

uint32_t SeedOf(const std::string& file, const std::string& table) {
  // The hash is FNV-1a of "file/table", with TOLVANE_SEQUENCE_SEED added to its start value. The
  // same names and the same variable always give the same seed.
  uint32_t h = 2166136261u + static_cast<uint32_t>(FromEnvironment("TOLVANE_SEQUENCE_SEED", 0));  // FNV-1a
  for (char c : file + "/" + table) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Runs a sequence on each indexed table of the copy at `path` and on `unindexed_tables` of
// the others.
void RunSequences(const std::string& path, const std::string& file, int operations, int unindexed_tables) {
  if (!testing::ExternalReadersAvailable()) {
    // GTEST_SKIP returns only from this function; the test that called it goes on.
    GTEST_SKIP() << "mdbtools or mdb-reader missing";
  }
  std::vector<std::string> tables;
  {
    FileModel m = LoadModel(path);
    // The tables are visited in folded-name order. Every indexed table is taken, and unindexed
    // ones only until `unindexed_tables` runs out.
    for (const auto& [folded, t] : m.tables) {
      if (!t.def.physical_indexes().empty())
        tables.push_back(t.name);
      else if (unindexed_tables-- > 0)
        tables.push_back(t.name);
    }
  }
  int held = 0;
  std::map<int, int> outcomes;
  for (const std::string& table : tables) {
    // All sequences run on the same copy, one after another, so the model is reloaded to include
    // what the earlier sequences left.
    FileModel m = LoadModel(path);
    const uint32_t seed = SeedOf(file, table);
    Sequence s(m, file, table, seed, operations * FromEnvironment("TOLVANE_SEQUENCE_LENGTH", 1));
    const std::vector<std::string> failures = s.Run();
    if (const char* keep = std::getenv("TOLVANE_SEQUENCE_KEEP"); keep && *keep && !failures.empty()) {
      // The kept copy is named by the seed, so it can be matched with the failure message.
      const fs::path to = fs::path(keep) / (std::to_string(seed) + "-" + fs::path(path).filename().string());
      fs::copy_file(path, to, fs::copy_options::overwrite_existing);
      std::cout << "[ kept     ] " << to.string() << "\n";
    }
    for (const auto& [number, count] : s.outcomes()) outcomes[number] += count;
    held += failures.empty();
    // At most three failures per table are reported.
    for (size_t i = 0; i < failures.size() && i < 3; ++i) ADD_FAILURE() << failures[i];
  }
  std::cout << "[ sequence ] " << file << ": " << held << " of " << tables.size() << " sequences held; operations";
  for (const auto& [number, count] : outcomes)
    std::cout << " " << (number ? std::to_string(number) : "taken") << ":" << count;
  std::cout << "\n";
}

class CorpusSequences : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusSequences, EveryIndexedTableKeepsItsModel) {
  TOLVANE_CORPUS_FILE_OR_SKIP(source, GetParam());
  tolvane::testing::TempDir dir;
  // Each corpus sequence is 21 operations long, and at most one table without indexes is taken.
  RunSequences(dir.CopyIn(source), fs::path(source).filename().string(), 21, 1);
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"jet3", "jet4"}) {
    const fs::path dir = fs::path(testing::CorpusDir()) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".mdb") files.push_back(std::string(folder) + "/" + e.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  // The suite gets a parameter even without a corpus; the test then skips through
  // TOLVANE_CORPUS_FILE_OR_SKIP.
  if (files.empty()) files.push_back("jet4/testV2000.mdb");  // skips
  return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSequences, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // gtest names allow only letters, digits and underscores, so
                           // "jet4/testV2000.mdb" becomes "jet4_testV2000_mdb".
                           std::string n = info.param;
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

int ErrorOfCreate(DatabaseWriter& db, const std::string& name, const std::vector<Field>& fields,
                  const std::vector<IndexSpec>& indexes) {
  return testing::ErrorOf([&] { db.CreateTable(name, fields, indexes); });
}

Field Named(const char* name, DataType type, int size = 0) { return MakeField(name, type, size); }

// A table with its indexes. Where the engine cannot create indexes with a table yet (3251),
// the table is made without them and the sequence runs on its columns alone; false then.
bool CreateIndexedTable(DatabaseWriter& db, const std::string& name, const std::vector<Field>& fields,
                        const std::vector<IndexSpec>& indexes) {
  // Only 3251 leads to a table without indexes. Any other result counts as a table made with its
  // indexes.
  if (ErrorOfCreate(db, name, fields, indexes) != 3251) return true;
  db.CreateTable(name, fields);
  std::cout << "[ no index ] " << name << ": tables with indexes cannot be created yet (3251); runs without them\n";
  return false;
}

// A new file with a table of every column type and indexes of every kind, and the tables
// of the key types and texts whose faults are being fixed elsewhere, each on its own.
void CreateTables(const std::string& path, int jet_version) {
  CreateDatabase(path, jet_version);
  DatabaseWriter db(path);
  const Field id = testing::AutoNumber("ID");
  std::vector<Field> every = testing::EveryType();
  // Label is the only required field. It is the first column of LabelMoney, so null faults in it
  // are refused with 3314.
  for (Field& f : every) f.required = f.name == "Label";
  every.push_back(Named("Code", DataType::kText, 6));
  // The members are name, columns, primary, unique, two more flags, and the descending list.
  IndexSpec pk{"PrimaryKey", {"ID"}, true, true, true};
  IndexSpec code{"Code", {"Code"}, false, true, false, true};
  IndexSpec small_when{"SmallWhen", {"Small", "When"}, false, true, false, false, {false, true}};
  IndexSpec big{"Big", {"Big"}, false, false, false, false, {true}};
  IndexSpec label_money{"LabelMoney", {"Label", "Money", "Flag"}};
  IndexSpec real_tiny{"RealTiny", {"Real", "Tiny"}, false, true, false, true, {true, false}};
  IndexSpec wide{"Wide", {"Wide"}, false, false, false, true};
  const bool indexes =
      CreateIndexedTable(db, "Every Type", every, {pk, code, small_when, big, label_money, real_tiny, wide});
  std::vector<Field> plain = {Named("Name", DataType::kText, 20), Named("Amount", DataType::kCurrency),
                              Named("Notes", DataType::kMemo)};
  Field dec = Named("Dec", DataType::kDecimal);
  dec.precision = 18;
  dec.scale = 4;
  // Decimal columns are added only to Jet 4 files.
  if (jet_version == 4) plain.push_back(dec);
  db.CreateTable("No Index", plain);
  // Odd Keys is attempted only when Every Type got its indexes, and a failure is reported without
  // stopping the run.
  if (jet_version == 4 && indexes &&
      ErrorOfCreate(db, "Odd Keys", {id, Named("G", DataType::kGuid), Named("B", DataType::kBinary, 8), dec},
                    {pk, {"G", {"G"}, false, true}, {"B", {"B"}}, {"Dec", {"Dec"}, false, true, false, true}}) != 0) {
    std::cout << "[ no table ] Odd Keys: GUID, Binary and Decimal keys cannot be created yet\n";
  }
  // Only this table sets astral_ in Sequence, so texts with characters outside the BMP are tried
  // only here.
  if (jet_version == 4) CreateIndexedTable(db, "Wide Text", {id, Named("T", DataType::kText, 12)}, {pk});
}

TEST(NewFileSequences, EveryColumnTypeAndIndexKindKeepsItsModel) {
  for (int version : {3, 4}) {
    SCOPED_TRACE("Jet " + std::to_string(version));
    tolvane::testing::TempDir dir;
    const std::string path = dir.File("new.mdb");
    try {
      CreateTables(path, version);
    } catch (const Error& e) {
      // FAIL leaves the whole test, so Jet 4 is not tried after Jet 3 fails to create its tables.
      FAIL() << e.number() << " " << e.what() << " " << e.detail();
    }
    // The new files run 60 operations per table, and all their unindexed tables up to 100.
    RunSequences(path, "new Jet " + std::to_string(version), 60, 100);
  }
}

}  // namespace
}  // namespace tolvane::jet
