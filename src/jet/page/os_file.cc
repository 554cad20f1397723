#include "jet/page/os_file.h"

#ifdef _WIN32
#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tolvane::jet {

#ifdef _WIN32

bool OsFile::Open(const std::string& utf8_path, Mode mode) {
  Close();
  auto flags = std::ios::binary | std::ios::in;
  if (mode != Mode::kRead) flags |= std::ios::out;
  if (mode == Mode::kCreateTruncate) flags |= std::ios::trunc;
  stream_.open(std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end())), flags);
  return static_cast<bool>(stream_);
}

bool OsFile::is_open() const { return stream_.is_open(); }

void OsFile::Close() {
  if (stream_.is_open()) stream_.close();
}

bool OsFile::ReadAt(uint64_t offset, void* out, size_t count) const {
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
  return static_cast<size_t>(stream_.gcount()) == count;
}

bool OsFile::WriteAt(uint64_t offset, const void* data, size_t count) {
  stream_.clear();
  stream_.seekp(static_cast<std::streamoff>(offset));
  stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  stream_.flush();
  return static_cast<bool>(stream_);
}

int64_t OsFile::Size() const {
  stream_.clear();
  stream_.seekg(0, std::ios::end);
  const std::streamoff end = stream_.tellg();
  return stream_ ? static_cast<int64_t>(end) : -1;
}

FileStamp OsFile::Stamp(const std::string& path) const { return StampOf(path); }

#else

bool OsFile::Open(const std::string& utf8_path, Mode mode) {
  Close();
  int flags = O_CLOEXEC | (mode == Mode::kRead ? O_RDONLY : O_RDWR);
  if (mode == Mode::kCreateTruncate) flags |= O_CREAT | O_TRUNC;
  do {
    fd_ = ::open(utf8_path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool OsFile::is_open() const { return fd_ >= 0; }

void OsFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OsFile::ReadAt(uint64_t offset, void* out, size_t count) const {
  auto* p = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool OsFile::WriteAt(uint64_t offset, const void* data, size_t count) {
  auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

int64_t OsFile::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

FileStamp OsFile::Stamp(const std::string&) const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? StampOfStatus(&st) : FileStamp{};
}

#endif

}  // namespace tolvane::jet
