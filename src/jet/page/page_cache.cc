#include "jet/page/page_cache.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>

namespace tolvane::jet {
namespace {

// Files whose pages stay after their last close; the program works on two at a time.
constexpr size_t kKeptFiles = 8;
constexpr uint32_t kBlockPages = 64;

struct Registry {
  std::mutex mutex;
  std::list<std::shared_ptr<SharedPages>> files;  // most recently opened first
};

Registry& TheRegistry() {
  static Registry* r = new Registry();  // outlives every static Database
  return *r;
}

}  // namespace

SharedPages::SharedPages(uint32_t page_size, uint32_t page_count)
    : page_size_(page_size), pages_(page_count, nullptr) {}

uint8_t* SharedPages::Allocate(uint32_t count) {
  if (count > free_pages_) {
    const size_t pages = std::max(count, kBlockPages);
    blocks_.emplace_back(new uint8_t[pages * page_size_]);
    free_ = blocks_.back().get();
    free_pages_ = pages;
  }
  uint8_t* out = free_;
  free_ += size_t{count} * page_size_;
  free_pages_ -= count;
  return out;
}

void SharedPages::Store(uint32_t n, const uint8_t* data) {
  if (n >= pages_.size()) pages_.resize(n + 1, nullptr);
  if (!pages_[n]) pages_[n] = Allocate(1);
  // Copied into the page's own buffer, so views of it handed out earlier see the new bytes.
  if (pages_[n] != data) std::memcpy(pages_[n], data, page_size_);
  if (n >= versions_.size()) versions_.resize(std::max<size_t>(n + 1, pages_.size()), 0);
  versions_[n] = ++write_count_;
}

std::shared_ptr<SharedPages> SharedPagesOf(const FileStamp& stamp, uint32_t page_size, uint32_t page_count,
                                           bool plain) {
  if (plain) return std::make_shared<SharedPages>(page_size, page_count);
  if (stamp.identity.empty()) return std::make_shared<SharedPages>(page_size, page_count);
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.files.begin(); it != r.files.end(); ++it) {
    if ((*it)->stamp().identity != stamp.identity) continue;
    // Written by a database of this process that is still open: the file is as it left it.
    if ((*it)->written_since_stamp()) (*it)->set_stamp(stamp);
    if ((*it)->stamp() == stamp && (*it)->page_size() == page_size && (*it)->page_count() == page_count) {
      r.files.splice(r.files.begin(), r.files, it);
      return r.files.front();
    }
    // Changed behind the engine's back: pages still in use by open databases stay theirs.
    r.files.erase(it);
    break;
  }
  auto pages = std::make_shared<SharedPages>(page_size, page_count);
  pages->set_stamp(stamp);
  r.files.push_front(pages);
  if (r.files.size() > kKeptFiles) r.files.pop_back();
  return pages;
}

void Unshare(const SharedPages& pages) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.files.remove_if([&](const std::shared_ptr<SharedPages>& p) { return p.get() == &pages; });
}

}  // namespace tolvane::jet
