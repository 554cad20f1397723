/*
 * Reads a usage map row into the list of page numbers it marks, and caches each result in a slot
 * on the pager's shared pages. ReadUsageMap looks a map up by its row location and the past-end
 * flag. It reuses the stored list while every page it was read from still has the version seen at
 * read time; otherwise it calls ReadMap, which records those pages as it goes. ReadMap decodes
 * either the inline form or the reference form and passes each bitmap's bytes to CollectBits. With
 * plain_path set, the cache is skipped and nothing is stored.
 */
#include "jet/page/usage_map.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace tolvane::jet {

namespace {

// Set bit k of byte i marks page first_page + i*8 + k, low bit first; for example, byte 2 bit 3
// with first_page 100 is page 119. Pages come out ascending, so once one lies past page_count
// every later bit in this bitmap does too, which is why ignoring them can simply return.
void CollectBits(const Page& from, const uint8_t* bits, size_t size, uint64_t first_page, uint32_t page_count,
                 bool past_end_ignored, std::vector<uint32_t>& out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bits[i];
    for (int k = 0; b; ++k, b >>= 1) {
      if ((b & 1) == 0) continue;
      const uint64_t page = first_page + i * 8 + k;
      if (page >= page_count) {
        if (past_end_ignored) return;
        // A mark past the end that is not ignored is reported as corruption of the page holding
        // the bits, naming both page numbers.
        from.Corrupt("usage map on page " + std::to_string(from.number()) + " marks page " + std::to_string(page) +
                     " beyond the end of the file");
      }
      out.push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

namespace {

// Maps read before, by where they are, kept with the shared pages: a table is opened
// thousands of times while its map stays as it was. A map is current while the pages it
// was read from are unchanged, and, where pages past the end are left out, the file's
// page count too.
struct ReadMaps {
  struct Map {
    std::vector<uint32_t> pages;
    std::vector<std::pair<uint32_t, uint64_t>> read_from;
    uint32_t page_count = 0;  // where pages past the end are left out, they depend on it

    bool Current(const SharedPages& shared, bool past_end_ignored, uint32_t now_page_count) const {
      if (past_end_ignored && page_count != now_page_count) return false;
      for (const auto& [n, version] : read_from) {
        if (shared.page_version(n) != version) return false;
      }
      return true;
    }
  };
  std::map<std::tuple<uint32_t, uint8_t, bool>, Map> maps;
};

std::vector<uint32_t> ReadMap(const Pager& pager, RowPointer where, bool past_end_ignored,
                              std::vector<uint32_t>* read_from);

}  // namespace

std::vector<uint32_t> ReadUsageMap(const Pager& pager, RowPointer where, bool past_end_ignored) {
  if (pager.options().plain_path) return ReadMap(pager, where, past_end_ignored, nullptr);
  SharedPages& shared = pager.shared();
  std::shared_ptr<ReadMaps>& slot = shared.Slot<ReadMaps>();
  if (!slot) slot = std::make_shared<ReadMaps>();
  auto& maps = slot->maps;
  // The flag is part of the key because the same row gives a shorter list when marks past the end
  // are dropped.
  const auto key = std::make_tuple(where.page, where.row, past_end_ignored);
  auto it = maps.find(key);
  if (it != maps.end() && it->second.Current(shared, past_end_ignored, pager.page_count())) return it->second.pages;
  std::vector<uint32_t> read_from;
  ReadMaps::Map map;
  map.pages = ReadMap(pager, where, past_end_ignored, &read_from);
  map.page_count = pager.page_count();
  for (uint32_t n : read_from) map.read_from.emplace_back(n, shared.page_version(n));
  // Replaces any stale entry for this key; the caller receives a copy of the stored list.
  maps[key] = map;
  return map.pages;
}

namespace {

std::vector<uint32_t> ReadMap(const Pager& pager, RowPointer where, bool past_end_ignored,
                              std::vector<uint32_t>* read_from) {
  if (read_from) read_from->push_back(where.page);
  const Page page = pager.page(where.page);
  page.ExpectType(PageType::kData, "a data page holding a usage map");
  const RowSlot slot = FindRow(page, pager.jet_version(), where.row);
  using M = UsageMapFormat;
  if (slot.size() < M::inline_bitmap) page.Corrupt("usage map row too short");
  const uint8_t* row = page.Bytes(slot.start, slot.size());
  std::vector<uint32_t> pages;
  if (row[M::type] == M::kInline) {
    const uint32_t start = page.U32(slot.start + M::inline_start);
    CollectBits(page, row + M::inline_bitmap, slot.size() - M::inline_bitmap, start, pager.page_count(),
                past_end_ignored, pages);
  } else if (row[M::type] == M::kReference) {
    const uint64_t per_page = M::PagesPerBitmap(pager.page_size());
    // Each reference is a page number. With 4096-byte pages and the header's (page size - 4) * 8,
    // reference i covers pages from i * 32736, so reference 2 starts at page 65472.
    const size_t refs = (slot.size() - M::references) / M::reference_size;
    for (size_t i = 0; i < refs; ++i) {
      const uint32_t ref = page.U32(slot.start + M::references + M::reference_size * i);
      // A zero reference is skipped, leaving its whole range of pages unmarked.
      if (ref == 0) continue;
      if (read_from) read_from->push_back(ref);
      const Page bitmap = pager.page(ref);
      if (!bitmap.is(PageType::kUsageMap)) {
        bitmap.Corrupt("usage map refers to page " + std::to_string(ref) + ", which is not a bitmap page");
      }
      const size_t bits = M::bitmap_page_bits;
      CollectBits(bitmap, bitmap.Bytes(bits, pager.page_size() - bits), pager.page_size() - bits, i * per_page,
                  pager.page_count(), past_end_ignored, pages);
    }
  } else {
    page.Corrupt("usage map of unknown type " + std::to_string(row[M::type]));
  }
  return pages;
}

}  // namespace

}  // namespace tolvane::jet
