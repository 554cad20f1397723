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

WriteSession::WriteSession(std::shared_ptr<Pager> pager)
    : pager_(std::move(pager)), header_(Header::Read(*pager_)) {
}

std::vector<uint8_t> WriteSession::CopyPage(uint32_t number) const {
  Page p = pager_->page(number);
  return std::vector<uint8_t>(p.data(), p.data() + p.size());
}

uint32_t WriteSession::TakeFreePage() {
  const uint32_t count = pager_->page_count();
  const Page map = pager_->page(kGlobalMap.page);
  const RowSlot slot = FindRow(map, pager_->jet_version(), kGlobalMap.row);
  if (slot.size() < 5) return 0;
  const uint8_t* row = map.Bytes(slot.start, slot.size());
  // The first set bit for a page at or above free_from_ (and inside the file) among `size`
  // bytes of bitmap whose bit 0 is page `first`; 0 when there is none.
  auto scan = [&](const uint8_t* bits, size_t size, uint64_t first) -> uint32_t {
    const uint64_t end = std::min<uint64_t>(first + uint64_t{size} * 8, count);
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
  if (row[0] == 0) {
    found = scan(row + 5, slot.size() - 5, Get32(row + 1));
  } else if (row[0] == 1) {
    const uint64_t per_ref = uint64_t{page_size() - 4} * 8;
    for (size_t i = 0; !found && 1 + 4 * i + 4 <= slot.size(); ++i) {
      const uint32_t ref = Get32(row + 1 + 4 * i);
      if (ref == 0 || ref >= count || (i + 1) * per_ref <= free_from_) continue;
      const Page bitmap = pager_->page(ref);
      if (bitmap.type() != static_cast<uint8_t>(PageType::kUsageMap)) continue;
      found = scan(bitmap.Bytes(4, page_size() - 4), page_size() - 4, i * per_ref);
    }
  }
  // Nothing below the search point is free any more (until FreePage says otherwise).
  free_from_ = found ? found + 1 : count;
  return found;
}

uint32_t WriteSession::AppendPage(const uint8_t* data) {
  uint32_t number = TakeFreePage();
  if (number == 0) number = pager_->page_count();
  pager_->WritePage(number, data);
  SetMapBit(kGlobalMap, number, false);
  return number;
}

void WriteSession::FreePage(uint32_t number) {
  std::vector<uint8_t> zero(page_size(), 0);
  pager_->WritePage(number, zero.data());
  SetMapBit(kGlobalMap, number, true);
  free_from_ = std::max<uint32_t>(3, std::min(free_from_, number));
}

void WriteSession::SetMapBit(RowPointer map, uint32_t page, bool on) {
  std::vector<uint8_t> buf = CopyPage(map.page);
  if (buf[0] != 0x01) ThrowCorrupt(pager_->path(), "usage map is not on a data page");
  size_t start, end;
  uint16_t flags;
  if (map.row >= data_page::RowCount(buf.data(), page_size())) ThrowCorrupt(pager_->path(), "usage map row missing");
  data_page::RowBounds(buf.data(), page_size(), map.row, start, end, flags);
  if (end <= start + 5 || end > page_size()) ThrowCorrupt(pager_->path(), "usage map row too short");
  uint8_t* row = buf.data() + start;
  const size_t size = end - start;
  const uint64_t per_ref = uint64_t{page_size() - 4} * 8;

  if (row[0] == 0) {
    const uint32_t first = Get32(row + 1);
    const uint64_t span = uint64_t{size - 5} * 8;
    if (page >= first && page - first < span) {
      uint8_t& b = row[5 + (page - first) / 8];
      const uint8_t bit = static_cast<uint8_t>(1u << ((page - first) % 8));
      b = on ? (b | bit) : (b & ~bit);
      pager_->WritePage(map.page, buf.data());
      return;
    }
    if (!on) return;  // not marked already
    // Out of reach of the inline bitmap: turn the map into references to bitmap pages.
    std::vector<uint32_t> marked;
    for (uint64_t i = 0; i < span; ++i) {
      if ((row[5 + i / 8] >> (i % 8)) & 1) marked.push_back(static_cast<uint32_t>(first + i));
    }
    marked.push_back(page);
    const size_t refs = (size - 1) / 4;
    for (uint32_t p : marked) {
      if (p / per_ref >= refs) ThrowCorrupt(pager_->path(), "usage map cannot reach page " + std::to_string(p));
    }
    std::memset(row, 0, size);
    row[0] = 1;
    pager_->WritePage(map.page, buf.data());
    for (uint32_t p : marked) SetMapBit(map, p, true);
    return;
  }
  if (row[0] != 1) ThrowCorrupt(pager_->path(), "usage map of unknown type");
  const size_t ref = page / per_ref;
  if (ref >= (size - 1) / 4) {
    if (!on) return;
    ThrowCorrupt(pager_->path(), "usage map cannot reach page " + std::to_string(page));
  }
  uint32_t bitmap = Get32(row + 1 + 4 * ref);
  if (bitmap == 0) {
    if (!on) return;
    std::vector<uint8_t> fresh(page_size(), 0);
    fresh[0] = 0x05;
    fresh[1] = 0x01;
    bitmap = AppendPage(fresh.data());
    buf = CopyPage(map.page);  // AppendPage may have changed this page (the global map)
    Put32(buf.data() + start + 1 + 4 * ref, bitmap);
    pager_->WritePage(map.page, buf.data());
  }
  std::vector<uint8_t> bits = CopyPage(bitmap);
  const uint64_t at = page % per_ref;
  uint8_t& b = bits[4 + at / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
  b = on ? (b | bit) : (b & ~bit);
  pager_->WritePage(bitmap, bits.data());
}

}  // namespace tolvane::jet
