/*
 * Turns a database file into numbered, bounds-checked pages held in shared page storage. The first
 * constructor checks page 0 and picks the page size from its version byte, then finds the shared
 * pages by the file's stamp; the second gives a writer the pages of a reader. page() reads missing
 * pages in runs, WritePage writes through the file and the cache, and Flush marks the pages
 * written so the destructor takes a new stamp.
 */
#include "jet/page/pager.h"

#include <cstdio>
#include <cstring>

#include "jet/base/error.h"

namespace tolvane::jet {

void Page::ExpectType(PageType type, const char* what) const {
  if (data_[0] != static_cast<uint8_t>(type)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "page %u should be %s but has type 0x%02X", number_, what, data_[0]);
    Corrupt(buf);
  }
}

void Page::Corrupt(const std::string& detail) const { ThrowCorrupt(pager_->path(), detail); }

void Page::OutOfPage(size_t offset, size_t count) const {
  Corrupt("read of " + std::to_string(count) + " bytes at offset " + std::to_string(offset) + " outside page " +
          std::to_string(number_));
}

Pager::Pager(std::unique_ptr<File> file) : file_(std::move(file)) {
  if (file_->size() < File::kHeadSize) ThrowUnrecognizedFormat(path(), "shorter than a header");
  const uint8_t* head = file_->Head();
  static constexpr char kJetMagic[] = "Standard Jet DB";
  static constexpr char kAceMagic[] = "Standard ACE DB";
  using H = DatabaseHeaderFormat;
  // sizeof includes the array's terminating zero byte, so the zero after the signature text is
  // compared too.
  const bool jet = std::memcmp(head + H::signature, kJetMagic, sizeof kJetMagic) == 0;
  const bool ace = std::memcmp(head + H::signature, kAceMagic, sizeof kAceMagic) == 0;
  if (!IsPageType(head, PageType::kHeader) || (!jet && !ace)) ThrowUnrecognizedFormat(path(), "no Jet signature");
  const uint8_t version = head[H::version];
  if (ace || version >= 2) {
    ThrowUnrecognizedFormat(path(), "an Access 2007 or later (.accdb) file, version byte " + std::to_string(version));
  }
  // Every version byte other than the Jet 3 value, from the bytes that pass the check above, is
  // treated as Jet 4.
  jet_version_ = version == kJet3Header.version_value ? 3 : 4;
  page_size_ = H::For(jet_version_).page_size;
  if (file_->size() < page_size_) ThrowCorrupt(path(), "shorter than one page");
  pages_ = SharedPagesOf(file_->stamp(), page_size_, static_cast<uint32_t>(file_->size() / page_size_),
                         options().plain_path);
  ForgetPagesWhenUndone();
}

void Pager::ForgetPagesWhenUndone() {
  // The callback holds only a weak reference, so it never keeps the pages alive after every pager
  // has let them go.
  file_->OnUndone([pages = std::weak_ptr<SharedPages>(pages_)] {
    if (auto p = pages.lock()) Unshare(*p);
  });
}

// Skips the header checks: the reader already made them for this file.
Pager::Pager(std::unique_ptr<File> file, const Pager& reader)
    : file_(std::move(file)), jet_version_(reader.jet_version_), page_size_(reader.page_size_), pages_(reader.pages_) {
  ForgetPagesWhenUndone();
}

Page Pager::page(uint32_t number) const {
  const uint32_t count = page_count();
  if (number >= count) {
    ThrowCorrupt(path(), "page " + std::to_string(number) + " is beyond the end of the file (" + std::to_string(count) +
                             " pages)");
  }
  const uint8_t* data = pages_->Get(number);
  if (!data) {
    // Scans read pages in order: fetch a run of uncached pages in one read.
    constexpr uint32_t kReadAhead = 32;
    // For example, number 10 of 20 pages, with 11 and 12 uncached and 13 cached, gives run 3 and
    // one read of pages 10 to 12.
    uint32_t run = 1;
    while (run < kReadAhead && number + run < count && !pages_->Get(number + run)) ++run;
    pages_->Fill(number, run,
                 [&](uint8_t* out) { file_->ReadAt(uint64_t{number} * page_size_, size_t{run} * page_size_, out); });
    data = pages_->Get(number);
  }
  return Page(this, number, data, page_size_);
}

void Pager::Forget(uint32_t number) {
  if (number < page_count()) pages_->Forget(number);
}

// The one place where the engine changes a file.
void Pager::WritePage(uint32_t number, const uint8_t* data) {
  const uint32_t count = page_count();
  // A number equal to the count is allowed: Store then grows the page list by one.
  if (number > count) {
    ThrowCorrupt(path(),
                 "write of page " + std::to_string(number) + " past the end (" + std::to_string(count) + " pages)");
  }
  // A page written back as it is (a table's counts after an update, say) costs nothing.
  const uint8_t* now = number < count ? pages_->Get(number) : nullptr;
  if (now && std::memcmp(now, data, page_size_) == 0) return;
  // `now` is the page's current bytes, or null for a new page.
  file_->WriteAt(uint64_t{number} * page_size_, page_size_, data, now);
  pages_->Store(number, data);
}

void Pager::Flush() {
  file_->Flush();
  // The destructor takes a new stamp only after this mark, so writes that are never flushed do not
  // renew it.
  pages_->WrittenSinceStamp();
}

Pager::~Pager() {
  // What this pager wrote is in the file: the shared pages are that version of it.
  if (pages_ && pages_->written_since_stamp() && !options().plain_path) pages_->set_stamp(file_->RenewStamp());
  File::Close(std::move(file_));
}

}  // namespace tolvane::jet
