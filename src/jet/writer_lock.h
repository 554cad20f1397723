// The writers' lock of a database, held by a step outside the engine that must not meet a
// half-done change of another process, such as copying the file (see page/lock.h).
#pragma once

#include <memory>
#include <string>

#include "jet/base/options.h"
#include "jet/page/lock.h"

namespace tolvane::jet {

// Held while it lives; 3045 when another process writes the file past the options' wait.
class WriterLock {
 public:
  explicit WriterLock(const std::string& database_path, const Options& options = Options())
      : lock_(FileLock::Acquire(database_path, FileLock::Mode::kExclusive, options.lock_wait_ms)) {}

 private:
  std::unique_ptr<FileLock> lock_;
};

}  // namespace tolvane::jet
