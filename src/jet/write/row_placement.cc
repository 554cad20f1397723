#include "jet/write/row_placement.h"

#include "jet/base/error.h"
#include "jet/page/usage_map.h"

namespace tolvane::jet {

RowPlacement::RowPlacement(WriteSession& session, const TableDef& table)
    : session_(session), table_(table), plain_(session.pager().options().plain_path) {
  if (!plain_) {
    const std::vector<uint32_t> listed = ReadListed();
    listed_.insert(listed.begin(), listed.end());
  }
}

std::vector<uint32_t> RowPlacement::ReadListed() const {
  if (table_.free_space_pages().page == 0) return {};
  // Pages past the end are not the table's: left out rather than refused.
  return ReadUsageMap(session_.pager(), table_.free_space_pages(), true);
}

std::vector<uint32_t> RowPlacement::Listed() const {
  return plain_ ? ReadListed() : std::vector<uint32_t>(listed_.begin(), listed_.end());
}

void RowPlacement::SetListed(uint32_t page, bool on) {
  if (table_.free_space_pages().page != 0) session_.SetMapBit(table_.free_space_pages(), page, on);
  if (plain_) return;
  if (on) {
    listed_.insert(page);
  } else {
    listed_.erase(page);
  }
}

RowHome RowPlacement::Place(const std::string& row, uint16_t flags) {
  const uint32_t ps = session_.page_size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
  Pager& pager = session_.pager();
  // Refused before any page is tried, so that a refusal leaves the maps as they were.
  if (DataPageFormat::ForPageSize(ps).row_offsets + DataPageFormat::row_offset_size + row.size() > ps) {
    throw Error(3047, "Record is too large.", "DAO.Recordset");
  }
  for (uint32_t p : Listed()) {
    // A map may list what is not (or no longer) one of the table's data pages: passed over.
    if (p < 3 || p >= pager.page_count()) continue;
    const Page at = pager.page(p);
    if (!at.is(PageType::kData) || OwnerOfDataPage(at) != table_.tdef_page()) continue;
    std::vector<uint8_t> page = session_.CopyPage(p);
    const int r = data_page::AddRow(page.data(), ps, bytes, row.size(), true);
    if (r >= 0) {
      if (flags) data_page::SetRowFlags(page.data(), ps, r, flags);
      session_.WritePage(p, page.data());
      return {p, static_cast<uint8_t>(r)};
    }
    // Full for rows like this one: no longer offered, until a row of it is freed.
    SetListed(p, false);
  }
  std::vector<uint8_t> page(ps);
  data_page::Init(page.data(), ps, table_.tdef_page());
  const int r = data_page::AddRow(page.data(), ps, bytes, row.size());
  if (r < 0) throw Error(3047, "Record is too large.", "DAO.Recordset");
  if (flags) data_page::SetRowFlags(page.data(), ps, r, flags);
  const uint32_t n = session_.AppendPage(page.data());
  session_.SetMapBit(table_.owned_pages(), n, true);
  SetListed(n, true);
  return {n, static_cast<uint8_t>(r)};
}

void RowPlacement::Freed(uint32_t page) {
  if (plain_ || !listed_.count(page)) SetListed(page, true);
}

}  // namespace tolvane::jet
