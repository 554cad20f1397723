// The additional columns a component's PRESET_DEFS may carry: "part", then those named in
// the .cfg entry DataBaseAdditionalFields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// What GetAddFields found, for the takeover.
struct AdditionalFields {
  std::optional<std::vector<std::string>> names;  // as GetAdditionalFieldsMDB gives them
  std::string sql;                                // ", PRESET_DEFS.<name>" for each after the first
  int16_t count = 0;                              // names less the empty first one
};

// Index 0 the empty text, 1 "part", then the configured names exactly as written.
std::vector<std::string> GetAdditionalFieldsMDB();
// Sets the names, their SQL and their count in `fields`, one after the other.
void GetAddFields(AdditionalFields& fields);

}  // namespace tolvane
