// A table definition (Jet 3 or Jet 4) as raw bytes with the offsets of its sections, for the edits
// the reader's TableDef does not need: renaming a column (names are variable-length, so
// later sections shift and the page chain may grow or shrink), adding and removing columns
// and indexes (entries spliced into their sections, the counts in the header kept), and
// finding the usage maps of long-value columns (listed after the index names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/page/data_page.h"
#include "jet/write/session.h"

namespace tolvane::jet {

struct RawDefinition {
  int jet_version = 4;
  uint16_t code_page = 0;                 // of Jet 3 names
  std::vector<uint8_t> bytes;             // pages concatenated (continuations without headers)
  std::vector<uint32_t> pages;            // the chain
  size_t columns = 0;                     // first column block
  size_t names = 0;                       // first column name
  std::vector<size_t> name_offsets;       // per column block, in block order (at its length)
  std::vector<std::string> column_names;  // the same names, decoded
  size_t physical = 0;                    // first physical index entry
  size_t logical = 0;                     // first logical index entry
  size_t index_names = 0;                 // first logical index name
  std::vector<size_t> index_name_offsets;
  std::vector<std::string> logical_names;  // per logical index, decoded
  size_t lv_maps = 0;                      // first long-value map entry
  struct LongValueMaps {
    uint16_t col_num;
    RowPointer owned, free;
  };
  std::vector<LongValueMaps> long_value_maps;

  static RawDefinition Read(WriteSession& s, uint32_t tdef_page);
  // Writes `bytes` back over the chain (adding or freeing continuation pages).
  void Write(WriteSession& s);

  uint16_t column_count() const;
  uint32_t logical_count() const;
  uint32_t physical_count() const;
  // A name entry as this format stores it (length, then the text); 3421 when it cannot be.
  std::vector<uint8_t> NameEntry(const std::string& name) const;
  // Puts `entry` at `at` / takes `n` bytes from `at`; the offsets are found again after
  // the caller has set the header's counts (Reparse).
  void Insert(size_t at, const std::vector<uint8_t>& entry);
  void Erase(size_t at, size_t n);
  // Finds the sections again from `bytes` and the counts in its header.
  void Reparse(const std::string& path = "");
};

}  // namespace tolvane::jet
