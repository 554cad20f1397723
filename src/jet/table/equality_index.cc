/*
 * Keeps in-memory hash indexes from column values to sorted row ids, so that equality look-ups can
 * skip a table scan. KeyOf turns each value into a tagged part with a length prefix, and the parts
 * of all the index's columns are joined into one key. Index::Build fills the map from one table
 * scan, and Index::Change then moves a single row between keys. EqualityIndexes::Find makes one
 * index per table page and column list on first request. Both Find (through CheckCurrent) and
 * RowChangeNotice::Done compare the shared pages' write count and schema version with the last
 * stamp, and they drop every index when a change went unreported.
 */
#include "jet/table/equality_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "jet/base/text.h"
#include "jet/page/page_cache.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

// kYes: the value has a key; kNull: the value is Null, so the row equals nothing; kNo: the value
// cannot be keyed, which disables the whole index.
enum class Keyed { kYes, kNull, kNo };

void AppendU32(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

// Text drops trailing blanks and is case-folded per code point behind a 'T'. Every other keyable
// type goes through AsDouble behind an 'N', so Integer 1 and Double 1.0 give the same 9-byte part.
// The u32 length prefix keeps the two-column keys ("a","bc") and ("ab","c") apart.
Keyed KeyOf(const Value& v, std::string& key) {
  if (v.is_null()) return Keyed::kNull;
  std::string part;
  if (v.is_text()) {
    std::string_view s = v.text();
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    part += 'T';
    for (size_t i = 0; i < s.size();) AppendUtf8(FoldCase(NextCodePoint(s, i)), part);
  } else {
    // Binary, GUID, and any Text or Memo that is_text above did not take, cannot be keyed.
    switch (v.type()) {
      case DataType::kBinary:
      case DataType::kLongBinary:
      case DataType::kGuid:
      case DataType::kText:
      case DataType::kMemo:
        return Keyed::kNo;
      default:
        break;
    }
    double d = v.AsDouble();
    // NaN has no single key, so kNo makes the caller give up the index instead of missing matches.
    if (std::isnan(d)) return Keyed::kNo;
    // -0.0 and 0.0 differ in their bytes; the assignment turns -0 into +0 so that both give the
    // same key.
    if (d == 0) d = 0;  // -0 equals 0
    char b[8];
    std::memcpy(b, &d, 8);
    part += 'N';
    part.append(b, 8);
  }
  // The part is appended to `key` and nothing is cleared, so callers start each row with an empty
  // key.
  AppendU32(key, static_cast<uint32_t>(part.size()));
  key += part;
  return Keyed::kYes;
}

}  // namespace

bool AppendEqualityKey(const Value& v, std::string& key) { return KeyOf(v, key) == Keyed::kYes; }

class EqualityIndexes::Index {
 public:
  Index(uint32_t tdef_page, std::vector<int> columns) : tdef_page_(tdef_page), columns_(std::move(columns)) {}

  uint32_t tdef_page() const { return tdef_page_; }
  bool usable() const { return usable_; }

  // The key of a row given by a value per column of the index (`values`) or per field of
  // the table (`row`, with `per_field`).
  Keyed Key(const std::vector<Value>& values, bool per_field, std::string& key) const {
    // With per_field, values is a whole row and columns_[k] picks the field; otherwise there is
    // one value per index column. The first Null or unkeyable column decides the result, so a Null
    // ahead of a NaN gives kNull.
    for (size_t k = 0; k < columns_.size(); ++k) {
      const Keyed r = KeyOf(values[per_field ? static_cast<size_t>(columns_[k]) : k], key);
      if (r != Keyed::kYes) return r;
    }
    return Keyed::kYes;
  }

  // Decodes only the index's columns, row by row in scan order. Rows keyed Null are left out, and
  // one unkeyable value anywhere in the table empties the map and marks the index unusable.
  void Build(const Pager& pager, const TableDef& table, uint16_t code_page) {
    RowDecoder decoder(pager, table, code_page);
    TableScan scan(pager, table);
    RowLocation at;
    std::vector<Value> values(columns_.size());
    std::string key;
    while (scan.Next(at)) {
      decoder.Load(pager.page(at.data_page), at.slot);
      for (size_t k = 0; k < columns_.size(); ++k) decoder.Decode(columns_[k], values[k]);
      key.clear();
      const Keyed r = Key(values, false, key);
      if (r == Keyed::kNo) {
        usable_ = false;
        rows_.clear();
        return;
      }
      if (r == Keyed::kYes) rows_[key].push_back(MakeRowId(at.page, at.row));
    }
    // A scan visits homes in ascending order; sorting keeps that a fact of the index.
    for (auto& [k, ids] : rows_) std::sort(ids.begin(), ids.end());
  }

  const std::vector<RowId>* Rows(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : &it->second;
  }

  // A null `before` is an insert and a null `after` is a delete. The row id leaves its old key's
  // sorted list (the list is dropped when it empties) and is put into the new key's list at its
  // sorted place. An id already present is not added twice.
  void Change(RowId id, const std::vector<Value>* before, const std::vector<Value>* after) {
    if (!usable_) return;
    std::string key;
    const Keyed was = before ? Key(*before, true, key) : Keyed::kNull;
    if (was == Keyed::kYes && after) {
      // Most edits leave the key columns alone: the row stays where it is in the hash.
      std::string new_key;
      if (Key(*after, true, new_key) == Keyed::kYes && new_key == key) return;
    }
    if (was == Keyed::kYes) {
      auto it = rows_.find(key);
      if (it != rows_.end()) {
        auto& ids = it->second;
        // The lists stay sorted (by Build and by inserting at lower_bound), so a binary search
        // finds the id.
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at != ids.end() && *at == id) ids.erase(at);
        if (ids.empty()) rows_.erase(it);
      }
    }
    if (!after) return;
    key.clear();
    const Keyed r = Key(*after, true, key);
    // Once unusable, the index stays so until CheckCurrent or Done drops all indexes.
    if (r == Keyed::kNo) {
      usable_ = false;
      rows_.clear();
      return;
    }
    if (r != Keyed::kYes) return;
    auto& ids = rows_[key];
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) ids.insert(at, id);
  }

 private:
  uint32_t tdef_page_;
  std::vector<int> columns_;
  bool usable_ = true;
  std::unordered_map<std::string, std::vector<RowId>> rows_;
};

EqualityIndexes::EqualityIndexes(SharedPages& pages) : pages_(pages) {}
EqualityIndexes::~EqualityIndexes() = default;

// Returns null under the plain_path option. Otherwise there is one instance per SharedPages, made
// on first use and stamped with the current write count and schema version, so it starts out
// current.
EqualityIndexes* EqualityIndexes::Of(const Pager& pager) {
  if (pager.options().plain_path) return nullptr;
  SharedPages& pages = pager.shared();
  std::shared_ptr<EqualityIndexes>& slot = pages.Slot<EqualityIndexes>();
  if (!slot) {
    slot.reset(new EqualityIndexes(pages));
    slot->synced_writes_ = pages.write_count();
    slot->schema_version_ = pages.schema_version();
  }
  return slot.get();
}

void EqualityIndexes::CheckCurrent() {
  // Any write or schema change since the last stamp was not reported through RowChangeNotice, so
  // every index is dropped and the stamp moves up.
  if (synced_writes_ == pages_.write_count() && schema_version_ == pages_.schema_version()) return;
  indexes_.clear();
  synced_writes_ = pages_.write_count();
  schema_version_ = pages_.schema_version();
}

std::optional<std::vector<RowId>> EqualityIndexes::Find(const Pager& pager, const TableDef& table, uint16_t code_page,
                                                        const std::vector<int>& columns,
                                                        const std::vector<Value>& values) {
  CheckCurrent();
  // The map name is the TDEF page and then the column numbers: page 12 with columns {3,0} gives
  // "12,3,0". Column order matters, so {0,3} builds a separate index.
  std::string name = std::to_string(table.tdef_page());
  for (int c : columns) name += "," + std::to_string(c);
  auto it = indexes_.find(name);
  if (it == indexes_.end()) {
    auto made = std::make_unique<Index>(table.tdef_page(), columns);
    made->Build(pager, table, code_page);  // a failure leaves no index behind
    it = indexes_.emplace(name, std::move(made)).first;
  }
  Index* index = it->second.get();
  // An unusable index stays in the map, so later calls fail at once instead of scanning again.
  if (!index->usable()) return std::nullopt;
  std::string key;
  const Keyed r = index->Key(values, false, key);
  if (r == Keyed::kNo) return std::nullopt;
  ++answered_;
  // A Null value equals no row, and this counts as an answer.
  if (r == Keyed::kNull) return std::vector<RowId>();
  const std::vector<RowId>* rows = index->Rows(key);
  return rows ? *rows : std::vector<RowId>();
}

// current_ is taken before the change writes anything; it is true only when no unreported write
// came earlier.
RowChangeNotice::RowChangeNotice(const Pager& pager) : pager_(pager), indexes_(EqualityIndexes::Of(pager)) {
  if (indexes_) {
    const SharedPages& pages = pager.shared();
    current_ = indexes_->synced_writes_ == pages.write_count() && indexes_->schema_version_ == pages.schema_version();
  }
}

// Applies the change to every index of that TDEF page, or drops all indexes when something
// unreported came before the notice. It then re-stamps, so the change's own page writes do not
// count as unreported at the next check.
void RowChangeNotice::Done(uint32_t tdef_page, uint32_t page, uint8_t row, const std::vector<Value>* before,
                           const std::vector<Value>* after) {
  if (!indexes_) return;
  if (!current_) {
    indexes_->indexes_.clear();
  } else {
    for (auto& [name, index] : indexes_->indexes_) {
      if (index->tdef_page() == tdef_page) index->Change(MakeRowId(page, row), before, after);
    }
  }
  const SharedPages& pages = pager_.shared();
  indexes_->synced_writes_ = pages.write_count();
  indexes_->schema_version_ = pages.schema_version();
}

}  // namespace tolvane::jet
