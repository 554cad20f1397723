// An open file read and written at offsets, one system call a read or write where the
// system has positional I/O: the engine reopens its databases thousands of times a run and
// journals every change, so a seek before each call would double its system time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/page/file_stamp.h"

#ifdef _WIN32
#include <fstream>
#endif

namespace tolvane::jet {

class OsFile {
 public:
  enum class Mode { kRead, kReadWrite, kCreateTruncate };

  OsFile() = default;
  ~OsFile() { Close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // False when the file cannot be opened.
  bool Open(const std::string& utf8_path, Mode mode);
  bool is_open() const;
  void Close();

  // Whole reads and writes only: false on any shortfall (errno tells why on POSIX). A
  // write has reached the system when it returns.
  bool ReadAt(uint64_t offset, void* out, size_t count) const;
  bool WriteAt(uint64_t offset, const void* data, size_t count);
  // The size, or -1.
  int64_t Size() const;
  // The stamp of the open file (`path` is its name, needed where a stamp is taken by name);
  // an empty identity when it cannot be read.
  FileStamp Stamp(const std::string& path) const;

 private:
#ifdef _WIN32
  mutable std::fstream stream_;
#else
  int fd_ = -1;
#endif
};

}  // namespace tolvane::jet
