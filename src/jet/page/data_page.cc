#include "jet/page/data_page.h"

#include <cstring>
#include <string>

#include "jet/base/bytes.h"

namespace tolvane::jet {

int RowCount(const Page& page, int jet_version) {
  const size_t at = RowCountOffset(jet_version);
  const int count = page.U16(at);
  if (at + 2 + size_t{2} * count > page.size()) {
    page.Corrupt("row-offset table of page " + std::to_string(page.number()) +
                 " does not fit the page");
  }
  return count;
}

RowSlot FindRow(const Page& page, int jet_version, int row) {
  const int count = RowCount(page, jet_version);
  if (row < 0 || row >= count) {
    page.Corrupt("row " + std::to_string(row) + " of page " + std::to_string(page.number()) +
                 " does not exist");
  }
  const size_t table = RowCountOffset(jet_version) + 2;
  const uint16_t entry = page.U16(table + 2 * row);
  RowSlot slot;
  slot.flags = entry & ~kRowOffsetMask;
  slot.start = entry & kRowOffsetMask;
  slot.end = row == 0 ? page.size() : (page.U16(table + 2 * (row - 1)) & kRowOffsetMask);
  const size_t table_end = table + 2 * count;
  // A deleted row may have been squeezed to nothing; only a live row must be sane.
  if ((slot.flags & kRowDeleted) == 0 &&
      (slot.start < table_end || slot.start > slot.end || slot.end > page.size())) {
    page.Corrupt("row " + std::to_string(row) + " of page " + std::to_string(page.number()) +
                 " lies outside its page (" + std::to_string(slot.start) + ".." +
                 std::to_string(slot.end) + ")");
  }
  return slot;
}

namespace data_page {
namespace {

constexpr size_t kJet4RowCount = RowCountOffset(4);
constexpr size_t kJet4RowTable = kJet4RowCount + 2;  // the row-offset table

}  // namespace

void Init(uint8_t* page, uint32_t page_size, uint32_t owner) {
  std::memset(page, 0, page_size);
  page[0] = 0x01;
  page[1] = 0x01;
  Put16(page + 2, static_cast<uint16_t>(page_size - kJet4RowTable));
  Put32(page + 4, owner);
}

size_t FreeSpace(const uint8_t* page) { return Get16(page + 2); }
int RowCount(const uint8_t* page) { return Get16(page + kJet4RowCount); }

void RowBounds(const uint8_t* page, uint32_t page_size, int n, size_t& start, size_t& end,
               uint16_t& flags) {
  uint16_t entry = Get16(page + kJet4RowTable + 2 * n);
  flags = entry & ~kRowOffsetMask;
  start = entry & kRowOffsetMask;
  end = n == 0 ? page_size : (Get16(page + kJet4RowTable + 2 * (n - 1)) & kRowOffsetMask);
}

void SetRowFlags(uint8_t* page, int n, uint16_t flags) {
  uint8_t* at = page + kJet4RowTable + 2 * n;
  Put16(at, static_cast<uint16_t>((Get16(at) & kRowOffsetMask) | flags));
}

int AddRow(uint8_t* page, uint32_t page_size, const uint8_t* row, size_t size) {
  const int count = RowCount(page);
  if (count >= 255 || FreeSpace(page) < size + 2) return -1;
  size_t lowest = page_size;
  for (int i = 0; i < count; ++i) {
    size_t start = Get16(page + kJet4RowTable + 2 * i) & kRowOffsetMask;
    if (start != 0 && start < lowest) lowest = start;
  }
  const size_t table_end = kJet4RowTable + 2 * (count + 1);
  if (lowest < size || lowest - size < table_end) return -1;
  const size_t start = lowest - size;
  std::memcpy(page + start, row, size);
  Put16(page + kJet4RowTable + 2 * count, static_cast<uint16_t>(start));
  Put16(page + kJet4RowCount, static_cast<uint16_t>(count + 1));
  Put16(page + 2, static_cast<uint16_t>(start - table_end));
  return count;
}

}  // namespace data_page

}  // namespace tolvane::jet
