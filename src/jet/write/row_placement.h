// Where a table's rows go: a new or moved row takes the first page, in page order, that
// the table's free-space map lists and that can hold it (its deleted rows' bytes squeezed
// out, or a deleted slot taken, if need be); a listed page that cannot is cleared from the
// map, and only when none can is a new page taken. A page a row was freed on is listed
// again. The fast path keeps the listed pages in memory; the plain path reads the map
// each time and chooses the same pages.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jet/table/definition.h"
#include "jet/write/session.h"

namespace tolvane::jet {

struct RowHome {
  uint32_t page = 0;
  uint8_t row = 0;
};

class RowPlacement {
 public:
  RowPlacement(WriteSession& session, const TableDef& table);

  // Puts `row` (flagged `flags`) on a data page of the table; 3047 when no page could hold it.
  RowHome Place(const std::string& row, uint16_t flags);
  // A row of the table's data page `page` was freed: the page has room again.
  void Freed(uint32_t page);

 private:
  std::vector<uint32_t> ReadListed() const;
  std::vector<uint32_t> Listed() const;
  void SetListed(uint32_t page, bool on);

  WriteSession& session_;
  const TableDef& table_;
  const bool plain_;
  std::set<uint32_t> listed_;  // the free-space map's pages, fast path only
};

}  // namespace tolvane::jet
