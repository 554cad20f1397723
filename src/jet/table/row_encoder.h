// Building rows from values: values are first made into the column's type as DAO
// would (3421 "Data type conversion error." when they cannot be, 3163 for text longer
// than the column), then laid out as the reader expects: column count, fixed columns at
// their offsets (full width, zeros when null), variable data, the end-of-data offset and
// the variable offsets backwards (Jet 3: single bytes and a jump table), their count, and
// the null mask. Jet 3 text is in the column's code page. Long values of more
// than 64 bytes go to LVAL pages through a LongValueStore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/data_page.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

constexpr size_t kMaxJet4Row = 4060;
constexpr size_t kMaxJet3Row = 2012;

class LongValueStore {
 public:
  virtual ~LongValueStore() = default;
  // Stores one LVAL row of field `field`; returns where it went.
  virtual RowPointer AddLongValueRow(size_t field, const std::string& bytes) = 0;
  // Largest row an LVAL page takes.
  virtual size_t MaxLongValueRow() const = 0;
};

// Text as a file of `jet_version` stores it: Jet 4 UCS-2; Jet 3 bytes of `code_page`
// (1252, or the column block's 0x04E4), where a character the code page lacks is the
// failure 3421 naming the character, never a '?'. `what` names the field or object.
std::string StoredText(int jet_version, uint16_t code_page, std::string_view text, const std::string& what);

// `value` in the type of `field`, or the failure 3421 / 3163.
Value CoerceToField(const Field& field, const Value& value);

// The row for `values` (one per field, in TableDef::fields() order, already coerced).
std::string EncodeRow(const TableDef& table, const std::vector<Value>& values, LongValueStore& long_values);

// `row` grown to `size` bytes by zeros between its data and its offset table, where
// readers do not look (an update in place keeps the old row's length).
std::string PadRow(const TableDef& table, const std::string& row, size_t size);

}  // namespace tolvane::jet
