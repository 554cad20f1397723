// Data pages: the row-offset table. Rows are packed downward from the page's end, so row n
// runs from its offset to the offset of row n-1 (row 0: to the end of the page). The top
// bits of an offset entry flag the row: 0x8000 deleted (or a moved copy reached only through
// its pointer), 0x4000 an overflow pointer to where the row now lives.
#pragma once

#include <cstdint>

#include "jet/page/pager.h"

namespace tolvane::jet {

constexpr uint16_t kRowDeleted = 0x8000;
constexpr uint16_t kRowOverflow = 0x4000;
constexpr uint16_t kRowOffsetMask = 0x1FFF;

struct RowSlot {
  uint32_t start = 0;  // within the page
  uint32_t end = 0;    // one past the last byte
  uint16_t flags = 0;
  uint32_t size() const { return end - start; }
};

// Number of entries in the row-offset table; 3049 when the table would not fit the page.
int RowCount(const Page& page, int jet_version);

// Row `row` of a data page, its bounds checked to lie between the offset table and the end.
RowSlot FindRow(const Page& page, int jet_version, int row);

// TDEF page a data page belongs to.
inline uint32_t OwnerOfDataPage(const Page& page) { return page.U32(DataPageFormat::owner); }

// A row pointer as TDEFs, usage maps and overflow rows store it: row byte, 3-byte page.
struct RowPointer {
  uint32_t page = 0;
  uint8_t row = 0;
  static RowPointer FromU32(uint32_t v) { return {v >> 8, static_cast<uint8_t>(v & 0xFF)}; }
  uint32_t ToU32() const { return (page << 8) | row; }
};

// Edits of a data page held in a buffer, for writers. The page size says the layout
// (DataPageFormat::ForPageSize).
namespace data_page {
void Init(uint8_t* page, uint32_t page_size, uint32_t owner);
size_t FreeSpace(const uint8_t* page);
int RowCount(const uint8_t* page, uint32_t page_size);
// Adds a row; returns its number, or -1 when the page has no room (or 255 rows). A row
// the gap above the rows takes goes there in a new slot, and nothing moves. Else, with
// `reuse_slots`, the page is laid out again: the bytes of deleted rows squeezed out, live
// rows moved within the page keeping their numbers and flags, and the new row in the
// lowest deleted slot (nothing may refer to a deleted row any more) or a new one.
int AddRow(uint8_t* page, uint32_t page_size, const uint8_t* row, size_t size, bool reuse_slots = false);
// Start and end of row `n`'s bytes and its flags.
void RowBounds(const uint8_t* page, uint32_t page_size, int n, size_t& start, size_t& end, uint16_t& flags);
void SetRowFlags(uint8_t* page, uint32_t page_size, int n, uint16_t flags);
// Marks row `n` deleted and squeezes its bytes out (later rows keep their numbers);
// returns the number of rows still live.
int FreeRow(uint8_t* page, uint32_t page_size, int n);
}  // namespace data_page

}  // namespace tolvane::jet
