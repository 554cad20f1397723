#include "jet/page/long_value.h"

#include <algorithm>
#include <unordered_set>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/page/data_page.h"

namespace tolvane::jet {

void ReadLongValue(const Pager& pager, const uint8_t* d, size_t size, std::string& out) {
  if (size == 0) return;
  using L = LongValueFormat;
  if (size < L::size) ThrowCorrupt(pager.path(), "long-value descriptor shorter than 12 bytes");
  const uint32_t word = Get32(d + L::length);
  const uint32_t length = word & L::kLengthMask;
  const uint32_t kind = word & L::kKindMask;
  if (kind == L::kInline) {
    if (length > size - L::inline_data) ThrowCorrupt(pager.path(), "inline long value runs past its row");
    out.append(reinterpret_cast<const char*>(d + L::inline_data), length);
    return;
  }
  RowPointer at = RowPointer::FromU32(Get32(d + L::pointer));
  if (kind == L::kOneRow) {
    const Page page = pager.page(at.page);
    page.ExpectType(PageType::kData, "a long-value page");
    const RowSlot slot = FindRow(page, pager.jet_version(), at.row);
    const size_t n = std::min<size_t>(length, slot.size());
    out.append(reinterpret_cast<const char*>(page.Bytes(slot.start, n)), n);
    return;
  }
  if (kind != L::kChained) ThrowCorrupt(pager.path(), "long-value descriptor of unknown kind");
  const size_t begin = out.size();
  std::unordered_set<uint64_t> seen;
  while (out.size() - begin < length) {
    if (at.page == 0) ThrowCorrupt(pager.path(), "long-value chain ends before its length");
    if (!seen.insert((uint64_t{at.page} << 8) | at.row).second) {
      ThrowCorrupt(pager.path(), "long-value chain loops at page " + std::to_string(at.page));
    }
    const Page page = pager.page(at.page);
    page.ExpectType(PageType::kData, "a long-value page");
    const RowSlot slot = FindRow(page, pager.jet_version(), at.row);
    if (slot.size() < L::chain_data) page.Corrupt("long-value row shorter than its pointer");
    const uint8_t* row = page.Bytes(slot.start, slot.size());
    const size_t n = std::min<size_t>(slot.size() - L::chain_data, length - (out.size() - begin));
    out.append(reinterpret_cast<const char*>(row + L::chain_data), n);
    at = RowPointer::FromU32(Get32(row + L::chain_next));
  }
}

}  // namespace tolvane::jet
