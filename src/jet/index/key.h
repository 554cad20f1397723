// Index keys: the bytes Jet stores in index entries for a row's key columns. Entries sort
// by plain unsigned byte comparison, so every column is encoded in a form whose byte order
// is the column's sort order: numbers big-endian with the sign folded in, text as the sort
// codes of the file's order (text_key.h), bytes (Binary, GUID) in runs of eight with a
// length byte, each column behind a flag byte that also says ascending (0x7F), descending
// (0x80) or null.
//
// Text the order cannot key (a sort order without known codes, a character outside the
// BMP or, in Jet 3, outside the code page) fails with a jet::Error, so a writer refuses
// the change instead of storing an entry that Access would place elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "jet/base/value.h"
#include "jet/index/text_key.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

// Builds one key column by column, in the index's column order.
class IndexKeyBuilder {
 public:
  explicit IndexKeyBuilder(TextKeyOrder order) : order_(order) {}

  // `value` must be of the column's type (a Text column gets text, a Long column a Long);
  // a null Boolean keys as false. Throws jet::Error for a value that cannot be keyed.
  void Add(DataType column_type, const Value& value, bool ascending);

  const std::string& key() const { return key_; }
  std::string Take() { return std::move(key_); }

 private:
  void AddBigEndian(uint64_t bits, int bytes, bool ascending);
  void AddBytes(std::string_view bytes, bool ascending);  // Binary and GUID
  void AddDecimal(const Decimal& d, bool ascending);

  TextKeyOrder order_;
  std::string key_;
};

// Whether a column of this type can be part of a key this engine writes.
bool IsKeyableType(DataType type);

// A row's value of field `i` (in TableDef::fields() order).
using FieldValue = std::function<const Value&(size_t i)>;

// The key of a row for one index of its table; 3049 when the index names a column the
// table does not have.
std::string KeyOfRow(const TableDef& table, const PhysicalIndex& index, TextKeyOrder order, const FieldValue& value);
// Whether the index lists the row: an "ignore nulls" index leaves out rows whose key
// columns are all null.
bool IndexListsRow(const TableDef& table, const PhysicalIndex& index, const FieldValue& value);
// Whether a key of the index is null in every column. Access lets a unique index hold such
// a key any number of times.
bool IsNullKey(const PhysicalIndex& index, std::string_view key);

}  // namespace tolvane::jet
