#include "jet/page/lock.h"

#include <chrono>
#include <map>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "jet/base/error.h"
#include "jet/page/file_stamp.h"

namespace tolvane::jet {

struct FileLock::Entry {
  std::string path;
  int shared = 0;
  int exclusive = 0;
  enum { kNone, kShared, kExclusive } held = kNone;
#ifdef _WIN32
  HANDLE handle = INVALID_HANDLE_VALUE;
#else
  int fd = -1;
#endif
};

namespace {

using Entry = FileLock::Entry;

std::map<std::string, std::weak_ptr<Entry>>& Registry() {
  static std::map<std::string, std::weak_ptr<Entry>> registry;
  return registry;
}

[[noreturn]] void ThrowLockHeld(const std::string& database) {
  ThrowInUse(database, "another process holds the lock file " + FileLock::LockFileName(database));
}

// A lock file that cannot be made (a read-only folder) is no conflict to wait for.
[[noreturn]] void ThrowNoLockFile(const std::string& lock_file) {
  throw Error(3051,
              "The Microsoft Jet database engine cannot open the file '" + lock_file +
                  "'.  It is already opened exclusively by another user, or you need "
                  "permission to view its data.",
              "DAO.Workspace", "the lock file cannot be created");
}

#ifdef _WIN32
bool OpenLockFile(Entry& e) {
  if (e.handle != INVALID_HANDLE_VALUE) return true;
  // Shared for reading and writing as Access shares its own; deleted with its last handle.
  e.handle = CreateFileW(WidePath(e.path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (e.handle != INVALID_HANDLE_VALUE) return true;
  const DWORD error = GetLastError();
  // "Access denied" for a file that is there: it is being deleted, or Access holds it
  // without sharing deletion. For one that is not, the folder forbids making it.
  const bool exists = GetFileAttributesW(WidePath(e.path).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && exists)) return false;
  ThrowNoLockFile(e.path);
}

void Unlock(Entry& e) {
  if (e.held == Entry::kNone) return;
  OVERLAPPED o{};
  UnlockFileEx(e.handle, 0, 1, 0, &o);
  e.held = Entry::kNone;
}

bool TryLock(Entry& e, bool exclusive) {
  if (!OpenLockFile(e)) return false;
  Unlock(e);  // a handle cannot change its own lock in place
  OVERLAPPED o{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!LockFileEx(e.handle, flags, 0, 1, 0, &o)) return false;
  e.held = exclusive ? Entry::kExclusive : Entry::kShared;
  return true;
}

void Close(Entry& e) {
  Unlock(e);
  if (e.handle != INVALID_HANDLE_VALUE) CloseHandle(e.handle);
  e.handle = INVALID_HANDLE_VALUE;
}
#else
bool SetLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return ::fcntl(fd, F_SETLK, &fl) == 0;
}

// The descriptor must name the file that is at the path now: a holder that went away may
// have removed the file this one was opened on.
bool StillThere(const Entry& e) {
  struct stat a {
  }, b{};
  return ::fstat(e.fd, &a) == 0 && ::stat(e.path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool TryLock(Entry& e, bool exclusive) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (e.fd < 0) {
      e.fd = ::open(e.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (e.fd < 0) ThrowNoLockFile(e.path);
    }
    if (!SetLock(e.fd, exclusive ? F_WRLCK : F_RDLCK)) return false;
    if (StillThere(e)) {
      e.held = exclusive ? Entry::kExclusive : Entry::kShared;
      return true;
    }
    ::close(e.fd);
    e.fd = -1;
    e.held = Entry::kNone;
  }
  return false;
}

void Close(Entry& e) {
  if (e.fd < 0) return;
  // The last holder anywhere removes the lock file; one that others still hold stays.
  if (SetLock(e.fd, F_WRLCK) && StillThere(e)) ::unlink(e.path.c_str());
  ::close(e.fd);  // releases the lock
  e.fd = -1;
  e.held = Entry::kNone;
}
#endif

}  // namespace

std::string FileLock::LockFileName(const std::string& database_path) {
  const size_t slash = database_path.find_last_of("/\\");
  const size_t dot = database_path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return database_path.substr(0, dot) + ".ldb";
  return database_path + ".ldb";
}

std::unique_ptr<FileLock> FileLock::Acquire(const std::string& database_path, Mode mode, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (auto lock = TryAcquire(database_path, mode)) return lock;
    if (std::chrono::steady_clock::now() >= deadline) ThrowLockHeld(database_path);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::unique_ptr<FileLock> FileLock::TryAcquire(const std::string& database_path, Mode mode) {
  const std::string name = LockFileName(database_path);
  std::shared_ptr<Entry> entry = Registry()[name].lock();
  if (!entry) {
    entry = std::make_shared<Entry>();
    entry->path = name;
    Registry()[name] = entry;
  }
  const bool exclusive = mode == Mode::kExclusive;
  const bool covered = entry->held == Entry::kExclusive || (!exclusive && entry->held == Entry::kShared);
  if (!covered && !TryLock(*entry, exclusive)) {
    // Back to what this process held before, or nothing.
    if (entry->shared > 0) TryLock(*entry, false);
    if (entry->shared == 0 && entry->exclusive == 0) Close(*entry);
    return nullptr;
  }
  (exclusive ? entry->exclusive : entry->shared)++;
  return std::unique_ptr<FileLock>(new FileLock(entry, mode));
}

bool FileLock::HeldHere(const std::string& database_path) {
  auto it = Registry().find(LockFileName(database_path));
  if (it == Registry().end()) return false;
  auto entry = it->second.lock();
  return entry && entry->held != Entry::kNone;
}

FileLock::~FileLock() {
  Entry& e = *entry_;
  (mode_ == Mode::kExclusive ? e.exclusive : e.shared)--;
  if (e.exclusive == 0 && e.shared == 0) {
    Close(e);
    Registry().erase(e.path);
  } else if (e.exclusive == 0 && e.held == Entry::kExclusive) {
    TryLock(e, false);  // others of this process read on
  }
}

}  // namespace tolvane::jet
