/*
 * Reads and edits the row-offset tables of data pages. The Page-based readers check the table and
 * row bounds and report breaks through Page::Corrupt. The buffer-based data_page functions edit
 * raw page bytes for writers. FreeRow and the slow path of AddRow use Split and Rebuild: Split
 * extracts every row, and Rebuild packs the rows again from the page's end in slot order. Row
 * numbers therefore never change even though row bytes move.
 */
#include "jet/page/data_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "jet/base/bytes.h"

namespace tolvane::jet {

int RowCount(const Page& page, int jet_version) {
  const DataPageFormat& F = DataPageFormat::For(jet_version);
  const int count = page.U16(F.row_count);
  // The whole offset table must fit the page, count entries of row_offset_size bytes starting at
  // row_offsets.
  if (F.row_offsets + F.row_offset_size * count > page.size()) {
    page.Corrupt("row-offset table of page " + std::to_string(page.number()) + " does not fit the page");
  }
  return count;
}

RowSlot FindRow(const Page& page, int jet_version, int row) {
  const int count = RowCount(page, jet_version);
  if (row < 0 || row >= count) {
    page.Corrupt("row " + std::to_string(row) + " of page " + std::to_string(page.number()) + " does not exist");
  }
  const DataPageFormat& F = DataPageFormat::For(jet_version);
  const size_t table = F.row_offsets;
  const uint16_t entry = page.U16(table + F.row_offset_size * row);
  RowSlot slot;
  // The top bits are flags and the low 13 bits the offset, so a row can start no later than byte
  // 8191.
  slot.flags = entry & ~kRowOffsetMask;
  slot.start = entry & kRowOffsetMask;
  // Row n ends where row n-1 starts. On a 4096-byte page with row 0 at 3900 and row 1 at 3800, row
  // 1 runs from 3800 to 3900.
  slot.end = row == 0 ? page.size() : (page.U16(table + F.row_offset_size * (row - 1)) & kRowOffsetMask);
  const size_t table_end = table + F.row_offset_size * count;
  // A deleted row may have been squeezed to nothing; only a live row must be sane.
  if ((slot.flags & kRowDeleted) == 0 && (slot.start < table_end || slot.start > slot.end || slot.end > page.size())) {
    page.Corrupt("row " + std::to_string(row) + " of page " + std::to_string(page.number()) +
                 " lies outside its page (" + std::to_string(slot.start) + ".." + std::to_string(slot.end) + ")");
  }
  return slot;
}

namespace data_page {
namespace {

size_t CountAt(uint32_t page_size) { return DataPageFormat::ForPageSize(page_size).row_count; }
size_t TableAt(uint32_t page_size) { return DataPageFormat::ForPageSize(page_size).row_offsets; }
constexpr size_t kEntry = DataPageFormat::row_offset_size;
// Dead needs both bits. A row with only one of them keeps its bytes through Split and Rebuild, and
// AddRow counts it as live.
bool Dead(uint16_t flags) { return (flags & (kRowDeleted | kRowOverflow)) == (kRowDeleted | kRowOverflow); }

// Lays the rows out again from the page's end in slot order: row n's bytes are `rows[n]`
// (empty for a deleted row, which then takes no bytes) and its flags `flags[n]`.
void Rebuild(uint8_t* page, uint32_t page_size, const std::vector<std::string>& rows,
             const std::vector<uint16_t>& flags) {
  const size_t table = TableAt(page_size);
  // Works on a copy that keeps the header. Everything from the offset table on is zeroed, so no
  // stale entries or row bytes survive past the new count.
  std::vector<uint8_t> out(page, page + page_size);
  std::memset(out.data() + table, 0, page_size - table);
  size_t pos = page_size;
  for (size_t n = 0; n < rows.size(); ++n) {
    // A deleted row has no bytes, so its offset equals the start of the row before it and it takes
    // no space.
    pos -= rows[n].size();
    std::memcpy(out.data() + pos, rows[n].data(), rows[n].size());
    Put16(out.data() + table + kEntry * n, static_cast<uint16_t>(pos | flags[n]));
  }
  Put16(out.data() + CountAt(page_size), static_cast<uint16_t>(rows.size()));
  // Free space is the gap between the end of the offset table and the lowest row.
  Put16(out.data() + DataPageFormat::free_space, static_cast<uint16_t>(pos - (table + kEntry * rows.size())));
  std::memcpy(page, out.data(), page_size);
}

// The page's rows and flags, as Rebuild takes them; deleted rows as empty.
void Split(const uint8_t* page, uint32_t page_size, std::vector<std::string>& rows, std::vector<uint16_t>& flags) {
  const int count = RowCount(page, page_size);
  for (int n = 0; n < count; ++n) {
    size_t s, e;
    uint16_t f;
    RowBounds(page, page_size, n, s, e, f);
    // A row whose start lies past its end is taken as empty rather than read backwards.
    rows.emplace_back(Dead(f) || s > e ? std::string() : std::string(reinterpret_cast<const char*>(page + s), e - s));
    flags.push_back(f);
  }
}

}  // namespace

void Init(uint8_t* page, uint32_t page_size, uint32_t owner) {
  std::memset(page, 0, page_size);
  StartPage(page, PageType::kData);
  // An empty page's free space is everything after its empty offset table.
  Put16(page + DataPageFormat::free_space, static_cast<uint16_t>(page_size - TableAt(page_size)));
  Put32(page + DataPageFormat::owner, owner);
}

size_t FreeSpace(const uint8_t* page) { return Get16(page + DataPageFormat::free_space); }
int RowCount(const uint8_t* page, uint32_t page_size) { return Get16(page + CountAt(page_size)); }

void RowBounds(const uint8_t* page, uint32_t page_size, int n, size_t& start, size_t& end, uint16_t& flags) {
  const size_t table = TableAt(page_size);
  uint16_t entry = Get16(page + table + kEntry * n);
  flags = entry & ~kRowOffsetMask;
  start = entry & kRowOffsetMask;
  // Unlike FindRow, nothing here checks n or the bounds; callers must keep n below the row count.
  end = n == 0 ? page_size : (Get16(page + table + kEntry * (n - 1)) & kRowOffsetMask);
}

void SetRowFlags(uint8_t* page, uint32_t page_size, int n, uint16_t flags) {
  uint8_t* at = page + TableAt(page_size) + kEntry * n;
  Put16(at, static_cast<uint16_t>((Get16(at) & kRowOffsetMask) | flags));
}

int FreeRow(uint8_t* page, uint32_t page_size, int n) {
  std::vector<std::string> rows;
  std::vector<uint16_t> flags;
  Split(page, page_size, rows, flags);
  // An out-of-range row returns -1 and leaves the page as it was.
  if (n < 0 || static_cast<size_t>(n) >= rows.size()) return -1;
  rows[n].clear();
  // Both bits mark the slot dead, so Split gives it no bytes and AddRow may reuse it.
  flags[n] = kRowDeleted | kRowOverflow;
  Rebuild(page, page_size, rows, flags);
  int live = 0;
  for (uint16_t f : flags) live += !Dead(f);
  return live;
}

int AddRow(uint8_t* page, uint32_t page_size, const uint8_t* row, size_t size, bool reuse_slots) {
  const size_t table = TableAt(page_size);
  const int count = RowCount(page, page_size);
  // One pass over the offset table: the lowest row start, the bytes live rows hold and the
  // first deleted slot.
  size_t lowest = page_size, live = 0, prev = page_size;
  int dead_slot = -1;
  for (int n = 0; n < count; ++n) {
    const uint16_t entry = Get16(page + table + kEntry * n);
    const size_t start = entry & kRowOffsetMask;
    const size_t end = n == 0 ? page_size : prev;
    prev = start;
    // Offset 0 marks a slot with no bytes, and it is left out of the lowest start.
    if (start != 0 && start < lowest) lowest = start;
    if (!Dead(entry & ~kRowOffsetMask)) {
      live += start < end ? end - start : 0;
    } else if (dead_slot < 0) {
      dead_slot = n;
    }
  }
  const bool slot_left = count < static_cast<int>(DataPageFormat::kMaxRows);
  // The table's end as if a new slot were added.
  size_t table_end = table + kEntry * (count + 1);
  // The fast path needs the gap below the lowest row to take the row and the stored free-space
  // count to cover the row plus a new entry.
  if (slot_left && lowest >= table_end + size && FreeSpace(page) >= size + kEntry) {
    // The gap above the rows takes it in a new slot: nothing moves.
    const size_t start = lowest - size;
    std::memcpy(page + start, row, size);
    Put16(page + table + kEntry * count, static_cast<uint16_t>(start));
    Put16(page + CountAt(page_size), static_cast<uint16_t>(count + 1));
    // The new free space runs from the grown table's end to the new row's start.
    Put16(page + DataPageFormat::free_space, static_cast<uint16_t>(start - table_end));
    return count;
  }
  // Only with the bytes of deleted rows squeezed out, or in a deleted slot: the page is laid
  // out again, live rows keeping their numbers.
  const bool new_slot = dead_slot < 0;
  // Reusing a deleted slot does not grow the table.
  if (!new_slot) table_end -= kEntry;
  // Example: a table ending at 40 with 3000 live bytes on a 4096-byte page cannot take 1100 more
  // bytes, since 40 + 3000 + 1100 = 4140, so the call returns -1.
  if (!reuse_slots || (new_slot && !slot_left) || table_end + live + size > page_size) return -1;
  std::vector<std::string> rows;
  std::vector<uint16_t> flags;
  Split(page, page_size, rows, flags);
  const int slot = new_slot ? count : dead_slot;
  if (new_slot) {
    rows.emplace_back();
    flags.push_back(0);
  }
  rows[slot].assign(reinterpret_cast<const char*>(row), size);
  // Flags are cleared so a reused dead slot becomes live.
  flags[slot] = 0;
  Rebuild(page, page_size, rows, flags);
  return slot;
}

}  // namespace data_page

}  // namespace tolvane::jet
