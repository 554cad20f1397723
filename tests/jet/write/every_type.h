// The columns of a table of every type, as the writing tests create it.
#pragma once

#include <vector>

#include "jet/table/definition.h"

namespace tolvane::jet::testing {

// A Long column whose only difference from MakeField's is the autonumber flag.
inline Field AutoNumber(const char* name) {
  Field f = MakeField(name, DataType::kLong);
  f.flags = kColumnAutoNumber;
  return f;
}

// One column of each type, with ID as the autonumber first, Raw binary 50 and Label text 255.
// Unlike the definition test's set, it has no Decimal.
inline std::vector<Field> EveryType() {
  return {AutoNumber("ID"),
          MakeField("Flag", DataType::kBoolean),
          MakeField("Tiny", DataType::kByte),
          MakeField("Small", DataType::kInteger),
          MakeField("Big", DataType::kLong),
          MakeField("Money", DataType::kCurrency),
          MakeField("Real", DataType::kSingle),
          MakeField("Wide", DataType::kDouble),
          MakeField("When", DataType::kDate),
          MakeField("Raw", DataType::kBinary, 50),
          MakeField("Label", DataType::kText, 255),
          MakeField("Blob", DataType::kLongBinary),
          MakeField("Notes", DataType::kMemo),
          MakeField("Key", DataType::kGuid)};
}

}  // namespace tolvane::jet::testing
