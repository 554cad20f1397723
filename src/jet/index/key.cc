#include "jet/index/key.h"

#include <cstring>

#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kDescendingFlag = 0x80;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescendingNull = 0xFF;

[[noreturn]] void Unkeyable(const std::string& why) {
  throw Error(3251, "Operation is not supported for this type of object.", "DAO.Database", "index key: " + why);
}

}  // namespace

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
      return true;
    default:
      return false;
  }
}

void IndexKeyBuilder::Add(DataType type, const Value& value, bool ascending) {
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
      bits = (bits & 0x80000000u) ? ~bits : bits ^ 0x80000000u;
      AddBigEndian(bits, 4, ascending);
      return;
    }
    case DataType::kDouble:
    case DataType::kDate: {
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
    default:
      Unkeyable(std::string("columns of type ") + DataTypeName(type) + " cannot be keyed");
  }
}

void IndexKeyBuilder::AddBigEndian(uint64_t bits, int bytes, bool ascending) {
  key_.push_back(static_cast<char>(ascending ? kAscendingFlag : kDescendingFlag));
  for (int i = bytes - 1; i >= 0; --i) {
    uint8_t b = static_cast<uint8_t>(bits >> (8 * i));
    key_.push_back(static_cast<char>(ascending ? b : static_cast<uint8_t>(~b)));
  }
}

std::string KeyOfRow(const TableDef& table, const PhysicalIndex& index, TextKeyOrder order, const FieldValue& value) {
  IndexKeyBuilder key(order);
  for (const IndexColumn& c : index.columns) {
    const int i = table.FieldOfColumn(c.col_num);
    if (i < 0) {
      ThrowCorrupt("", "index column " + std::to_string(c.col_num) + " is not a column of " + table.name());
    }
    key.Add(table.fields()[i].type, value(i), c.ascending);
  }
  return key.Take();
}

bool IndexListsRow(const TableDef& table, const PhysicalIndex& index, const FieldValue& value) {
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
