// A database file opened for writing (Jet 3 or Jet 4), and the page-level edits every write
// needs: taking new pages (marked used in the global usage map, page 1 row 0, where a set bit
// means free; a free page is reused before the file grows), freeing them, setting and clearing pages in usage maps (an
// inline map that cannot reach a page becomes a reference map). Rows are added to data pages with the edits of
// data_page.h. Every change goes through Pager::WritePage and is flushed before the public operation that made it
// returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/page/data_page.h"
#include "jet/page/header.h"
#include "jet/page/pager.h"

namespace tolvane::jet {

class WriteSession {
 public:
  // Opens `path` for reading and writing, with `options`.
  explicit WriteSession(const std::string& path, const Options& options = Options());
  // Over a pager already opened for writing, shared with readers of the same file.
  explicit WriteSession(std::shared_ptr<Pager> pager);

  Pager& pager() { return *pager_; }
  const Header& header() const { return header_; }
  uint32_t page_size() const { return pager_->page_size(); }

  std::vector<uint8_t> CopyPage(uint32_t number) const;
  void WritePage(uint32_t number, const uint8_t* data) { pager_->WritePage(number, data); }
  // A new page holding `data`: the lowest page the global map says is free, else one past
  // the end of the file.
  uint32_t AppendPage(const uint8_t* data);
  // Returns a page to the free pool: zeroed, and marked free in the global map.
  void FreePage(uint32_t number);

  // Marks (`on`) or clears `page` in the usage map stored at `map`.
  void SetMapBit(RowPointer map, uint32_t page, bool on);

  void Flush() { pager_->Flush(); }

 private:
  // 0 when no page below the end is free.
  uint32_t TakeFreePage();

  std::shared_ptr<Pager> pager_;
  Header header_;
  uint32_t free_from_ = 3;  // no free page lies below this one (pages 0-2 never are)
};

}  // namespace tolvane::jet
