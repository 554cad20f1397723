#include "jet/page/reopen.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "jet/page/file.h"

namespace tolvane::jet {
namespace {

struct Kept {
  std::mutex mutex;
  int scopes = 0;
  std::vector<std::unique_ptr<File>> files;  // oldest first, one per path
};
constexpr size_t kMaxKept = 4;

Kept& TheKept() {
  static Kept* k = new Kept();  // outlives the statics that might close a database
  return *k;
}

// The kept file for `path`, taken out of the list; null when there is none.
std::unique_ptr<File> TakeOut(Kept& k, const std::string& path) {
  for (auto it = k.files.begin(); it != k.files.end(); ++it) {
    if ((*it)->path() == path) {
      std::unique_ptr<File> file = std::move(*it);
      k.files.erase(it);
      return file;
    }
  }
  return nullptr;
}

// Closes every kept file (outside the mutex: closing takes locks and removes files).
void ReleaseKept() {
  std::vector<std::unique_ptr<File>> files;
  {
    std::lock_guard<std::mutex> lock(TheKept().mutex);
    files.swap(TheKept().files);
  }
  files.clear();
}

}  // namespace

ReopenScope::ReopenScope() {
  std::lock_guard<std::mutex> lock(TheKept().mutex);
  ++TheKept().scopes;
}

ReopenScope::~ReopenScope() {
  bool last;
  {
    std::lock_guard<std::mutex> lock(TheKept().mutex);
    last = --TheKept().scopes == 0;
  }
  if (last) ReleaseKept();
}

void KeepForReopen(std::unique_ptr<File> file) {
  std::unique_ptr<File> replaced;  // closed once the mutex is let go, as `file` is
  Kept& k = TheKept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.scopes == 0) return;
  // Its stamp must be the file as it is left, with this file's own writes.
  if (file->stamp().identity.empty() || file->wrote_since_stamp()) file->RenewStamp();
  if (file->stamp().identity.empty()) return;
  file->OnUndone(nullptr);  // its pager is gone
  replaced = TakeOut(k, file->path());
  if (!replaced && k.files.size() >= kMaxKept) {
    replaced = std::move(k.files.front());
    k.files.erase(k.files.begin());
  }
  k.files.push_back(std::move(file));
  // A process that ends inside a scope still closes them, so no lock file stays behind.
  static const bool at_exit = (std::atexit(ReleaseKept), true);
  (void)at_exit;
}

std::unique_ptr<File> TakeKeptFile(const std::string& path, const Options& options) {
  std::unique_ptr<File> file;
  {
    std::lock_guard<std::mutex> lock(TheKept().mutex);
    file = TakeOut(TheKept(), path);
  }
  if (file && (file->options() != options || file->StampAtPath() != file->stamp())) file.reset();
  return file;
}

}  // namespace tolvane::jet
