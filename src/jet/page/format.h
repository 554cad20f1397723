// The layout of Jet 3 and Jet 4 files, written down once. Every reader and writer of a page
// structure takes its offsets from here rather than repeating numbers: a table per format
// (`For(jet_version)`), offsets counted from the start of the structure they belong to.
// A field one format does not have is kAbsent (test with Has()).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::jet {

enum class PageType : uint8_t {
  kHeader = 0x00,
  kData = 0x01,
  kTableDef = 0x02,
  kIndexNode = 0x03,
  kIndexLeaf = 0x04,
  kUsageMap = 0x05,
};

inline constexpr size_t kAbsent = static_cast<size_t>(-1);
constexpr bool Has(size_t field) { return field != kAbsent; }

// What every page but page 0 starts with, in both formats.
struct PageHeaderFormat {
  static constexpr size_t type = 0;        // PageType
  static constexpr size_t mark = 1;        // always kMark
  static constexpr size_t free_space = 2;  // u16; Jet 3 definition pages hold "VC" here
  static constexpr size_t owner = 4;       // u32: the TDEF of a data or index page, the
                                           // next page of a definition chain
  static constexpr uint8_t kMark = 0x01;
};

inline bool IsPageType(const uint8_t* page, PageType type) {
  return page[PageHeaderFormat::type] == static_cast<uint8_t>(type);
}
inline bool IsIndexPage(uint8_t type) {
  return type == static_cast<uint8_t>(PageType::kIndexNode) || type == static_cast<uint8_t>(PageType::kIndexLeaf);
}
// Writes the type and mark bytes of a fresh page.
inline void StartPage(uint8_t* page, PageType type) {
  page[PageHeaderFormat::type] = static_cast<uint8_t>(type);
  page[PageHeaderFormat::mark] = PageHeaderFormat::kMark;
}

// Pages 0-2 (the header, the global usage map's page, the catalog's definition) are
// never freed.
inline constexpr uint32_t kFirstFreeablePage = 3;

// The owner of data pages holding long-value rows ("LVAL").
inline constexpr uint32_t kLongValueOwner = 0x4C41564C;

// Data pages: after the common header, the row count and the row-offset table (u16 each,
// top bits the row's flags); rows are packed down from the page's end.
struct DataPageFormat {
  size_t row_count;
  size_t row_offsets;
  static constexpr size_t free_space = PageHeaderFormat::free_space;
  static constexpr size_t owner = PageHeaderFormat::owner;
  static constexpr size_t row_offset_size = 2;
  static constexpr size_t kMaxRows = 255;

  static const DataPageFormat& For(int jet_version);
  static const DataPageFormat& ForPageSize(uint32_t page_size);
};

// Index pages (leaf and node). Entries are packed from `entries`; the bitmap before them
// marks where each ends.
struct IndexPageLayout {
  uint32_t page_size;
  size_t prev, next, tail, prefix, node_flag, bitmap, entries;
  bool prefix_is_u16;
  static constexpr size_t free_space = PageHeaderFormat::free_space;
  static constexpr size_t owner = PageHeaderFormat::owner;
  size_t capacity() const { return page_size - entries; }  // bytes for entries

  static IndexPageLayout For(int jet_version);
};

// A long value as a row holds it (12 bytes): a u32 whose top bits say where the bytes are
// and whose rest is their length, the row pointer of the first (or only) long-value row,
// and the bytes themselves when they are inline. A chained long-value row starts with the
// pointer to the next one.
struct LongValueFormat {
  static constexpr size_t length = 0;
  static constexpr size_t pointer = 4;
  static constexpr size_t inline_data = 12;
  static constexpr size_t size = 12;
  static constexpr uint32_t kLengthMask = 0x3FFFFFFF;
  static constexpr uint32_t kKindMask = 0xC0000000;
  static constexpr uint32_t kInline = 0x80000000;
  static constexpr uint32_t kOneRow = 0x40000000;
  static constexpr uint32_t kChained = 0;
  static constexpr size_t chain_next = 0;  // in a chained row
  static constexpr size_t chain_data = 4;
};

// A usage map row: a type byte, then either (inline) the first page it covers and a bitmap
// from there, or (reference) the numbers of bitmap pages (PageType::kUsageMap), each of
// whose bits from `bitmap_page_bits` on stands for one page.
struct UsageMapFormat {
  static constexpr size_t type = 0;
  static constexpr uint8_t kInline = 0;
  static constexpr uint8_t kReference = 1;
  static constexpr size_t inline_start = 1;  // u32
  static constexpr size_t inline_bitmap = 5;
  static constexpr size_t references = 1;  // u32 each
  static constexpr size_t reference_size = 4;
  static constexpr size_t bitmap_page_bits = 4;
  // Pages one bitmap page covers.
  static constexpr uint64_t PagesPerBitmap(uint32_t page_size) { return uint64_t{page_size - bitmap_page_bits} * 8; }
};

// A table definition (TDEF), read as one block: the first page whole, each continuation
// page from `continuation_data` on. After the header come, in order: per real index its
// counts; per column its entry; the column names; per real index its entry; per logical
// index its entry; the logical index names; the long-value maps, ended by kListEnd.
struct TableDefFormat {
  // Header.
  size_t length;           // u32: bytes of the block
  size_t table_tag;        // u32 kTableTag (Jet 4)
  size_t row_count;        // u32
  size_t autonumber;       // u32: the last autonumber given
  size_t autonumber_flag;  // u8 1 (Jet 4): Access counts autonumbers only with it
  size_t table_type;       // u8 kUserTable / kSystemTable
  size_t max_cols;         // u16: column numbers given so far
  size_t var_cols;         // u16
  size_t num_cols;         // u16
  size_t num_idx;          // u32: logical indexes
  size_t num_real_idx;     // u32: physical indexes (B-trees)
  size_t owned_map;        // row pointer of the map of the table's data pages
  size_t free_map;         // row pointer of the map of its pages with room
  size_t sections;         // where the per-index counts begin

  struct RealIndexCounts {
    size_t size;
    size_t unique_count;  // u32: distinct keys
  } real_index;

  struct Column {
    size_t size;
    size_t type;          // u8 stored type
    size_t tag;           // u32 kTableTag (Jet 4)
    size_t col_num;       // u16
    size_t var_index;     // u16
    size_t col_num_copy;  // u16, the column number again
    size_t misc;          // u16 1 (Jet 3)
    size_t sort_order;    // u16 read; `sort_order_size` bytes written
    size_t sort_order_size;
    size_t code_page;     // u16 (Jet 3)
    size_t precision;     // u8, Numeric (over the sort order)
    size_t scale;         // u8
    size_t flags;         // u8
    size_t ext_flags;     // u8 (Jet 4): 0x01 Unicode compression
    size_t fixed_offset;  // u16
    size_t length;        // u16 stored bytes
  } column;

  size_t name_length_size;  // names: this many bytes of length, then the text

  struct PhysicalIndex {
    size_t size;
    size_t tag;          // u32 kIndexTag (Jet 4)
    size_t columns;      // kIndexColumns slots
    size_t usage_map;    // row pointer
    size_t root_page;    // u32
    size_t after_root;   // u32 0 (Jet 4)
    size_t flags;        // u8
    uint8_t base_flags;  // set in every index Access writes
  } physical;

  struct LogicalIndex {
    size_t size;
    size_t tag;              // u32 kTableTag (Jet 4)
    size_t number;           // u32
    size_t physical;         // u32: its B-tree
    size_t foreign_type;     // u8
    size_t foreign_index;    // u32, kNone when no foreign key
    size_t foreign_table;    // u32
    size_t cascade_updates;  // u8
    size_t cascade_deletes;  // u8
    size_t kind;             // u8 kPrimaryKey / kForeignKey
  } logical;

  // An index column slot: u16 column number (kNoColumn when unused), u8 order.
  static constexpr size_t kIndexColumns = 10;
  static constexpr size_t slot_size = 3;
  static constexpr size_t slot_column = 0;
  static constexpr size_t slot_order = 2;

  // A long-value map entry: the column's u16 number, its owned and free-space maps.
  struct LongValueMap {
    static constexpr size_t size = 10;
    static constexpr size_t col_num = 0;
    static constexpr size_t owned = 2;
    static constexpr size_t free = 6;
  };

  static constexpr size_t continuation_data = 8;  // where a continuation page's bytes start
  static constexpr size_t next_page = PageHeaderFormat::owner;

  static constexpr uint32_t kTableTag = 1625;
  static constexpr uint32_t kIndexTag = 1923;
  static constexpr uint8_t kUserTable = 0x4E;
  static constexpr uint8_t kSystemTable = 0x53;
  static constexpr uint16_t kNoColumn = 0xFFFF;
  static constexpr uint16_t kListEnd = 0xFFFF;
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr uint8_t kAscending = 0x01;
  static constexpr uint8_t kIndexUnique = 0x01;
  static constexpr uint8_t kIndexIgnoreNulls = 0x02;
  static constexpr uint8_t kIndexRequired = 0x08;
  static constexpr uint8_t kPrimaryKey = 1;
  static constexpr uint8_t kForeignKey = 2;

  // The distinct-key count of physical index `i`.
  size_t unique_count(size_t i) const { return sections + real_index.size * i + real_index.unique_count; }

  static const TableDefFormat& For(int jet_version);
};

// Page 0 (header.h): offsets into the page; the fields from `encoded` on are read after
// RC4-decoding `encoded_size` bytes there.
struct DatabaseHeaderFormat {
  static constexpr size_t signature = 4;   // "Standard Jet DB\0"
  static constexpr size_t version = 0x14;  // `version_value`: 0 Jet 3, 1 Jet 4
  static constexpr size_t encoded = 0x18;
  uint8_t version_value;
  uint32_t page_size;
  size_t encoded_size;
  size_t sort_order;
  size_t sort_order_size;
  static constexpr size_t code_page = 0x3C;
  static constexpr size_t database_key = 0x3E;
  static constexpr size_t password = 0x42;
  size_t password_size;
  static constexpr size_t creation_date = 0x72;  // Jet 4

  static const DatabaseHeaderFormat& For(int jet_version);
};

// The tables.

inline constexpr DatabaseHeaderFormat kJet3Header{.version_value = 0,
                                                  .page_size = 2048,
                                                  .encoded_size = 126,
                                                  .sort_order = 0x3A,
                                                  .sort_order_size = 2,
                                                  .password_size = 20};
inline constexpr DatabaseHeaderFormat kJet4Header{.version_value = 1,
                                                  .page_size = 4096,
                                                  .encoded_size = 128,
                                                  .sort_order = 0x6E,
                                                  .sort_order_size = 4,
                                                  .password_size = 40};
inline const DatabaseHeaderFormat& DatabaseHeaderFormat::For(int jet_version) {
  return jet_version == 3 ? kJet3Header : kJet4Header;
}

inline const DataPageFormat& DataPageFormat::ForPageSize(uint32_t page_size) {
  return For(page_size == kJet3Header.page_size ? 3 : 4);
}

inline constexpr DataPageFormat kJet3DataPage{.row_count = 8, .row_offsets = 10};
inline constexpr DataPageFormat kJet4DataPage{.row_count = 12, .row_offsets = 14};
inline const DataPageFormat& DataPageFormat::For(int jet_version) {
  return jet_version == 3 ? kJet3DataPage : kJet4DataPage;
}

inline IndexPageLayout IndexPageLayout::For(int jet_version) {
  if (jet_version >= 4) {
    return {.page_size = kJet4Header.page_size,
            .prev = 12,
            .next = 16,
            .tail = 20,
            .prefix = 24,
            .node_flag = 26,
            .bitmap = 27,
            .entries = 480,
            .prefix_is_u16 = true};
  }
  return {.page_size = kJet3Header.page_size,
          .prev = 8,
          .next = 12,
          .tail = 16,
          .prefix = 20,
          .node_flag = 21,
          .bitmap = 22,
          .entries = 248,
          .prefix_is_u16 = false};
}

inline constexpr TableDefFormat kJet3TableDef{
    .length = 8,
    .table_tag = kAbsent,
    .row_count = 12,
    .autonumber = 16,
    .autonumber_flag = kAbsent,
    .table_type = 20,
    .max_cols = 21,
    .var_cols = 23,
    .num_cols = 25,
    .num_idx = 27,
    .num_real_idx = 31,
    .owned_map = 35,
    .free_map = 39,
    .sections = 43,
    .real_index = {.size = 8, .unique_count = 4},
    .column = {.size = 18,
               .type = 0,
               .tag = kAbsent,
               .col_num = 1,
               .var_index = 3,
               .col_num_copy = 5,
               .misc = 7,
               .sort_order = 9,
               .sort_order_size = 2,
               .code_page = 11,
               .precision = 11,
               .scale = 12,
               .flags = 13,
               .ext_flags = kAbsent,
               .fixed_offset = 14,
               .length = 16},
    .name_length_size = 1,
    .physical = {.size = 39,
                 .tag = kAbsent,
                 .columns = 0,
                 .usage_map = 30,
                 .root_page = 34,
                 .after_root = kAbsent,
                 .flags = 38,
                 .base_flags = 0x00},
    .logical = {.size = 20,
                .tag = kAbsent,
                .number = 0,
                .physical = 4,
                .foreign_type = 8,
                .foreign_index = 9,
                .foreign_table = 13,
                .cascade_updates = 17,
                .cascade_deletes = 18,
                .kind = 19},
};
inline constexpr TableDefFormat kJet4TableDef{
    .length = 8,
    .table_tag = 12,
    .row_count = 16,
    .autonumber = 20,
    .autonumber_flag = 24,
    .table_type = 40,
    .max_cols = 41,
    .var_cols = 43,
    .num_cols = 45,
    .num_idx = 47,
    .num_real_idx = 51,
    .owned_map = 55,
    .free_map = 59,
    .sections = 63,
    .real_index = {.size = 12, .unique_count = 4},
    .column = {.size = 25,
               .type = 0,
               .tag = 1,
               .col_num = 5,
               .var_index = 7,
               .col_num_copy = 9,
               .misc = kAbsent,
               .sort_order = 11,
               .sort_order_size = 4,
               .code_page = kAbsent,
               .precision = 11,
               .scale = 12,
               .flags = 15,
               .ext_flags = 16,
               .fixed_offset = 21,
               .length = 23},
    .name_length_size = 2,
    .physical = {.size = 52,
                 .tag = 0,
                 .columns = 4,
                 .usage_map = 34,
                 .root_page = 38,
                 .after_root = 42,
                 .flags = 46,
                 .base_flags = 0x80},
    .logical = {.size = 28,
                .tag = 0,
                .number = 4,
                .physical = 8,
                .foreign_type = 12,
                .foreign_index = 13,
                .foreign_table = 17,
                .cascade_updates = 21,
                .cascade_deletes = 22,
                .kind = 23},
};
inline const TableDefFormat& TableDefFormat::For(int jet_version) {
  return jet_version == 3 ? kJet3TableDef : kJet4TableDef;
}

// The row-offset table's count (kept for the many callers that want only this).
inline size_t RowCountOffset(int jet_version) { return DataPageFormat::For(jet_version).row_count; }

}  // namespace tolvane::jet
