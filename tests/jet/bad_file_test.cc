// Damaged files: each case damages a copy of a corpus file in a temporary folder and reads
// everything in it. The engine must give a clear failure (3343 not a database, 3049
// damaged), never crash, hang or read outside the file (run under the sanitizers too).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/corpus.h"
#include "common/files.h"
#include "jet/base/bytes.h"
#include "jet/database.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;

using tolvane::testing::TempDir;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector rather than
// an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opens the file and reads every value of every table; 0 when all of it reads.
int ReadEverything(const std::string& path) {
  // Each value is read and thrown away: only whether reading it throws matters. An exception that
  // is not an engine `Error` is not caught here, so it fails the test instead of becoming a
  // number.
  try {
    auto db = Database::Open(path);
    for (const auto& name : db->TableNames(true)) {
      db->GetTableDef(name);
      auto rs = db->OpenTable(name);
      for (; !rs->IsEOF(); rs->MoveNext()) {
        for (int i = 0; i < rs->FieldCount(); ++i) rs->ValueAt(i);
      }
    }
    // Reached only when every table, every row and every field has been read.
    return 0;
  } catch (const Error& e) {
    return e.number();
  }
}

// What the damage needs to know of the intact file.
struct Layout {
  // The intact file's path, kept so a damage function can look things up through the engine on the
  // undamaged copy.
  std::string path;
  uint32_t page_size;
  int jet;
  uint32_t tdef_page;                // of the first user table
  std::vector<uint32_t> data_pages;  // of that table
  // Computed from the row-count offset, as the offset table starts straight after the 16-bit row
  // count (written 16 bits wide at RowCountOffset in the "row count" case).
  uint32_t row_table;                // offset of the row-offset table in a data page
};

// Works on the undamaged file, so every offset it returns points where the damage has to land.
// `at(0)` throws if the file has no user table.
Layout LayoutOf(const std::string& path) {
  auto db = Database::Open(path);
  const TableDef t = db->GetTableDef(db->TableNames().at(0));
  Layout l;
  l.path = path;
  l.page_size = db->pager().page_size();
  l.jet = db->JetVersion();
  l.tdef_page = t.tdef_page();
  // The page list comes from the table's owned-pages map, the same map that the "usage map" cases
  // corrupt.
  l.data_pages = ReadUsageMap(db->pager(), t.owned_pages());
  // For a data page this is the first slot entry; `row_table + 2` is the second.
  l.row_table = static_cast<uint32_t>(RowCountOffset(l.jet) + 2);
  return l;
}

// `apply` changes the byte copy in place, given the intact file's layout; `expected` is the engine
// error number that reading the damaged copy must give.
struct Damage {
  const char* what;
  const char* file;
  std::function<void(std::vector<uint8_t>&, const Layout&)> apply;
  int expected;
};

class Damaged : public ::testing::TestWithParam<Damage> {};

// The layout is taken before the damage is applied, so the offsets still describe the intact
// structure being broken.
TEST_P(Damaged, FailsClearly) {
  const Damage& d = GetParam();
  TOLVANE_CORPUS_FILE_OR_SKIP(path, d.file);
  const Layout layout = LayoutOf(path);
  std::vector<uint8_t> bytes = ReadAll(path);
  d.apply(bytes, layout);
  TempDir scratch;
  // `Write` returns the path of the damaged copy, so the original corpus file is never changed.
  EXPECT_EQ(ReadEverything(scratch.Write("damaged.mdb", bytes)), d.expected) << d.what;
}

// The first row of some chained long value (a descriptor with neither high bit), found
// through the engine: `at` is its file offset, `self` its own row pointer.
bool FindChainedLongValueRow(const std::string& path, size_t& at, uint32_t& self) {
  // Walks every row of every table through the engine rather than parsing pages by hand, so the
  // offset it returns is the one the engine itself would follow.
  auto db = Database::Open(path);
  const Pager& pager = db->pager();
  for (const auto& name : db->TableNames(true)) {
    auto t = db->FindTable(name);
    RowDecoder decoder(pager, *t, 1252);
    TableScan scan(pager, *t);
    RowLocation loc;
    while (scan.Next(loc)) {
      decoder.Load(pager.page(loc.data_page), loc.slot);
      for (size_t i = 0; i < t->fields().size(); ++i) {
        const uint8_t* d;
        size_t n;
        // Only long-value fields with at least 12 stored bytes are looked at; the first 8 are read
        // as a 32-bit word and a 32-bit row pointer.
        if (!t->fields()[i].is_long_value() || !decoder.StoredBytes(i, d, n) || n < 12) continue;
        uint32_t word, ptr;
        std::memcpy(&word, d, 4);
        std::memcpy(&ptr, d + 4, 4);
        // A descriptor with either of the two top bits set is skipped, leaving only the chained
        // kind.
        if ((word & 0xC0000000u) != 0) continue;
        // A row pointer holds the page number above its low 8 bits and the slot in those bits,
        // e.g. 0x00001203 is page 0x12, slot 3.
        const Page page = pager.page(ptr >> 8);
        const RowSlot slot = FindRow(page, pager.jet_version(), ptr & 0xFF);
        // This is the file offset of the row's first byte; the chain cases overwrite the 4 bytes
        // found there.
        at = size_t{page.number()} * pager.page_size() + slot.start;
        self = ptr;
        return true;
      }
    }
  }
  return false;
}

// Each case damages one structure that the engine has to follow; besides the two "not a database"
// cases, every case expects 3049.
INSTANTIATE_TEST_SUITE_P(Cases, Damaged,
                         ::
                             testing::Values(Damage{"truncated to its header page", "jet4/testV2000.mdb",
                                                    [](auto& b, auto& l) { b.resize(l.page_size + 100); }, 3049},
                                             Damage{"truncated inside its header", "jet3/testV1997.mdb",
                                                    [](auto& b, auto&) { b.resize(0x18); }, 3343},
                                             Damage{"cut after the table definition", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The file now ends exactly where the last listed
                                                      // data page would begin, so that page and everything
                                                      // after it are gone while the definition stays
                                                      // intact.
                                                      b.resize(size_t{l.data_pages.back()} * l.page_size);
                                                    },
                                                    3049},
                                             Damage{"accdb version byte", "jet4/testV2000.mdb",
                                                    [](auto& b, auto&) { b[0x14] = 2; }, 3343},
                                             Damage{"catalog definition zeroed", "jet4/testV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // Page 2 is cleared, the page the case name calls
                                                      // the catalog definition; it is the same page index
                                                      // for Jet 3 and Jet 4.
                                                      std::fill_n(&b[2 * l.page_size], l.page_size, 0);
                                                    },
                                                    3049},
                                             Damage{"Jet 3 catalog definition zeroed", "jet3/testV1997.mdb",
                                                    [](auto& b, auto& l) {
                                                      std::fill_n(&b[2 * l.page_size], l.page_size, 0);
                                                    },
                                                    3049},
                                             Damage{"table's data page zeroed", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The first data page of the table is blanked, so
                                                      // its rows cannot be found even though the
                                                      // definition still lists the page.
                                                      std::fill_n(&b[size_t{l.data_pages[0]} * l.page_size],
                                                                  l.page_size, 0);
                                                    },
                                                    3049},
                                             Damage{"page map pointer beyond the end", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // By the pointer split used in
                                                      // FindChainedLongValueRow, 0x7FFFFF00 is page
                                                      // 8388607, slot 0, far past the end of the file.
                                                      Put32(&b[size_t{l.tdef_page} * l.page_size + 55], 0x7FFFFF00);
                                                    },
                                                    3049},
                                             Damage{"Jet 3 page map pointer beyond the end", "jet3/indexTestV1997.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The same damage as the Jet 4 case, at the Jet 3
                                                      // definition's own offset of 35.
                                                      Put32(&b[size_t{l.tdef_page} * l.page_size + 35], 0x7FFFFF00);
                                                    },
                                                    3049},
                                             Damage{"row offset inside the offset table", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The first slot's offset becomes 5, pointing into
                                                      // the page's own header and slot table instead of at
                                                      // row data.
                                                      Put16(&b[size_t{l.data_pages[0]} * l.page_size + l.row_table], 5);
                                                    },
                                                    3049},
                                             Damage{"row offset past the page", "jet3/indexTestV1997.mdb",
                                                    [](auto& b, auto& l) {
                                                      // This is the second slot; 0x1FFF, the largest value
                                                      // the 13-bit offset mask allows, is 8191, which lies
                                                      // beyond both a 2048 and a 4096 byte page.
                                                      Put16(&b[size_t{l.data_pages[0]} * l.page_size + l.row_table + 2],
                                                            0x1FFF);
                                                    },
                                                    3049},
                                             Damage{"row count larger than the page", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // A count of 65535 rows would need 131070 bytes of
                                                      // slot entries alone, more than any page holds.
                                                      Put16(
                                                          &b[size_t{l.data_pages[0]} * l.page_size + RowCountOffset(4)],
                                                          0xFFFF);
                                                    },
                                                    3049},
                                             Damage{"definition continues into itself", "jet4/testV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The definition's continuation now names its own
                                                      // page, so following it would loop forever without a
                                                      // guard.
                                                      Put32(&b[size_t{l.tdef_page} * l.page_size + 4], l.tdef_page);
                                                    },
                                                    3049},
                                             Damage{"definition length beyond its pages", "jet4/testV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // A length of 16777215 bytes is more than the
                                                      // definition's pages can hold.
                                                      Put32(&b[size_t{l.tdef_page} * l.page_size + 8], 0x00FFFFFF);
                                                    },
                                                    3049},
                                             Damage{"column count beyond the definition", "jet3/testV1997.mdb",
                                                    [](auto& b, auto& l) {
                                                      // This claims 32767 columns, more than the Jet 3
                                                      // definition page has room to describe.
                                                      Put16(&b[size_t{l.tdef_page} * l.page_size + 25], 0x7FFF);
                                                    },
                                                    3049},
                                             Damage{"usage map of unknown type", "jet4/indexTestV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      // The owned-pages map row: its pointer sits at +55 of the
                                                      // definition.
                                                      uint32_t ptr;
                                                      std::memcpy(&ptr, &b[size_t{l.tdef_page} * l.page_size + 55], 4);
                                                      // The same pointer split as above: the page comes
                                                      // from the high bits, the slot from the low 8, and
                                                      // the slot's offset from the slot table.
                                                      const size_t page = size_t{ptr >> 8} * l.page_size;
                                                      uint16_t off;
                                                      std::memcpy(&off, &b[page + l.row_table + 2 * (ptr & 0xFF)], 2);
                                                      // The low 13 bits of the slot entry give the row's
                                                      // start; its first byte is the map type, which the
                                                      // reference-map test sets to 1. The value 7 matches
                                                      // no type that test uses.
                                                      b[page + (off & 0x1FFF)] = 7;
                                                    },
                                                    3049},
                                             Damage{"long-value chain loops", "jet4/testV2000.mdb",
                                                    [](auto& b, auto& l) {
                                                      size_t at;
                                                      uint32_t self;
                                                      // ASSERT inside the lambda only ends the lambda;
                                                      // FailsClearly still goes on to read the file, but
                                                      // the test is already marked failed.
                                                      ASSERT_TRUE(FindChainedLongValueRow(l.path, at, self));
                                                      Put32(&b[at], self);
                                                    },
                                                    3049},
                                             Damage{"Jet 3 long-value chain points past the end", "jet3/test2V1997.mdb",
                                                    [](auto& b, auto& l) {
                                                      size_t at;
                                                      uint32_t self;
                                                      ASSERT_TRUE(FindChainedLongValueRow(l.path, at, self));
                                                      // The row's first 4 bytes become page 8388607, slot
                                                      // 0, so the chain leads outside the file.
                                                      Put32(&b[at], 0x7FFFFF00);
                                                    },
                                                    3049}),
                         [](const auto& info) {
                           // Test parameter names may only contain letters, digits and
                           // underscores, so "Jet 3 page map pointer beyond the end" becomes
                           // "Jet_3_page_map_pointer_beyond_the_end".
                           std::string n = info.param.what;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(BadFile, NotADatabase) {
  TempDir scratch;
  std::vector<uint8_t> text;
  // 400 copies of the 15-byte line give 6000 bytes, so the file is long enough to hold a full
  // header page and still fails on its content, not on its size.
  for (int i = 0; i < 400; ++i)
    for (char c : std::string("not a database\n")) text.push_back(c);
  EXPECT_EQ(ReadEverything(scratch.Write("notes.txt", text)), 3343);
  // An empty file must be refused the same way as text, not read as a database with nothing in it.
  EXPECT_EQ(ReadEverything(scratch.Write("empty.mdb", "")), 3343);
}

// The header is RC4-encoded, so flipping a stored byte flips the decoded one.
TEST(BadFile, PasswordAndEncodingAreRefused) {
  TOLVANE_CORPUS_FILE_OR_SKIP(jet3, "jet3/testV1997.mdb");
  TOLVANE_CORPUS_FILE_OR_SKIP(jet4, "jet4/testV2000.mdb");
  struct Case {
    const std::string& file;
    size_t at;
    int expected;
  };
  const Case cases[] = {
      {jet3, 0x42, 3031},       // first password byte
      {jet4, 0x42 + 39, 3031},  // last byte of Jet 4's masked password
      {jet3, 0x3E, 3343},       // database key: every page would be encoded
      {jet4, 0x3E, 3343},
  };
  TempDir scratch;
  for (const auto& c : cases) {
    std::vector<uint8_t> b = ReadAll(c.file);
    // XOR with 0x5A always changes the byte, so the decoded byte changes too, making it differ
    // from its intact value.
    b[c.at] ^= 0x5A;
    EXPECT_EQ(ReadEverything(scratch.Write("locked.mdb", b)), c.expected) << c.file << " " << c.at;
  }
}

// A table whose page map is rewritten as a reference map (type 1) over a new bitmap page
// that marks the same pages reads the same rows.
TEST(UsageMap, ReferenceMapReadsLikeTheInlineOne) {
  TOLVANE_CORPUS_FILE_OR_SKIP(path, "jet4/compIndexTestV2000.mdb");
  const Layout l = LayoutOf(path);
  std::vector<uint8_t> b = ReadAll(path);
  // The new page goes at the end: a file of 100 pages gets page 100.
  const uint32_t bitmap_page = static_cast<uint32_t>(b.size() / l.page_size);
  b.resize(b.size() + l.page_size, 0);
  uint8_t* bitmap = &b[size_t{bitmap_page} * l.page_size];
  bitmap[0] = 0x05;
  bitmap[1] = 0x01;
  // Page p is marked by bit p % 8 of byte 4 + p / 8; e.g. page 19 sets bit 3 of byte 6.
  for (uint32_t p : l.data_pages) bitmap[4 + p / 8] |= static_cast<uint8_t>(1u << (p % 8));
  uint32_t ptr;
  std::memcpy(&ptr, &b[size_t{l.tdef_page} * l.page_size + 55], 4);
  const size_t page = size_t{ptr >> 8} * l.page_size;
  // A row runs from its own offset up to the previous slot's offset; slot 0 runs to the end of the
  // page, hence the default.
  uint16_t off, prev = static_cast<uint16_t>(l.page_size);
  std::memcpy(&off, &b[page + l.row_table + 2 * (ptr & 0xFF)], 2);
  if ((ptr & 0xFF) > 0) std::memcpy(&prev, &b[page + l.row_table + 2 * ((ptr & 0xFF) - 1)], 2);
  uint8_t* row = &b[page + (off & 0x1FFF)];
  // The whole old map row is cleared so none of the inline map's bytes remain after the new type
  // and page number.
  std::memset(row, 0, (prev & 0x1FFF) - (off & 0x1FFF));
  row[0] = 0x01;
  // After the type byte comes the number of the bitmap page appended above.
  Put32(&b[page + (off & 0x1FFF) + 1], bitmap_page);
  TempDir scratch;
  auto original = Database::Open(path);
  auto rebuilt = Database::Open(scratch.Write("reference.mdb", b));
  // The reference map must give back exactly the page list read from the inline map.
  EXPECT_EQ(ReadUsageMap(rebuilt->pager(), rebuilt->GetTableDef("Table1").owned_pages()), l.data_pages);
  auto a = original->OpenTable("Table1");
  auto c = rebuilt->OpenTable("Table1");
  long rows = 0;
  for (; !a->IsEOF() && !c->IsEOF(); a->MoveNext(), c->MoveNext(), ++rows) {
    ASSERT_EQ(a->ValueAt(0), c->ValueAt(0));
  }
  EXPECT_TRUE(a->IsEOF() && c->IsEOF());
  EXPECT_EQ(rows, 512);
}

// Random damage to every corpus file: whatever happens, only the engine's own failures.
TEST(BadFile, RandomDamageGivesOnlyEngineFailures) {
  const std::string dir = testing::CorpusDir();
  if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  // A fixed seed makes the same damage happen on every run, so a failure seen once can be
  // reproduced.
  std::mt19937 rng(12345);
  TempDir scratch;
  int files = 0;
  for (const char* sub : {"jet3", "jet4"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / sub)) {
      const std::vector<uint8_t> original = ReadAll(entry.path().string());
      if (original.size() > (1u << 20)) continue;  // keeps the test quick
      ++files;
      for (int round = 0; round < 12; ++round) {
        std::vector<uint8_t> b = original;
        // The page size is taken from the byte the "accdb version byte" case alters: 0 means 2048,
        // anything else 4096.
        const size_t page_size = b[0x14] == 0 ? 2048 : 4096;
        // Damage one page that is not the header, heavily, in one of several ways.
        const size_t page = 1 + rng() % (b.size() / page_size - 1);
        for (int k = 0; k < 24; ++k) {
          const size_t at = page * page_size + rng() % page_size;
          // The rounds cycle through all-0xFF, all-zero and random bytes, four rounds of each out
          // of 12.
          b[at] = round % 3 == 0 ? 0xFF : round % 3 == 1 ? 0 : static_cast<uint8_t>(rng());
        }
        const int result = ReadEverything(scratch.Write("random.mdb", b));
        // A crash, a hang, or any other error number fails the test; reading everything cleanly
        // also counts as an acceptable outcome.
        EXPECT_TRUE(result == 0 || result == 3049 || result == 3343)
            << entry.path() << " page " << page << ": failure " << result;
      }
    }
  }
  // Guards against a corpus folder that exists but in which no file was small enough to test.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tolvane::jet
