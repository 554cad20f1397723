// Files kept open between a close and the next open of the same path (under File,
// file.h): the program reopens one database for every row it makes, and making and
// removing the lock file each time would be most of the work.
#pragma once

#include <memory>
#include <string>

#include "jet/base/options.h"

namespace tolvane::jet {

class File;

// While one lives, a database file that was opened for writing and is closed stays open,
// its lock held, and the next open of the same path for writing takes it up again if the
// file's stamp is unchanged (and it was opened with the same options). When the last scope
// ends (or the process exits), the kept files are closed and their lock files go.
class ReopenScope {
 public:
  ReopenScope();
  ~ReopenScope();
  ReopenScope(const ReopenScope&) = delete;
  ReopenScope& operator=(const ReopenScope&) = delete;
};

// Keeps `file` (opened for writing, its change ended) for the next open of its path while
// a scope lives; else, or when its stamp cannot be taken, it is closed.
void KeepForReopen(std::unique_ptr<File> file);
// The kept file of `path` if nothing has changed the file since it was kept and it was
// opened with `options`; null when there is none (a kept one that does not fit is closed).
std::unique_ptr<File> TakeKeptFile(const std::string& path, const Options& options);

}  // namespace tolvane::jet
