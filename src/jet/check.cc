/*
 * Checks that every index of a table holds what the table's rows say it should. The rows are
 * decoded and each index's keys are recomputed first. Then each index tree is read whole, and its
 * entries are compared with the recomputed ones in order. Problems are collected as text in an
 * IndexCheckResult along with counts, and the walk goes on rather than stopping at the first
 * problem. CheckAllIndexes checks the catalog table at page 2 first, then reads each local table
 * it lists and checks that table's indexes.
 */
#include "jet/check.h"

#include <algorithm>
#include <map>

#include "jet/base/error.h"
#include "jet/index/key.h"
#include "jet/index/tree.h"
#include "jet/page/header.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

std::string Hex(const std::string& s) {
  // Each byte becomes two lower-case hex digits, with pairs separated by spaces, so bytes 0x0A
  // 0xFF give "0a ff".
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Where(const TableDef& t, const PhysicalIndex& ix) {
  return "table " + t.name() + ", index " + std::to_string(ix.number) + " (root page " + std::to_string(ix.root_page) +
         ")";
}

// The entries each index should hold, recomputed from the table's rows. An index whose
// keys cannot be computed (3251) has the reason instead.
struct ExpectedEntries {
  std::vector<std::vector<IndexEntry>> entries;
  // Indexed like entries, with one slot per physical index. An empty string means the keys were
  // computed.
  std::vector<std::string> unkeyable;
  uint32_t rows = 0;
};

ExpectedEntries KeysOfEveryRow(const Pager& pager, const TableDef& table, uint16_t code_page) {
  const TextKeyOrder order = TextKeyOrderFor(Header::Read(pager));
  const auto& physical = table.physical_indexes();
  ExpectedEntries expected{std::vector<std::vector<IndexEntry>>(physical.size()),
                           std::vector<std::string>(physical.size())};
  RowDecoder decoder(pager, table, code_page);
  Value scratch;
  // Decodes a field only when key building asks for it. Every call reuses one scratch Value, so a
  // returned reference is good only until the next call.
  const FieldValue value = [&](size_t f) -> const Value& {
    decoder.Decode(f, scratch);
    return scratch;
  };
  TableScan scan(pager, table);
  RowLocation at;
  while (scan.Next(at)) {
    // Every scanned row is counted, even for indexes that leave it out, so the count can be
    // compared with the definition's row count.
    ++expected.rows;
    decoder.Load(pager.page(at.data_page), at.slot);
    for (size_t i = 0; i < physical.size(); ++i) {
      // Once an index has proved unkeyable it is skipped for the remaining rows. Rows that
      // IndexListsRow rejects get no expected entry.
      if (!expected.unkeyable[i].empty() || !IndexListsRow(table, physical[i], value)) continue;
      try {
        IndexEntry e;
        e.key = KeyOfRow(table, physical[i], order, value);
        e.page = at.page;
        e.row = at.row;
        expected.entries[i].push_back(std::move(e));
      } catch (const Error& err) {
        // Only 3251 marks an index as unkeyable; any other error stops the whole check.
        if (err.number() != 3251) throw;
        expected.unkeyable[i] = err.detail();
      }
    }
  }
  return expected;
}

void ReportFirstDifference(const TableDef& table, const PhysicalIndex& ix, const std::vector<IndexEntry>& want,
                           const std::vector<IndexEntry>& found, IndexCheckResult& result) {
  size_t n = std::max(want.size(), found.size());
  for (size_t k = 0; k < n; ++k) {
    // Entries are compared position by position, and a missing entry on either side counts as a
    // difference.
    if (k < want.size() && k < found.size() && want[k].SameRow(found[k])) continue;
    std::string msg = Where(table, ix) + ": entry " + std::to_string(k) + " of " + std::to_string(found.size()) +
                      " (rows " + std::to_string(want.size()) + ")";
    if (k < found.size()) {
      msg += "; index has " + Hex(found[k].key) + " -> " + std::to_string(found[k].page) + ":" +
             std::to_string(found[k].row);
    }
    if (k < want.size()) {
      msg +=
          "; row gives " + Hex(want[k].key) + " -> " + std::to_string(want[k].page) + ":" + std::to_string(want[k].row);
    }
    // Only the first difference is reported, since every entry after a missing or extra one would
    // differ too.
    result.problems.push_back(msg);
    return;
  }
}

void ReportKeyHeldTwice(const TableDef& table, const PhysicalIndex& ix, const std::vector<IndexEntry>& want,
                        IndexCheckResult& result) {
  for (size_t k = 1; k < want.size(); ++k) {
    // In the sorted list equal keys sit next to each other, so one pass finds a duplicate. Keys
    // that IsNullKey accepts may repeat.
    if (want[k].key == want[k - 1].key && !IsNullKey(ix, want[k].key)) {
      result.problems.push_back(Where(table, ix) + ": unique index holds a key twice");
      return;
    }
  }
}

// `want` is sorted here, in place.
void CheckIndex(ReadOnlyIndexStore& store, int version, const TableDef& table, const PhysicalIndex& ix,
                std::vector<IndexEntry>& want, const std::string& unkeyable, IndexCheckResult& result) {
  ++result.indexes_checked;
  std::vector<IndexEntry> found;
  try {
    // A tree that cannot be read is reported with the error's detail, and this index's check ends
    // there.
    found = IndexTree(store, IndexPageLayout::For(version), ix.root_page, table.tdef_page()).ReadAll();
  } catch (const Error& err) {
    result.problems.push_back(Where(table, ix) + ": " + err.detail());
    return;
  }
  // Reported only after the tree reads cleanly, since without recomputed keys there is nothing to
  // compare with.
  if (!unkeyable.empty()) {
    result.problems.push_back(Where(table, ix) + ": cannot recompute keys: " + unkeyable);
    return;
  }
  // Puts the recomputed entries in IndexEntry's order before they are compared position by
  // position with ReadAll's result.
  std::sort(want.begin(), want.end());
  result.entries_checked += static_cast<int>(found.size());
  ReportFirstDifference(table, ix, want, found, result);
  // The duplicate check runs only when bit 0x01 of the index's flags is set. The message treats
  // such an index as unique.
  if (ix.flags & 0x01) ReportKeyHeldTwice(table, ix, want, result);
}

}  // namespace

void CheckTableIndexes(const Pager& pager, const TableDef& table, uint16_t code_page, IndexCheckResult& result,
                       bool check_row_counts) {
  const int version = pager.jet_version();
  // All rows are decoded once for all of the table's indexes before any tree is read.
  ExpectedEntries expected = KeysOfEveryRow(pager, table, code_page);
  if (check_row_counts && expected.rows != table.row_count()) {
    result.problems.push_back("table " + table.name() + ": definition counts " + std::to_string(table.row_count()) +
                              " rows, scan finds " + std::to_string(expected.rows));
  }
  ReadOnlyIndexStore store(pager);
  const auto& physical = table.physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    CheckIndex(store, version, table, physical[i], expected.entries[i], expected.unkeyable[i], result);
  }
}

IndexCheckResult CheckAllIndexes(const std::string& path, bool check_row_counts, const Options& options) {
  IndexCheckResult result;
  Pager pager(File::Open(path, false, options));
  Header header = Header::Read(pager);
  TableDef catalog = TableDef::Read(pager, 2, "MSysObjects", true);
  CheckTableIndexes(pager, catalog, header.code_page, result, check_row_counts);
  int id = catalog.FindField("Id"), type = catalog.FindField("Type"), name = catalog.FindField("Name");
  if (id < 0 || type < 0 || name < 0) ThrowCorrupt(path, "MSysObjects lacks Id, Name or Type");
  std::vector<std::pair<uint32_t, std::string>> tables;
  RowDecoder decoder(pager, catalog, header.code_page);
  TableScan scan(pager, catalog);
  RowLocation at;
  Value v_id, v_type, v_name;
  while (scan.Next(at)) {
    decoder.Load(pager.page(at.data_page), at.slot);
    decoder.Decode(static_cast<size_t>(type), v_type);
    // Type must decode as an Integer, or integer() throws error 13.
    if (v_type.is_null() || v_type.integer() != 1) continue;  // local tables only
    decoder.Decode(static_cast<size_t>(id), v_id);
    decoder.Decode(static_cast<size_t>(name), v_name);
    // Only the low 24 bits of Id are used, as the page of the table definition.
    uint32_t page = static_cast<uint32_t>(v_id.long_value()) & 0x00FFFFFF;
    // Page 2 is the catalog itself, which was checked above.
    if (page == 2) continue;
    tables.emplace_back(page, v_name.is_null() ? std::string() : v_name.text());
  }
  // The catalog scan finishes before any other table is read, and each table is then checked in
  // catalog order.
  for (const auto& [page, table_name] : tables) {
    TableDef t = TableDef::Read(pager, page, table_name, false);
    CheckTableIndexes(pager, t, header.code_page, result, check_row_counts);
  }
  return result;
}

}  // namespace tolvane::jet
