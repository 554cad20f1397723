/*
 * Opens a database file through OsFile and turns its failures into the engine's: a file held by
 * another program is "in use", any other failure to open, measure or read fully is corruption. The
 * size is taken at open and grown by each write, while the stamp is taken at open and again by
 * RenewStamp.
 */
#include "jet/page/file_io.h"

#include "jet/base/error.h"

namespace tolvane::jet {

void FileIo::Open(const std::string& path, bool writable, int wait_ms) {
  path_ = path;
  const OsFile::Opened opened =
      os_.OpenWaiting(path, writable ? OsFile::Mode::kReadWrite : OsFile::Mode::kRead, wait_ms);
  // Held by another program is no damage.
  if (opened == OsFile::Opened::kInUse) {
    ThrowInUse(path, std::string("another program has the file open and does not let it be ") +
                         (writable ? "written" : "read"));
  }
  if (opened != OsFile::Opened::kOk) ThrowCorrupt(path, "the file cannot be opened");
  stamp_ = os_.Stamp();
  // An empty identity means the stamp could not be taken, so the size is asked for separately;
  // otherwise the stamp's own size is used.
  const int64_t end = stamp_.identity.empty() ? os_.Size() : static_cast<int64_t>(stamp_.size);
  if (end < 0) ThrowCorrupt(path, "the file's size cannot be read");
  size_ = static_cast<uint64_t>(end);
}

const FileStamp& FileIo::RenewStamp() {
  stamp_ = os_.Stamp();
  // Only writes after this new stamp count for wrote_since_stamp.
  wrote_ = false;
  return stamp_;
}

void FileIo::Read(uint64_t offset, size_t count, uint8_t* out) const {
  if (!os_.ReadAt(offset, out, count)) {
    ThrowCorrupt(path_, "short read at " + std::to_string(offset));
  }
}

void FileIo::Write(uint64_t offset, size_t count, const uint8_t* data) {
  // Set before the write, so a write that fails part-way still marks the stamp as stale.
  wrote_ = true;
  if (!os_.WriteAt(offset, data, count)) ThrowWriteFailed(path_, "write failed at " + std::to_string(offset));
  if (offset + count > size_) size_ = offset + count;
}

}  // namespace tolvane::jet
