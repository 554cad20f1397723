/*
 * Allocates, frees and tracks the pages of a file opened for writing, keeping the global usage map
 * at page 1 row 0 in step. AppendPage asks TakeFreePage for the lowest page the map marks free at
 * or above free_from_, falls back to one past the end of the file, writes the page and then clears
 * its bit. FreePage zeroes a page, sets its bit and lowers free_from_. SetMapBit edits an inline
 * map in place, or turns it into a reference map whose bitmap pages it creates through AppendPage,
 * so the two can call each other.
 */
#include "jet/write/session.h"

#include <algorithm>
#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

constexpr RowPointer kGlobalMap{1, 0};

}  // namespace

WriteSession::WriteSession(const std::string& path, const Options& options)
    : WriteSession(std::make_shared<Pager>(File::Open(path, true, options))) {}

WriteSession::WriteSession(std::shared_ptr<Pager> pager) : pager_(std::move(pager)), header_(Header::Read(*pager_)) {}

std::vector<uint8_t> WriteSession::CopyPage(uint32_t number) const {
  Page p = pager_->page(number);
  return std::vector<uint8_t>(p.data(), p.data() + p.size());
}

uint32_t WriteSession::TakeFreePage() {
  const uint32_t count = pager_->page_count();
  const Page map = pager_->page(kGlobalMap.page);
  const RowSlot slot = FindRow(map, pager_->jet_version(), kGlobalMap.row);
  using M = UsageMapFormat;
  // A map row too short to hold even the inline header yields no free page rather than an error;
  // the map is only read here, and AppendPage clears the found page's bit.
  if (slot.size() < M::inline_bitmap) return 0;
  const uint8_t* row = map.Bytes(slot.start, slot.size());
  // The first set bit for a page at or above free_from_ (and inside the file) among `size`
  // bytes of bitmap whose bit 0 is page `first`; 0 when there is none.
  auto scan = [&](const uint8_t* bits, size_t size, uint64_t first) -> uint32_t {
    const uint64_t end = std::min<uint64_t>(first + uint64_t{size} * 8, count);
    // Example: with free_from_ 3, first 0 and bits[0] 0x00, p 3 finds a clear byte and jumps to 7,
    // and the loop's ++p resumes at page 8. Starting at no less than 3 also keeps 0 free to mean
    // "none".
    for (uint64_t p = std::max<uint64_t>({free_from_, first, 3}); p < end; ++p) {
      const uint64_t i = p - first;
      if (bits[i / 8] == 0) {
        p = first + (i | 7);  // the whole byte is clear
        continue;
      }
      if ((bits[i / 8] >> (i % 8)) & 1) return static_cast<uint32_t>(p);
    }
    return 0;
  };
  uint32_t found = 0;
  if (row[M::type] == M::kInline) {
    found = scan(row + M::inline_bitmap, slot.size() - M::inline_bitmap, Get32(row + M::inline_start));
  } else if (row[M::type] == M::kReference) {
    const uint64_t per_ref = M::PagesPerBitmap(page_size());
    const size_t bits = M::bitmap_page_bits;
    for (size_t i = 0; !found && M::references + M::reference_size * (i + 1) <= slot.size(); ++i) {
      const uint32_t ref = Get32(row + M::references + M::reference_size * i);
      // A reference is skipped without reading its page when it is empty, lies past the file, or
      // covers only pages below free_from_, since its last page, (i + 1) * per_ref - 1, is below
      // it.
      if (ref == 0 || ref >= count || (i + 1) * per_ref <= free_from_) continue;
      const Page bitmap = pager_->page(ref);
      if (!bitmap.is(PageType::kUsageMap)) continue;
      found = scan(bitmap.Bytes(bits, page_size() - bits), page_size() - bits, i * per_ref);
    }
  }
  // Nothing below the search point is free any more (until FreePage says otherwise).
  free_from_ = found ? found + 1 : count;
  return found;
}

uint32_t WriteSession::AppendPage(const uint8_t* data) {
  uint32_t number = TakeFreePage();
  // 0 means nothing is free, so the file grows by one page. Clearing a bit never creates a bitmap
  // page, so the SetMapBit below never re-enters AppendPage.
  if (number == 0) number = pager_->page_count();
  pager_->WritePage(number, data);
  SetMapBit(kGlobalMap, number, false);
  return number;
}

void WriteSession::FreePage(uint32_t number) {
  std::vector<uint8_t> zero(page_size(), 0);
  pager_->WritePage(number, zero.data());
  SetMapBit(kGlobalMap, number, true);
  // Lowered to the freed page but never below 3, so the next search can find it: with free_from_
  // 50, freeing page 12 gives 12.
  free_from_ = std::max<uint32_t>(3, std::min(free_from_, number));
}

void WriteSession::SetMapBit(RowPointer map, uint32_t page, bool on) {
  // Works on a copy of the map page and writes it back whole; each recursive call copies the page
  // again and so sees what the previous call wrote.
  std::vector<uint8_t> buf = CopyPage(map.page);
  if (!IsPageType(buf.data(), PageType::kData)) ThrowCorrupt(pager_->path(), "usage map is not on a data page");
  size_t start, end;
  uint16_t flags;
  if (map.row >= data_page::RowCount(buf.data(), page_size())) ThrowCorrupt(pager_->path(), "usage map row missing");
  data_page::RowBounds(buf.data(), page_size(), map.row, start, end, flags);
  using M = UsageMapFormat;
  if (end <= start + M::inline_bitmap || end > page_size()) ThrowCorrupt(pager_->path(), "usage map row too short");
  uint8_t* row = buf.data() + start;
  const size_t size = end - start;
  const uint64_t per_ref = M::PagesPerBitmap(page_size());

  const size_t refs = (size - M::references) / M::reference_size;
  if (row[M::type] == M::kInline) {
    const uint32_t first = Get32(row + M::inline_start);
    const uint64_t span = uint64_t{size - M::inline_bitmap} * 8;
    if (page >= first && page - first < span) {
      uint8_t& b = row[M::inline_bitmap + (page - first) / 8];
      const uint8_t bit = static_cast<uint8_t>(1u << ((page - first) % 8));
      b = on ? (b | bit) : (b & ~bit);
      pager_->WritePage(map.page, buf.data());
      return;
    }
    if (!on) return;  // not marked already
    // Out of reach of the inline bitmap: turn the map into references to bitmap pages.
    std::vector<uint32_t> marked;
    for (uint64_t i = 0; i < span; ++i) {
      if ((row[M::inline_bitmap + i / 8] >> (i % 8)) & 1) marked.push_back(static_cast<uint32_t>(first + i));
    }
    marked.push_back(page);
    // Every page to be marked is checked before the row is wiped, so a throw leaves the inline map
    // as it was; the calls below then set each bit through the reference path.
    for (uint32_t p : marked) {
      if (p / per_ref >= refs) ThrowCorrupt(pager_->path(), "usage map cannot reach page " + std::to_string(p));
    }
    std::memset(row, 0, size);
    row[M::type] = M::kReference;
    pager_->WritePage(map.page, buf.data());
    for (uint32_t p : marked) SetMapBit(map, p, true);
    return;
  }
  if (row[M::type] != M::kReference) ThrowCorrupt(pager_->path(), "usage map of unknown type");
  // Example: if per_ref were 1000, page 2500 would be bit 500 of the bitmap page named by
  // reference 2.
  const size_t ref = page / per_ref;
  if (ref >= refs) {
    // Clearing a page the map cannot reach, or one whose bitmap page does not exist, changes
    // nothing, since that page is not marked.
    if (!on) return;
    ThrowCorrupt(pager_->path(), "usage map cannot reach page " + std::to_string(page));
  }
  const size_t ref_at = M::references + M::reference_size * ref;
  uint32_t bitmap = Get32(row + ref_at);
  if (bitmap == 0) {
    if (!on) return;
    std::vector<uint8_t> fresh(page_size(), 0);
    StartPage(fresh.data(), PageType::kUsageMap);
    bitmap = AppendPage(fresh.data());
    buf = CopyPage(map.page);  // AppendPage may have changed this page (the global map)
    Put32(buf.data() + start + ref_at, bitmap);
    pager_->WritePage(map.page, buf.data());
  }
  std::vector<uint8_t> bits = CopyPage(bitmap);
  const uint64_t at = page % per_ref;
  uint8_t& b = bits[M::bitmap_page_bits + at / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
  b = on ? (b | bit) : (b & ~bit);
  pager_->WritePage(bitmap, bits.data());
}

}  // namespace tolvane::jet
