#include "jet/page/file_stamp.h"

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

namespace tolvane::jet {

FileStamp StampOf(const std::string& path) {
  FileStamp s;
#ifdef _WIN32
  // No inode here: the absolute path names the file, and size and time tell its version.
  std::error_code ec;
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  const auto size = std::filesystem::file_size(p, ec);
  if (ec) return s;
  const auto time = std::filesystem::last_write_time(p, ec);
  if (ec) return s;
  const auto absolute = std::filesystem::absolute(p, ec).lexically_normal().u8string();
  s.identity.assign(absolute.begin(), absolute.end());
  s.size = size;
  s.modified_ns = static_cast<int64_t>(time.time_since_epoch().count());
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s = StampOfStatus(&st);
#endif
  return s;
}

#ifndef _WIN32
FileStamp StampOfStatus(const void* status) {
  const auto& st = *static_cast<const struct stat*>(status);
  FileStamp s;
  s.identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  // Unlike the modification time, no one can set this one back.
  s.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}
#endif

}  // namespace tolvane::jet
