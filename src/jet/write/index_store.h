// The pages of one index as its tree takes and gives them back: new ones from the free
// pages of the file (or its end), each listed in the index's own usage map.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/index/tree.h"
#include "jet/write/session.h"

namespace tolvane::jet {

class MappedIndexPages : public IndexPageStore {
 public:
  MappedIndexPages(WriteSession& s, RowPointer map) : s_(s), map_(map) {}
  const uint8_t* ReadPage(uint32_t n) override { return s_.pager().page(n).data(); }
  void WritePage(uint32_t n, const uint8_t* data) override { s_.WritePage(n, data); }
  uint32_t AllocatePage() override {
    std::vector<uint8_t> blank(s_.page_size(), 0);
    StartPage(blank.data(), PageType::kIndexLeaf);
    uint32_t n = s_.AppendPage(blank.data());
    s_.SetMapBit(map_, n, true);
    return n;
  }
  void FreePage(uint32_t n) override {
    s_.SetMapBit(map_, n, false);
    s_.FreePage(n);
  }

 private:
  WriteSession& s_;
  RowPointer map_;
};

}  // namespace tolvane::jet
