#include "jet/page/file.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "jet/base/error.h"
#include "jet/page/page_cache.h"

namespace tolvane::jet {

namespace {

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// A reader that finds a journal left by a dead writer undoes it under the writers' lock; a
// journal whose writer lives ends with that writer's change, which is waited for briefly.
void UndoUnfinishedChange(const std::string& path) {
  if (!Journal::Hot(path) || FileLock::HeldHere(path)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Journal::Hot(path)) {
    if (auto lock = FileLock::TryAcquire(path, FileLock::Mode::kExclusive)) {
      Journal::RollBack(path);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Files kept open between a close and the next open of the same path (ReopenScope).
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

[[noreturn]] void ThrowReadOnly() {
  throw Error(3027, "Cannot update.  Database or object is read-only.", "DAO.Database");
}

}  // namespace

File::~File() {
  if (journal_ && journal_->active()) {
    try {
      Abandon();
    } catch (...) {
      // The journal stays; the next open undoes the change.
    }
  }
}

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

void File::Close(std::unique_ptr<File> file) {
  if (!file) return;
  const bool clean = file->writable_ && !file->failed_ && file->pending_.empty() && file->held_ == 0 &&
                     !(file->journal_ && file->journal_->active()) && file->os_.is_open();
  if (!clean || PlainEngine()) return;
  std::unique_ptr<File> replaced;  // closed once the mutex is let go
  {
    Kept& k = TheKept();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.scopes == 0) return;
    // Its stamp must be the file as it is left, with this file's own writes.
    if (file->stamp_.identity.empty() || file->wrote_) file->RenewStamp();
    if (file->stamp_.identity.empty()) return;
    file->on_undone_ = nullptr;  // its pager is gone
    replaced = TakeOut(k, file->path_);
    if (!replaced && k.files.size() >= kMaxKept) {
      replaced = std::move(k.files.front());
      k.files.erase(k.files.begin());
    }
    k.files.push_back(std::move(file));
    // A process that ends inside a scope still closes them, so no lock file stays behind.
    static const bool at_exit = (std::atexit(ReleaseKept), true);
    (void)at_exit;
  }
}

// The kept file for `path` if nothing has changed it since it was kept; else closes it.
std::unique_ptr<File> File::TakeKept(const std::string& path) {
  std::unique_ptr<File> file;
  {
    std::lock_guard<std::mutex> lock(TheKept().mutex);
    file = TakeOut(TheKept(), path);
  }
  if (file && StampOf(path) != file->stamp_) file.reset();
  return file;
}

const FileStamp& File::RenewStamp() {
  stamp_ = os_.Stamp(path_);
  wrote_ = false;
  return stamp_;
}

const uint8_t* File::Head() {
  if (!head_read_) {
    ReadAt(0, kHeadSize, head_);
    head_read_ = true;
  }
  return head_;
}

std::unique_ptr<File> File::Open(const std::string& path, bool writable) {
  if (writable) {
    if (auto kept = TakeKept(path)) return kept;
  }
  std::error_code ec;
  const auto fs_path = PathFromUtf8(path);
  const auto status = std::filesystem::status(fs_path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    throw Error(errc::kFileNotFound, "Could not find file '" + path + "'.", "DAO.Workspace");
  }
  if (writable) {
    // A file without any write permission is read-only, as the attribute is on Windows,
    // even for an administrator.
    using std::filesystem::perms;
    const perms p = status.permissions();
    if ((p & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
      ThrowReadOnly();
  }
  std::unique_ptr<File> file(new File());
  if (writable) {
    file->lock_ = FileLock::Acquire(path, FileLock::Mode::kExclusive);
    Journal::RollBack(path);
    if (Journal::Enabled()) file->journal_ = std::make_unique<Journal>(path);
  } else {
    UndoUnfinishedChange(path);
  }
  file->path_ = path;
  file->writable_ = writable;
  if (!file->os_.Open(path, writable ? OsFile::Mode::kReadWrite : OsFile::Mode::kRead)) {
    ThrowCorrupt(path, "the file cannot be opened");
  }
  // Measured after a left-over change was undone, which may have cut the file.
  file->stamp_ = file->os_.Stamp(path);
  const int64_t end = file->stamp_.identity.empty() ? file->os_.Size() : static_cast<int64_t>(file->stamp_.size);
  if (end < 0) ThrowCorrupt(path, "the file's size cannot be read");
  const auto size = static_cast<uint64_t>(end);
  file->size_ = size;
  file->stream_size_ = size;
  return file;
}

void File::ReadAt(uint64_t offset, size_t count, uint8_t* out) const {
  if (offset > size_ || count > size_ - offset) {
    ThrowCorrupt(path_, "read of " + std::to_string(count) + " bytes at " +
                            std::to_string(offset) + " beyond the end of the file (" +
                            std::to_string(size_) + " bytes)");
  }
  // A read sees the change so far: a held-back write goes out first, journalled.
  if (!pending_.empty()) const_cast<File*>(this)->JournalPending();
  ReadRaw(offset, count, out);
}

void File::ReadRaw(uint64_t offset, size_t count, uint8_t* out) const {
  if (!os_.ReadAt(offset, out, count)) {
    ThrowCorrupt(path_, "short read at " + std::to_string(offset));
  }
}

// A change that writes one page needs no journal: one write of it is whole or not made at
// all, whenever the process is killed. So a change's writes are held back until it ends:
// one is then written alone; several have all their journal entries written in one go
// before the first of them (an insert, a row and its table's counts, costs one journal
// write instead of one per page). A read, a write over part of a held one, or too many
// held writes send them out journalled first.
void File::WriteAt(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  if (!writable_) ThrowReadOnly();
  if (failed_) ThrowCorrupt(path_, "an earlier change of this file failed and was undone");
  try {
    if (journal_ && !journal_->active() && held_ == 0 && Hold(offset, count, data, original)) {
      if (offset + count > size_) size_ = offset + count;
      return;
    }
    if (!pending_.empty()) JournalPending();
    Write(offset, count, data, original);
  } catch (...) {
    Abandon();
    throw;
  }
  if (offset + count > size_) size_ = offset + count;
}

bool File::Hold(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  constexpr size_t kMaxHeld = 32;
  for (PendingWrite& p : pending_) {
    if (p.offset == offset && p.data.size() == count) {
      // Written again: the file still holds what the first write found there.
      p.data.assign(data, data + count);
      return true;
    }
    if (offset < p.offset + p.data.size() && p.offset < offset + count) return false;
  }
  if (pending_.size() >= kMaxHeld) return false;
  PendingWrite& p = pending_.emplace_back();
  p.offset = offset;
  p.data.assign(data, data + count);
  if (original) p.original.assign(original, original + count);
  return true;
}

void File::JournalPending() {
  std::vector<PendingWrite> pending = std::move(pending_);
  pending_.clear();
  try {
    if (!journal_->active()) journal_->Begin(stream_size_);
    for (const PendingWrite& p : pending) {
      SaveOriginal(p.offset, p.data.size(), p.data.data(), p.original.empty() ? nullptr : p.original.data());
    }
    journal_->WriteOut();
    for (const PendingWrite& p : pending) WriteThrough(p.offset, p.data.size(), p.data.data());
  } catch (...) {
    Abandon();
    throw;
  }
}

void File::SaveOriginal(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  std::vector<uint8_t> read;
  const uint64_t inside = offset < stream_size_ ? std::min<uint64_t>(count, stream_size_ - offset) : 0;
  if (!original && inside > 0) {
    read.resize(static_cast<size_t>(inside));
    ReadRaw(offset, read.size(), read.data());
    original = read.data();
  }
  journal_->SaveChanged(offset, original, data, count);
}

void File::Write(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  if (journal_) {
    if (!journal_->active()) journal_->Begin(stream_size_);
    SaveOriginal(offset, count, data, original);
    journal_->WriteOut();
  }
  WriteThrough(offset, count, data);
}

void File::WriteThrough(uint64_t offset, size_t count, const uint8_t* data) {
  wrote_ = true;
  if (!os_.WriteAt(offset, data, count)) ThrowWriteFailed(path_, "write failed at " + std::to_string(offset));
  if (offset + count > stream_size_) stream_size_ = offset + count;
}

void File::Flush() {
  if (failed_) ThrowCorrupt(path_, "an earlier change of this file failed and was undone");
  if (pending_.size() == 1 && pending_[0].offset + pending_[0].data.size() <= stream_size_) {
    // A page inside the file is written over alone; one that grows the file is journalled,
    // so that a write the disk refuses half-way is cut off again.
    PendingWrite p = std::move(pending_[0]);
    pending_.clear();
    try {
      WriteThrough(p.offset, p.data.size(), p.data.data());
    } catch (...) {
      Abandon();
      throw;
    }
  } else if (!pending_.empty()) {
    JournalPending();
  }
  if (journal_ && held_ == 0) journal_->End();
}

void File::Release(bool done) {
  if (--held_ > 0) return;
  if (done) Flush();
  else if (journal_ && journal_->active()) Abandon();
}

// Undoes the open change from the journal and refuses further writes: the caches above
// hold the abandoned bytes.
void File::Abandon() {
  failed_ = true;
  os_.Close();
  if (!pending_.empty()) {
    // Never written: the file is as it was.
    pending_.clear();
    size_ = stream_size_;
  }
  if (!journal_ || !journal_->active()) return;
  size_ = journal_->original_size();
  journal_.reset();  // an open change keeps its journal file
  Journal::RollBack(path_);
  if (on_undone_) on_undone_();
}

}  // namespace tolvane::jet
