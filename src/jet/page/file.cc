#include "jet/page/file.h"

#include <filesystem>
#include <system_error>

#include "jet/base/error.h"

namespace tolvane::jet {

namespace {

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

[[noreturn]] void ThrowReadOnly() {
  throw Error(3027, "Cannot update.  Database or object is read-only.", "DAO.Database");
}

}  // namespace

File::~File() {
  if (journal_.active()) {
    try {
      Abandon();
    } catch (...) {
      // The journal stays; the next open undoes the change.
    }
  }
}

bool File::Keepable() const {
  return writable_ && !failed_ && held_.empty() && scopes_ == 0 && !journal_.active() && io_.is_open();
}

void File::Close(std::unique_ptr<File> file) {
  if (!file || !file->Keepable() || file->options_.plain_path) return;
  KeepForReopen(std::move(file));
}

const uint8_t* File::Head() {
  if (!head_read_) {
    ReadAt(0, kHeadSize, head_);
    head_read_ = true;
  }
  return head_;
}

std::unique_ptr<File> File::Open(const std::string& path, bool writable, const Options& options) {
  if (writable) {
    if (auto kept = TakeKeptFile(path, options)) return kept;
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
    if ((p & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none) ThrowReadOnly();
  }
  std::unique_ptr<File> file(new File());
  file->options_ = options;
  if (writable) {
    file->lock_ = FileLock::Acquire(path, FileLock::Mode::kExclusive, options.lock_wait_ms);
    ChangeJournal::UndoLeftOver(path);
    if (options.journal) file->journal_ = ChangeJournal(path);
  } else {
    ChangeJournal::UndoUnfinishedChange(path);
  }
  file->writable_ = writable;
  // Measured after a left-over change was undone, which may have cut the file.
  file->io_.Open(path, writable, options.lock_wait_ms);
  file->size_ = file->io_.size();
  return file;
}

void File::ReadAt(uint64_t offset, size_t count, uint8_t* out) const {
  if (offset > size_ || count > size_ - offset) {
    ThrowCorrupt(path(), "read of " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                             " beyond the end of the file (" + std::to_string(size_) + " bytes)");
  }
  // A read sees the change so far: a held-back write goes out first, journalled.
  if (!held_.empty()) const_cast<File*>(this)->JournalHeld();
  io_.Read(offset, count, out);
}

// A change's writes are held back until it ends (held_writes.h). A read, a write over part
// of a held one, or too many held writes send them out journalled first.
void File::WriteAt(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  if (!writable_) ThrowReadOnly();
  if (failed_) ThrowCorrupt(path(), "an earlier change of this file failed and was undone");
  try {
    if (journal_.enabled() && !journal_.active() && scopes_ == 0 && held_.Hold(offset, count, data, original)) {
      if (offset + count > size_) size_ = offset + count;
      return;
    }
    if (!held_.empty()) JournalHeld();
    Write(offset, count, data, original);
  } catch (...) {
    Abandon();
    throw;
  }
  if (offset + count > size_) size_ = offset + count;
}

void File::JournalHeld() {
  const std::vector<HeldWrite> held = held_.TakeAll();
  try {
    for (const HeldWrite& w : held) journal_.Save(io_, w.offset, w.data.size(), w.data.data(), w.original_or_null());
    journal_.WriteOut();
    for (const HeldWrite& w : held) io_.Write(w.offset, w.data.size(), w.data.data());
  } catch (...) {
    Abandon();
    throw;
  }
}

void File::Write(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  if (journal_.enabled()) {
    journal_.Save(io_, offset, count, data, original);
    journal_.WriteOut();
  }
  io_.Write(offset, count, data);
}

void File::Flush() {
  if (failed_) ThrowCorrupt(path(), "an earlier change of this file failed and was undone");
  if (held_.size() == 1 && held_.front().offset + held_.front().data.size() <= io_.size()) {
    // A page inside the file is written over alone; one that grows the file is journalled,
    // so that a write the disk refuses half-way is cut off again.
    const HeldWrite w = held_.TakeOnly();
    try {
      io_.Write(w.offset, w.data.size(), w.data.data());
    } catch (...) {
      Abandon();
      throw;
    }
  } else if (!held_.empty()) {
    JournalHeld();
  }
  if (scopes_ == 0) journal_.End();
}

void File::Release(bool done) {
  if (--scopes_ > 0) return;
  if (done)
    Flush();
  else if (journal_.active())
    Abandon();
}

// Undoes the open change from the journal and refuses further writes: the caches above
// hold the abandoned bytes.
void File::Abandon() {
  failed_ = true;
  io_.Close();
  if (!held_.empty()) {
    // Never written: the file is as it was.
    held_.Clear();
    size_ = io_.size();
  }
  if (!journal_.active()) return;
  size_ = journal_.Undo(path());
  if (on_undone_) on_undone_();
}

}  // namespace tolvane::jet
