// Damage done to a database's bytes the way a broken disk, a cut copy or a buggy writer
// would, each at a place the engine finds in the intact file.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "jet/base/bytes.h"
#include "jet/database.h"
#include "jet/index/page.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map.h"

namespace tolvane::testing {

inline uint8_t* At(std::string& bytes, size_t offset) { return reinterpret_cast<uint8_t*>(&bytes.at(offset)); }

inline void ZeroPage(std::string& bytes, uint32_t page, uint32_t page_size = 4096) {
  bytes.replace(size_t{page} * page_size, page_size, page_size, '\0');
}

inline void FlipBits(std::string& bytes, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> bit(0, bytes.size() * 8 - 1);
  for (int i = 0; i < count; ++i) {
    const size_t b = bit(random);
    bytes[b / 8] = static_cast<char>(bytes[b / 8] ^ (1 << (b % 8)));
  }
}

// The first index leaf of MSysObjects names itself as the next leaf.
inline void IndexLeafPointsToItself(const std::string& path, std::string& bytes) {
  auto db = jet::Database::Open(path);
  const uint32_t root = db->FindTable("MSysObjects")->physical_indexes().at(0).root_page;
  const auto layout = jet::IndexPageLayout::For(db->JetVersion());
  uint32_t page = root;
  // Down the leftmost children to a leaf.
  while (db->pager().page(page).type() == 0x03) {
    page = jet::DecodeIndexPage(db->pager().page(page).data(), layout, page).entries.at(0).child;
  }
  jet::Put32(At(bytes, size_t{page} * layout.page_size + layout.next), page);
}

// The first row of `table` becomes an overflow pointer to itself.
inline void OverflowRowPointsToItself(const std::string& path, std::string& bytes, const std::string& table) {
  auto db = jet::Database::Open(path);
  const uint32_t size = db->pager().page_size();
  const uint32_t page = jet::ReadUsageMap(db->pager(), db->FindTable(table)->owned_pages()).at(0);
  const size_t entry = size_t{page} * size + jet::RowCountOffset(db->JetVersion()) + 2;
  const uint16_t offset = jet::Get16(At(bytes, entry)) & jet::kRowOffsetMask;
  jet::Put16(At(bytes, entry), static_cast<uint16_t>(offset | jet::kRowOverflow));
  jet::Put32(At(bytes, size_t{page} * size + offset), page << 8);
}

// The map of `table`'s own pages also names a data page of MSysObjects.
inline void MapNamesForeignPage(const std::string& path, std::string& bytes, const std::string& table) {
  auto db = jet::Database::Open(path);
  const jet::Pager& pager = db->pager();
  const uint32_t foreign = jet::ReadUsageMap(pager, db->FindTable("MSysObjects")->owned_pages()).at(0);
  const jet::RowPointer map = db->FindTable(table)->owned_pages();
  const jet::RowSlot slot = jet::FindRow(pager.page(map.page), pager.jet_version(), map.row);
  const size_t row = size_t{map.page} * pager.page_size() + slot.start;
  const uint32_t first = jet::Get32(At(bytes, row + 1));
  const uint32_t bit = foreign - first;  // the inline maps this engine writes start low
  *At(bytes, row + 5 + bit / 8) |= static_cast<uint8_t>(1u << (bit % 8));
}

// The global map calls the first data page of `table` free, so a writer would hand it out.
inline void MarkUsedPageFree(const std::string& path, std::string& bytes, const std::string& table) {
  auto db = jet::Database::Open(path);
  const jet::Pager& pager = db->pager();
  const uint32_t used = jet::ReadUsageMap(pager, db->FindTable(table)->owned_pages()).at(0);
  const jet::RowSlot slot = jet::FindRow(pager.page(1), pager.jet_version(), 0);
  const size_t row = size_t{pager.page_size()} + slot.start;
  const uint32_t bit = used - jet::Get32(At(bytes, row + 1));
  *At(bytes, row + 5 + bit / 8) |= static_cast<uint8_t>(1u << (bit % 8));
}

}  // namespace tolvane::testing
