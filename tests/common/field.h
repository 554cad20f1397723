// A column for a table a test creates: a name, a type and, for text, a size.
#pragma once

#include "jet/table/definition.h"

namespace tolvane::jet::testing {

inline Field Column(const char* name, DataType type, int size = 0) {
  Field f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

}  // namespace tolvane::jet::testing
