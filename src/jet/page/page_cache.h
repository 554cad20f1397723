// The pages of one version of a file, shared by every Pager open on it in this process.
// The program reopens the same database thousands of times in a run; each open of a file
// that nothing has changed since it was last read finds its pages, and what the layers
// above parsed from them, already there. A version is the file's identity, size and
// modification (and on POSIX change) time: another process's write gives the file a new
// stamp and the next open reads it afresh. The engine's own writes go into the shared
// pages and count up a write counter (and a per-page version) by which parsed data is known
// to be current; the stamp they give the file is taken when the database that wrote closes,
// or when the file is opened again while it is still open (a stat per write would cost
// inserts a third of their speed). A file open for writing is this process's to change.
//
// The plain path (Options::plain_path) switches all sharing off: each Pager then keeps
// pages of its own, as long as it lives, and the layers above parse and scan afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jet/page/cache_slot.h"
#include "jet/page/file_stamp.h"

namespace tolvane::jet {

class SharedPages {
 public:
  SharedPages(uint32_t page_size, uint32_t page_count);
  SharedPages(const SharedPages&) = delete;
  SharedPages& operator=(const SharedPages&) = delete;

  uint32_t page_size() const { return page_size_; }
  uint32_t page_count() const { return static_cast<uint32_t>(pages_.size()); }

  // The cached bytes of page `n`, null when not read yet.
  const uint8_t* Get(uint32_t n) const { return pages_[n]; }
  // Fills pages first..first+count-1 from `read`, which reads them into one buffer.
  template <class ReadRun>
  void Fill(uint32_t first, uint32_t count, ReadRun&& read) {
    uint8_t* run = Allocate(count);
    read(run);
    for (uint32_t i = 0; i < count; ++i) pages_[first + i] = run + size_t{i} * page_size_;
  }
  // Page `n` now holds `data` (n may be the page just past the end).
  void Store(uint32_t n, const uint8_t* data);
  void Forget(uint32_t n) { pages_[n] = nullptr; }

  // Counts every page the engine writes; a page's version is the count at its last write.
  uint64_t write_count() const { return write_count_; }
  uint64_t page_version(uint32_t n) const { return n < versions_.size() ? versions_[n] : 0; }
  // Counts changes to the set of tables or their columns (the catalog and definitions).
  uint64_t schema_version() const { return schema_version_; }
  void SchemaChanged() { ++schema_version_; }

  // What upper layers decoded from these pages, one slot per type T; each type's owner
  // checks its currency by the rule written beside it (cache_slot.h).
  template <class T>
  std::shared_ptr<T>& Slot() {
    return slots_.Slot<T>();
  }

  const FileStamp& stamp() const { return stamp_; }
  void set_stamp(FileStamp s) {
    stamp_ = std::move(s);
    written_since_stamp_ = false;
  }
  // The engine wrote the file after its stamp was taken.
  bool written_since_stamp() const { return written_since_stamp_; }
  void WrittenSinceStamp() { written_since_stamp_ = true; }

 private:
  // Uninitialised room for `count` pages, carved from blocks: pages are read or written
  // whole before they are seen, so zeroing them would be wasted work.
  uint8_t* Allocate(uint32_t count);

  uint32_t page_size_;
  std::vector<uint8_t*> pages_;
  std::vector<uint64_t> versions_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* free_ = nullptr;
  size_t free_pages_ = 0;
  uint64_t write_count_ = 0;
  uint64_t schema_version_ = 0;
  CacheSlots slots_;
  FileStamp stamp_;
  bool written_since_stamp_ = false;
};

// The shared pages of the file with `stamp` (its version as just opened): those of an
// earlier open when the file's stamp is unchanged since, else new ones that later opens
// will find. On the plain path (`plain`) always new and never registered.
std::shared_ptr<SharedPages> SharedPagesOf(const FileStamp& stamp, uint32_t page_size, uint32_t page_count, bool plain);

// No later open finds `pages` again: the file no longer holds what they hold (a change
// undone under them).
void Unshare(const SharedPages& pages);

}  // namespace tolvane::jet
