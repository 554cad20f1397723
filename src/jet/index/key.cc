/*
 * Turns typed column values into index key bytes whose unsigned byte order matches each column's
 * sort order, and computes a row's whole key for an index. IndexKeyBuilder::Add appends one column
 * at a time, by type: fixed-width numbers go through AddBigEndian after their sign is folded into
 * the top bit, Binary and GUID go through AddBytes, Decimal goes through AddDecimal, and Text goes
 * through AppendTextKey with the builder's order. KeyOfRow maps each index column to a field and
 * feeds the builder in index column order. IndexListsRow and IsNullKey answer the ignore-nulls and
 * null-key questions for the same layout.
 */
#include "jet/index/key.h"

#include <algorithm>
#include <cstring>

#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

// Flag bytes lead each non-null column. A null column is its null byte alone, which sorts before
// any ascending value (00 < 7F) and after any descending one (FF > 80).
constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kDescendingFlag = 0x80;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescendingNull = 0xFF;

// Every value that cannot be keyed raises error 3251, with the reason appended to the detail.
[[noreturn]] void Unkeyable(const std::string& why) {
  throw Error(3251, "Operation is not supported for this type of object.", "DAO.Database", "index key: " + why);
}

}  // namespace

// The types listed here are the ones Add encodes; any other type reaches Add's default case and
// throws.
bool IsKeyableType(DataType type) {
  switch (type) {
    case DataType::kBoolean:
    case DataType::kByte:
    case DataType::kInteger:
    case DataType::kLong:
    case DataType::kCurrency:
    case DataType::kSingle:
    case DataType::kDouble:
    case DataType::kDate:
    case DataType::kText:
    case DataType::kBinary:
    case DataType::kGuid:
    case DataType::kDecimal:
      return true;
    default:
      return false;
  }
}

void IndexKeyBuilder::Add(DataType type, const Value& value, bool ascending) {
  // Boolean is checked before the null test, so a null Boolean gets the two bytes of false, never
  // the single null byte. Ascending gives 00 for true and FF for false; descending swaps them,
  // which puts false first.
  if (type == DataType::kBoolean) {
    // Jet has no null Boolean (it is stored as false); true sorts first.
    const bool b = !value.is_null() && value.boolean();
    key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
    key_.push_back(static_cast<char>(b == ascending ? 0x00 : 0xFF));
    return;
  }
  if (value.is_null()) {
    key_.push_back(static_cast<char>(ascending ? kAscendingNull : kDescendingNull));
    return;
  }
  switch (type) {
    case DataType::kByte:
      key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
      key_.push_back(static_cast<char>(ascending ? value.byte() : ~value.byte()));
      return;
    case DataType::kInteger:
      // XOR with the sign bit maps the signed range onto unsigned order: -1 (FFFF) becomes 7FFF, 0
      // becomes 8000 and 1 becomes 8001.
      AddBigEndian(static_cast<uint16_t>(value.integer()) ^ 0x8000u, 2, ascending);
      return;
    case DataType::kLong:
      AddBigEndian(static_cast<uint32_t>(value.long_value()) ^ 0x80000000u, 4, ascending);
      return;
    case DataType::kCurrency:
      AddBigEndian(static_cast<uint64_t>(value.currency()) ^ (uint64_t{1} << 63), 8, ascending);
      return;
    case DataType::kSingle: {
      float f = value.single();
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      // Positive floats get the sign bit set, while negatives are inverted whole so that larger
      // magnitudes sort lower. For example, 1.0f (3F800000) keys as BF800000, and -1.0f (BF800000)
      // keys as 407FFFFF, below it.
      bits = (bits & 0x80000000u) ? ~bits : bits ^ 0x80000000u;
      AddBigEndian(bits, 4, ascending);
      return;
    }
    case DataType::kDouble:
    case DataType::kDate: {
      // A Date is keyed by its double value, exactly like a Double.
      double d = type == DataType::kDate ? value.date() : value.double_value();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      uint64_t sign = uint64_t{1} << 63;
      bits = (bits & sign) ? ~bits : bits ^ sign;
      AddBigEndian(bits, 8, ascending);
      return;
    }
    case DataType::kText:
      key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
      AppendTextKey(order_, value.text(), ascending, key_);
      return;
    case DataType::kBinary:
      AddBytes(value.bytes(), ascending);
      return;
    case DataType::kGuid: {
      // In the order of its text: the first three groups are stored little-endian.
      const std::string_view g = value.bytes();
      // Only a 16-byte value can be reordered; any other size throws.
      if (g.size() != 16) Unkeyable("a GUID of " + std::to_string(g.size()) + " bytes");
      static constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      char bytes[16];
      // kTextOrder reverses bytes 0-3, 4-5 and 6-7 and keeps bytes 8-15 in place, so byte
      // comparison follows the GUID's text form.
      for (int i = 0; i < 16; ++i) bytes[i] = g[kTextOrder[i]];
      AddBytes(std::string_view(bytes, 16), ascending);
      return;
    }
    case DataType::kDecimal:
      AddDecimal(value.decimal(), ascending);
      return;
    default:
      Unkeyable(std::string("columns of type ") + DataTypeName(type) + " cannot be keyed");
  }
}

// Writes the flag, then the low `bytes` bytes of `bits`, most significant first. Each byte is
// inverted for descending, so larger values give smaller bytes.
void IndexKeyBuilder::AddBigEndian(uint64_t bits, int bytes, bool ascending) {
  key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
  for (int i = bytes - 1; i >= 0; --i) {
    uint8_t b = static_cast<uint8_t>(bits >> (8 * i));
    key_.push_back(static_cast<char>(ascending ? b : static_cast<uint8_t>(~b)));
  }
}

void IndexKeyBuilder::AddBytes(std::string_view bytes, bool ascending) {
  key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
  // Runs of eight bytes, each followed by 9 when more follow, the last one zero-padded and
  // followed by its length. Descending inverts all but the 9s.
  const uint8_t flip = ascending ? 0x00 : 0xFF;
  // Example: 10 ascending bytes give the flag, bytes 0-7, a 9, then bytes 8-9 with six zeros, then
  // 2, for 19 bytes in all. An empty value gives only the flag byte.
  for (size_t at = 0; at < bytes.size(); at += 8) {
    const size_t n = std::min<size_t>(8, bytes.size() - at);
    for (size_t k = 0; k < 8; ++k) {
      key_.push_back(static_cast<char>((k < n ? static_cast<uint8_t>(bytes[at + k]) : 0) ^ flip));
    }
    const bool last = at + 8 >= bytes.size();
    key_.push_back(static_cast<char>(last ? static_cast<uint8_t>(n) ^ flip : 9));
  }
}

void IndexKeyBuilder::AddDecimal(const Decimal& d, bool ascending) {
  // The sign byte and the 128-bit magnitude big-endian, as Jet 4 (Access 2000 to 2003) orders
  // them: the bytes inverted when the sign matches the direction, then the sign byte FF for
  // zero and above, 00 below. So a descending index still puts the negatives first (the
  // order Access 2007 mended).
  const bool negative = d.negative && !d.is_zero();
  // bytes[0] is the sign. Bytes 1-4 stay zero, and the magnitude fills bytes 5-16: the 32 high
  // bits first, then the 64 low bits.
  uint8_t bytes[17] = {};
  for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<uint8_t>(d.high >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) bytes[9 + i] = static_cast<uint8_t>(d.low >> (56 - 8 * i));
  if (negative == ascending) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  }
  // The sign byte is written after the inversion, so it is never flipped with the rest.
  bytes[0] = negative ? 0x00 : 0xFF;
  key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
  key_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string KeyOfRow(const TableDef& table, const PhysicalIndex& index, TextKeyOrder order, const FieldValue& value) {
  IndexKeyBuilder key(order);
  for (const IndexColumn& c : index.columns) {
    // Index columns name table column numbers, which FieldOfColumn maps to positions in fields();
    // the value is fetched by that position.
    const int i = table.FieldOfColumn(c.col_num);
    if (i < 0) {
      ThrowCorrupt("", "index column " + std::to_string(c.col_num) + " is not a column of " + table.name());
    }
    key.Add(table.fields()[i].type, value(i), c.ascending);
  }
  return key.Take();
}

bool IndexListsRow(const TableDef& table, const PhysicalIndex& index, const FieldValue& value) {
  // Flag bit 0x02 marks an ignore-nulls index; without it, every row is listed. With it, a column
  // missing from the table is skipped rather than counted as non-null.
  if (!(index.flags & 0x02)) return true;
  for (const IndexColumn& c : index.columns) {
    const int i = table.FieldOfColumn(c.col_num);
    if (i >= 0 && !value(i).is_null()) return true;
  }
  return false;
}

bool IsNullKey(const PhysicalIndex& index, std::string_view key) {
  // A column that is not null takes its flag byte and at least one more.
  if (key.size() != index.columns.size()) return false;
  for (char b : key) {
    if (b != static_cast<char>(kAscendingNull) && b != static_cast<char>(kDescendingNull)) {
      return false;
    }
  }
  return true;
}

}  // namespace tolvane::jet
