// A new, empty Jet 4 (Access 2000) or Jet 3 (Access 97) database written from the format: header page, global
// usage map, the system tables MSysObjects, MSysACEs, MSysQueries and MSysRelationships
// with their indexes, and the catalog rows of the containers Access expects.
#pragma once

#include <string>

#include "jet/base/options.h"

namespace tolvane::jet {

// Fails (3204 "Database already exists.") when `path` exists. Written with `options`.
void CreateDatabase(const std::string& path, int jet_version = 4, const Options& options = Options());

}  // namespace tolvane::jet
