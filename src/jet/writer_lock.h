// The writers' lock of a database, held by a step outside the engine that must not meet a
// half-done change of another process, such as copying the file (see page/lock.h). On
// Windows it also holds the file itself open so that no other program can write it
// meanwhile (page/os_file.h), though it may still be replaced by a rename.
#pragma once

#include <memory>
#include <string>

#include "jet/base/options.h"
#include "jet/page/lock.h"
#include "jet/page/os_file.h"

namespace tolvane::jet {

// Held while it lives; 3045 naming the file when another process writes it (or, on Windows,
// another program holds it open for writing) past the options' wait. A file that is not
// there is only locked.
class WriterLock {
 public:
  explicit WriterLock(const std::string& database_path, const Options& options = Options());
  // Closes the file, keeping the lock: a file held open cannot be replaced by a rename
  // under Wine, whatever it shares.
  void LetFileGo() { file_.Close(); }

 private:
  std::unique_ptr<FileLock> lock_;
  OsFile file_;
};

}  // namespace tolvane::jet
