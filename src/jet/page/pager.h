// Pages: the file seen as numbered pages of 2048 (Jet 3) or 4096 (Jet 4) bytes.
// The page size follows the version byte of page 0. Pages are read once and cached (files
// this engine handles are small next to memory; a table scan then costs one read per page),
// in pages shared with every other open of the same unchanged file (see page_cache.h). A
// Page is a bounds-checked view: any offset outside it is the failure 3049, so a damaged
// offset inside a page cannot reach other memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/page/file.h"
#include "jet/page/format.h"
#include "jet/page/page_cache.h"

namespace tolvane::jet {

class Pager;

class Page {
 public:
  Page(const Pager* pager, uint32_t number, const uint8_t* data, uint32_t size)
      : pager_(pager), number_(number), data_(data), size_(size) {}

  uint32_t number() const { return number_; }
  uint32_t size() const { return size_; }
  uint8_t type() const { return data_[PageHeaderFormat::type]; }
  bool is(PageType t) const { return type() == static_cast<uint8_t>(t); }

  uint8_t U8(size_t offset) const {
    Check(offset, 1);
    return data_[offset];
  }
  uint16_t U16(size_t offset) const {
    Check(offset, 2);
    return Get16(data_ + offset);
  }
  uint32_t U32(size_t offset) const {
    Check(offset, 4);
    return Get32(data_ + offset);
  }
  // `count` bytes at `offset`, checked.
  const uint8_t* Bytes(size_t offset, size_t count) const {
    Check(offset, count);
    return data_ + offset;
  }
  const uint8_t* data() const { return data_; }

  // Fails with 3049 unless the page has the given type.
  void ExpectType(PageType type, const char* what) const;
  [[noreturn]] void Corrupt(const std::string& detail) const;

 private:
  void Check(size_t offset, size_t count) const {
    if (offset > size_ || count > size_ - offset) OutOfPage(offset, count);
  }
  [[noreturn]] void OutOfPage(size_t offset, size_t count) const;

  const Pager* pager_;
  uint32_t number_;
  const uint8_t* data_;
  uint32_t size_;
};

class Pager {
 public:
  // Reads the version byte of page 0: 3343 for a file that is not a Jet 3 / Jet 4
  // database (including .accdb files), 3049 for one too short to hold its header.
  explicit Pager(std::unique_ptr<File> file);
  // The same file opened again for writing, over the pages `reader` has read.
  Pager(std::unique_ptr<File> file, const Pager& reader);
  ~Pager();

  int jet_version() const { return jet_version_; }
  uint32_t page_size() const { return page_size_; }
  uint32_t page_count() const { return pages_->page_count(); }
  const std::string& path() const { return file_->path(); }
  File& file() { return *file_; }
  // The options the file was opened with, for the layers above.
  const Options& options() const { return file_->options(); }

  // Page `number`; 3049 when it lies beyond the end of the file.
  Page page(uint32_t number) const;

  // Drops a cached page so the next page() reads it again (for writers).
  void Forget(uint32_t number);

  // Writes a whole page through the file and keeps the cache in step; `number` may be
  // the page just past the end, which grows the file. Every write of the engine comes
  // through here, so a journal can be added in one place.
  void WritePage(uint32_t number, const uint8_t* data);
  // Puts what was written into the file.
  void Flush();

  // The pages and what was parsed from them, shared with other opens of the same file.
  SharedPages& shared() const { return *pages_; }

 private:
  void ForgetPagesWhenUndone();

  std::unique_ptr<File> file_;
  int jet_version_ = 0;
  uint32_t page_size_ = 0;
  std::shared_ptr<SharedPages> pages_;
};

}  // namespace tolvane::jet
