// Which version of a file is on disk: its identity, size and times. Another process's
// write changes the stamp, so whatever was read under one stamp holds while it is unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::jet {

struct FileStamp {
  std::string identity;  // device and inode (volume and file index on Windows)
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp& o) const {
    return identity == o.identity && size == o.size && modified_ns == o.modified_ns && changed_ns == o.changed_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file at `path`; an empty identity when it cannot be read.
FileStamp StampOf(const std::string& path);

#ifdef _WIN32
// The stamp of an open file's HANDLE (given as void* to keep <windows.h> out of the header),
// in one call.
FileStamp StampOfHandle(void* handle);
// A UTF-8 path as the system's wide calls take it.
std::wstring WidePath(const std::string& utf8_path);
#else
// The stamp of a `struct stat` (given as void* to keep <sys/stat.h> out of the header).
FileStamp StampOfStatus(const void* status);
#endif

}  // namespace tolvane::jet
