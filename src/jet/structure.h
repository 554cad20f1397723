// What a writer must know of a file before it changes it: that the structures it will
// write into are sound. A damaged file is never written (a new page could land on one the
// damaged catalog still refers to, and the file would be worse than before), and a damaged
// file never replaces a sound one.
//
// The quick check reads what a write relies on: the catalog, every table's definition
// chain, its usage maps (each page a table's map names must be a data page of that table,
// each index map page an index page), the index trees, every row's overflow chain, and the
// global map (no page in use may be marked free). The full check decodes every value of
// every row too, and adds the index check of check.h (every entry against its row, and the
// row count of each user table). Database makes the quick check before it first writes a
// file unless its options turn it off (Options::structure_check, to measure what it costs).
#pragma once

#include <string>
#include <vector>

#include "jet/page/pager.h"

namespace tolvane::jet {

enum class StructureDepth { kQuick, kFull };

// Problems found, each one line naming the table and page; empty when the file is sound.
// A failure to read a structure is reported as a problem, not thrown.
std::vector<std::string> CheckStructure(const Pager& pager, StructureDepth depth);

// Fails with 3049, naming the first problem, unless the file at `path` passes.
void RequireSoundStructure(const Pager& pager, StructureDepth depth);

}  // namespace tolvane::jet
