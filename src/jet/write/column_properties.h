// The column properties this engine writes into a table's LvProp blob (the format:
// table/properties.h): Required, as Access writes it, for new tables and added columns,
// and a dropped column's block taken out so a later column of its name starts bare.
#pragma once

#include <string>
#include <vector>

#include "jet/table/definition.h"

namespace tolvane::jet {

// The blob of a new table: each column whose `required` is set has its Required property;
// empty when none has.
std::string RequiredProperties(int jet_version, const std::vector<Field>& fields);

// Gives `column` the Required property in `blob` (empty: a new blob). False when the blob is
// not one this engine understands.
bool AddRequiredProperty(std::string& blob, int jet_version, const std::string& column);

// Takes the block of `column` out of `blob`; false when it has none.
bool RemovePropertyBlock(std::string& blob, int jet_version, const std::string& column);

}  // namespace tolvane::jet
