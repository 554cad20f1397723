#include "jet/page/os_file.h"

#ifdef _WIN32
#include <windows.h>

#include <map>
#include <mutex>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <thread>

namespace tolvane::jet {

OsFile::Opened OsFile::OpenWaiting(const std::string& utf8_path, Mode mode, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const Opened opened = Open(utf8_path, mode);
    if (opened != Opened::kInUse || std::chrono::steady_clock::now() >= deadline) return opened;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

#ifdef _WIN32

namespace {

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// At most this much per ReadFile / WriteFile, whose counts are 32 bits.
constexpr size_t kMaxCall = size_t{1} << 30;

}  // namespace

// One system handle, shared by this process's opens of a file for writing.
struct OsFile::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string path;  // registered for writing under this name; empty when not
  ~Handle();
};

namespace {

// This process's handles on files open for writing, by path, shared by every open of it
// (each an OsFile::Handle).
struct Writers {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<void>> handles;
};
Writers& TheWriters() {
  static Writers* w = new Writers();  // outlives the statics that might close a file
  return *w;
}

}  // namespace

OsFile::Handle::~Handle() {
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (path.empty()) return;
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.handles.find(path);
  if (it != w.handles.end() && it->second.expired()) w.handles.erase(it);
}

OsFile::Opened OsFile::Open(const std::string& utf8_path, Mode mode) {
  Close();
  Writers& w = TheWriters();
  std::unique_lock<std::mutex> lock(w.mutex);
  if (mode != Mode::kCreateTruncate) {
    // Reading a file this process writes takes the writers' handle: no second open.
    auto it = w.handles.find(utf8_path);
    if (it != w.handles.end()) {
      if (auto shared = it->second.lock()) {
        handle_ = std::static_pointer_cast<Handle>(shared);
        writable_ = mode == Mode::kReadWrite;
        return Opened::kOk;
      }
    }
  }
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        disposition = OPEN_EXISTING;
  if (mode == Mode::kReadWrite) {
    access |= GENERIC_WRITE;
    share = FILE_SHARE_READ;
  } else if (mode == Mode::kReadRefusingWriters) {
    share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  } else if (mode == Mode::kCreateTruncate) {
    // The journal: kept apart by the database's lock, and removed while open elsewhere.
    access |= GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  }
  const HANDLE h =
      CreateFileW(WidePath(utf8_path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Opened::kInUse : Opened::kFailed;
  }
  // A read or write at an offset that succeeds at once needs no completion notice; without
  // this, Wine asks its server for one on every call.
  SetFileCompletionNotificationModes(h, FILE_SKIP_COMPLETION_PORT_ON_SUCCESS | FILE_SKIP_SET_EVENT_ON_HANDLE);
  auto handle = std::make_shared<Handle>();
  handle->h = h;
  if (mode == Mode::kReadWrite) {
    handle->path = utf8_path;
    w.handles[utf8_path] = handle;
  }
  handle_ = std::move(handle);
  writable_ = mode != Mode::kRead;
  return Opened::kOk;
}

bool OsFile::is_open() const { return handle_ != nullptr; }

void OsFile::Close() {
  handle_.reset();
  writable_ = false;
}

bool OsFile::ReadAt(uint64_t offset, void* out, size_t count) const {
  if (!handle_) return false;
  auto* p = static_cast<char*>(out);
  while (count > 0) {
    OVERLAPPED o = At(offset);
    DWORD n = 0;
    if (!ReadFile(handle_->h, p, static_cast<DWORD>(std::min(count, kMaxCall)), &n, &o) || n == 0) return false;
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}

bool OsFile::WriteAt(uint64_t offset, const void* data, size_t count) {
  if (!handle_ || !writable_) return false;
  auto* p = static_cast<const char*>(data);
  while (count > 0) {
    OVERLAPPED o = At(offset);
    DWORD n = 0;
    if (!WriteFile(handle_->h, p, static_cast<DWORD>(std::min(count, kMaxCall)), &n, &o) || n == 0) {
      const DWORD error = GetLastError();
      errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || n == 0 ? ENOSPC : EIO;
      return false;
    }
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}

bool OsFile::Truncate(uint64_t size) {
  if (!handle_ || !writable_) return false;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handle_->h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

int64_t OsFile::Size() const {
  LARGE_INTEGER size{};
  return handle_ && GetFileSizeEx(handle_->h, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

FileStamp OsFile::Stamp() const { return handle_ ? StampOfHandle(handle_->h) : FileStamp{}; }

FileStamp OsFile::StampAtPath(const std::string& path) const {
  // Open for writing, the file shares neither writing nor deletion: the name still names it.
  if (handle_ && !handle_->path.empty() && handle_->path == path) return Stamp();
  return StampOf(path);
}

#else

OsFile::Opened OsFile::Open(const std::string& utf8_path, Mode mode) {
  Close();
  const bool read_only = mode == Mode::kRead || mode == Mode::kReadRefusingWriters;
  int flags = O_CLOEXEC | (read_only ? O_RDONLY : O_RDWR);
  if (mode == Mode::kCreateTruncate) flags |= O_CREAT | O_TRUNC;
  do {
    fd_ = ::open(utf8_path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0 ? Opened::kOk : Opened::kFailed;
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

bool OsFile::Truncate(uint64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

int64_t OsFile::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

FileStamp OsFile::Stamp() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? StampOfStatus(&st) : FileStamp{};
}

// Another process may have put a new file in its place: only the name tells.
FileStamp OsFile::StampAtPath(const std::string& path) const { return StampOf(path); }

#endif

}  // namespace tolvane::jet
