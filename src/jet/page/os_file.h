// An open file read and written at offsets, one system call a read or write where the
// system has positional I/O: the engine reopens its databases thousands of times a run and
// journals every change, so a seek before each call would double its system time.
//
// On Windows the file's share mode keeps other programs from writing what the engine
// writes: a file opened for writing shares only reading, so no other program can write it
// (or replace it) while it is open, and one that another program holds open for writing
// cannot be opened for writing (kInUse). A file opened for reading shares everything. The
// opens of one file for writing in this process share one handle, which no share mode
// refuses to itself. On POSIX nothing is refused here; the lock file (lock.h) keeps
// writers apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "jet/page/file_stamp.h"

namespace tolvane::jet {

class OsFile {
 public:
  // kReadRefusingWriters reads, and while it is open no other program can open the file for
  // writing, though it may be replaced by a rename (Windows; a plain read elsewhere).
  enum class Mode { kRead, kReadWrite, kCreateTruncate, kReadRefusingWriters };
  enum class Opened { kOk, kInUse, kFailed };

  OsFile() = default;
  ~OsFile() { Close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // kInUse when another program holds the file so that it cannot be opened so (Windows).
  Opened Open(const std::string& utf8_path, Mode mode);
  // The same, tried again while the file is in use, up to `wait_ms` (Options::lock_wait_ms,
  // as the lock file is waited for).
  Opened OpenWaiting(const std::string& utf8_path, Mode mode, int wait_ms);
  bool is_open() const;
  void Close();

  // Whole reads and writes only: false on any shortfall (errno tells why on POSIX, and is
  // ENOSPC for a full disk on Windows). A write has reached the system when it returns.
  bool ReadAt(uint64_t offset, void* out, size_t count) const;
  bool WriteAt(uint64_t offset, const void* data, size_t count);
  // Cuts or grows the file to `size` bytes.
  bool Truncate(uint64_t size);
  // The size, or -1.
  int64_t Size() const;
  // The stamp of the open file; an empty identity when it cannot be read.
  FileStamp Stamp() const;
  // The stamp of the file `path` names now. Where this file, open for writing, keeps any
  // other program from changing or replacing it (Windows), that is its own stamp, taken
  // without a look-up by name.
  FileStamp StampAtPath(const std::string& path) const;

 private:
#ifdef _WIN32
  struct Handle;
  std::shared_ptr<Handle> handle_;
  bool writable_ = false;
#else
  int fd_ = -1;
#endif
};

}  // namespace tolvane::jet
