// The lock a process holds on a database while it writes it, so that two processes never
// change one file at once. It lives on a lock file beside the database (`name.ldb` for
// `name.mdb`, the name Access uses), not on the database itself: the component database is
// replaced by a rename, and a lock on the old file would not guard the new one. A process
// holds at most one lock file per database; nested holders of the same process share it.
// On Windows the lock file is opened as Access opens its own (shared read and write) and
// locked with LockFileEx; on POSIX with fcntl. The lock file goes when its last holder
// lets go.
#pragma once

#include <memory>
#include <string>

namespace tolvane::jet {

class FileLock {
 public:
  enum class Mode { kShared, kExclusive };

  // Waits up to `wait_ms` for the lock (Options::lock_wait_ms), then fails with 3045 (file
  // already in use).
  static std::unique_ptr<FileLock> Acquire(const std::string& database_path, Mode mode, int wait_ms);
  // The lock if it can be had at once; null when another process holds it.
  static std::unique_ptr<FileLock> TryAcquire(const std::string& database_path, Mode mode);
  // Whether this process holds a lock on the database (then its journal is live, not left
  // behind by a dead writer).
  static bool HeldHere(const std::string& database_path);

  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  static std::string LockFileName(const std::string& database_path);

  struct Entry;  // one lock file as this process holds it

 private:
  FileLock(std::shared_ptr<Entry> entry, Mode mode) : entry_(std::move(entry)), mode_(mode) {}
  std::shared_ptr<Entry> entry_;
  Mode mode_;
};

}  // namespace tolvane::jet
