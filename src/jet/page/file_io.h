// The I/O of an open database file, under File (file.h): reads and writes at offsets
// through the system (os_file.h) with their failures turned into the engine's, the size
// the file now holds and the file's stamp. No bounds, journal or lock here: File adds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/page/file_stamp.h"
#include "jet/page/os_file.h"

namespace tolvane::jet {

class FileIo {
 public:
  FileIo() = default;
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;

  // Opens `path` and measures it: 3049 when it cannot be opened or its size read, 3045
  // when another program holds it so that it cannot be opened so (Windows), after waiting
  // up to `wait_ms` for it to let go.
  void Open(const std::string& path, bool writable, int wait_ms);
  bool is_open() const { return os_.is_open(); }
  void Close() { os_.Close(); }

  const std::string& path() const { return path_; }
  // What the file holds now.
  uint64_t size() const { return size_; }
  // The file's version as opened, or as last renewed.
  const FileStamp& stamp() const { return stamp_; }
  // Takes the stamp again, after this file's own writes changed it.
  const FileStamp& RenewStamp();
  // The stamp of the file its path names now (os_file.h: without a look-up where it can).
  FileStamp StampAtPath() const { return os_.StampAtPath(path_); }
  // Written since the stamp was taken.
  bool wrote_since_stamp() const { return wrote_; }

  // `count` bytes at `offset`; a short read is the failure 3049.
  void Read(uint64_t offset, size_t count, uint8_t* out) const;
  // Writes `count` bytes at `offset`, growing the file when they end past it.
  void Write(uint64_t offset, size_t count, const uint8_t* data);

 private:
  std::string path_;
  uint64_t size_ = 0;
  FileStamp stamp_;
  bool wrote_ = false;
  OsFile os_;
};

}  // namespace tolvane::jet
