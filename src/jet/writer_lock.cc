/*
 * Takes the exclusive lock before opening the file refusing other writers, each waiting up to the
 * options' wait.
 */
#include "jet/writer_lock.h"

#include "jet/base/error.h"

namespace tolvane::jet {

WriterLock::WriterLock(const std::string& database_path, const Options& options)
    : lock_(FileLock::Acquire(database_path, FileLock::Mode::kExclusive, options.lock_wait_ms)) {
  if (file_.OpenWaiting(database_path, OsFile::Mode::kReadRefusingWriters, options.lock_wait_ms) ==
      OsFile::Opened::kInUse) {
    // Throwing releases the lock already taken.
    ThrowInUse(database_path, "another program has the file open for writing");
  }
}

}  // namespace tolvane::jet
