/*
 * Walks every structure a write relies on and collects what is wrong as lines of text instead of
 * throwing. Checker::Run reads the header and the catalog. It then checks the catalog's own table,
 * followed by each distinct table the catalog lists, and records every page it finds in use. The
 * global usage map is checked last against that set of pages, so it must come after all the
 * tables. Each step runs inside Try, which turns an Error into a problem line prefixed with where
 * it happened and lets the check go on.
 */
#include "jet/structure.h"

#include <unordered_set>

#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/index/page.h"
#include "jet/index/tree.h"
#include "jet/page/header.h"
#include "jet/page/usage_map.h"
#include "jet/table/catalog.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

// Prefers the error's detail and falls back to what() only when the detail is empty.
std::string Describe(const Error& e) { return e.detail().empty() ? std::string(e.what()) : e.detail(); }

class Checker {
 public:
  Checker(const Pager& pager, StructureDepth depth) : pager_(pager), depth_(depth) {}

  std::vector<std::string> Run() {
    uint16_t code_page = 1252;
    std::vector<CatalogEntry> catalog;
    // Without the header's code page and the catalog no table can be found, so a failure here ends
    // the check with that single problem.
    if (!Try("catalog", [&] {
          code_page = Header::Read(pager_).code_page;
          catalog = ReadCatalog(pager_, code_page);
        }))
      return problems_;
    Table("MSysObjects", kCatalogTdefPage, true, code_page);
    // Seeded with the catalog's page, so a catalog row naming page 2, or two rows naming the same
    // TDEF page, is checked only once.
    std::unordered_set<uint32_t> tdefs{kCatalogTdefPage};
    for (const CatalogEntry& e : catalog) {
      if (!e.is_table() || !tdefs.insert(e.tdef_page()).second) continue;
      Table(e.name, e.tdef_page(), e.is_system(), code_page);
    }
    GlobalMap();
    return problems_;
  }

 private:
  template <class F>
  bool Try(const std::string& where, F&& f) {
    try {
      f();
      return true;
    } catch (const Error& e) {
      problems_.push_back(where + ": " + Describe(e));
      return false;
    }
  }

  void Use(uint32_t page) { used_.insert(page); }

  void Table(const std::string& name, uint32_t tdef_page, bool system, uint16_t code_page) {
    const std::string where = "table " + name;
    std::unique_ptr<TableDef> t;
    if (!Try(where + ", definition",
             [&] { t = std::make_unique<TableDef>(TableDef::Read(pager_, tdef_page, name, system)); }))
      return;
    // Definition pages count as in use even if a later step of this table fails.
    for (uint32_t p : t->tdef_pages()) Use(p);
    Try(where + ", usage maps", [&] {
      Use(t->owned_pages().page);
      for (uint32_t p : ReadUsageMap(pager_, t->owned_pages())) {
        const Page page = pager_.page(p);
        // A page the owned map names must be a data page whose owner is this TDEF; otherwise
        // Corrupt throws, and Try records the problem.
        if (!page.is(PageType::kData) || OwnerOfDataPage(page) != tdef_page) {
          page.Corrupt("the map of owned pages names page " + std::to_string(p) +
                       ", which is not a data page of this table");
        }
        Use(p);
      }
      Use(t->free_space_pages().page);
      ReadUsageMap(pager_, t->free_space_pages());
    });
    for (const PhysicalIndex& ix : t->physical_indexes()) {
      Try(where + ", index " + std::to_string(ix.number), [&] {
        Use(ix.usage_map.page);
        for (uint32_t p : ReadUsageMap(pager_, ix.usage_map)) {
          const Page page = pager_.page(p);
          if (!IsIndexPage(page.type())) {
            page.Corrupt("an index map names page " + std::to_string(p) + ", which is not an index page");
          }
          Use(p);
        }
        Use(ix.root_page);
        // The quick check walks each tree itself; the full check leaves index contents to
        // CheckTableIndexes below.
        if (depth_ == StructureDepth::kQuick) {
          ReadOnlyIndexStore store(pager_);
          IndexTree(store, IndexPageLayout::For(pager_.jet_version()), ix.root_page, tdef_page).ReadAll();
        }
      });
    }
    Try(where + ", rows", [&] {
      // Every row reached (an overflow chain that loops fails here); the full check reads
      // each of its values too.
      RowDecoder decoder(pager_, *t, code_page);
      TableScan scan(pager_, *t);
      RowLocation at;
      Value v;
      while (scan.Next(at)) {
        if (depth_ == StructureDepth::kQuick) continue;
        decoder.Load(pager_.page(at.data_page), at.slot);
        for (size_t f = 0; f < t->fields().size(); ++f) decoder.Decode(f, v);
      }
    });
    // The full check goes on to the index check; the quick check ends here.
    if (depth_ == StructureDepth::kQuick) return;
    Try(where + ", indexes", [&] {
      IndexCheckResult r;
      // Access leaves stale counts in its own system tables; the user's tables must agree.
      CheckTableIndexes(pager_, *t, code_page, r, !system);
      // CheckTableIndexes reports into r rather than throwing, so its problems are copied over one
      // by one.
      for (const std::string& p : r.problems) problems_.push_back(p);
    });
  }

  // A page in use that the global map calls free would be handed out again.
  void GlobalMap() {
    std::vector<uint32_t> free_pages;
    // RowPointer{1, 0} is the row the global map is read from; if it cannot be read, that alone is
    // reported.
    if (!Try("the global usage map", [&] { free_pages = ReadUsageMap(pager_, RowPointer{1, 0}, true); })) return;
    for (uint32_t p : free_pages) {
      if (used_.count(p) != 0) {
        problems_.push_back("the global usage map marks page " + std::to_string(p) + " free, but it is in use");
        // Only the first in-use page marked free is reported, and the scan stops there.
        return;
      }
    }
  }

  const Pager& pager_;
  StructureDepth depth_;
  std::vector<std::string> problems_;
  std::unordered_set<uint32_t> used_;
};

}  // namespace

std::vector<std::string> CheckStructure(const Pager& pager, StructureDepth depth) {
  return Checker(pager, depth).Run();
}

void RequireSoundStructure(const Pager& pager, StructureDepth depth) {
  const std::vector<std::string> problems = CheckStructure(pager, depth);
  // Only the first problem goes into the error; any others are dropped.
  if (!problems.empty()) ThrowCorrupt(pager.path(), "damaged, not written: " + problems.front());
}

}  // namespace tolvane::jet
