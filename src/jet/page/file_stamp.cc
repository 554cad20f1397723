#include "jet/page/file_stamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tolvane::jet {

#ifdef _WIN32

std::wstring WidePath(const std::string& utf8_path) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8_path.data(), static_cast<int>(utf8_path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8_path.data(), static_cast<int>(utf8_path.size()), wide.data(), n);
  return wide;
}

FileStamp StampOf(const std::string& path) {
  // No access asked for: no share mode of another program's open refuses this one.
  const HANDLE h =
      CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  FileStamp s = StampOfHandle(h);
  CloseHandle(h);
  return s;
}

namespace {

// The file's index number on its volume. FileIdInfo would add the volume's serial number,
// which Wine fetches from its mount manager on every call; the path a stamp is taken for
// fixes the volume anyway.
bool FileIndex(HANDLE h, uint64_t& index) {
  struct IoStatus {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  };
  using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  static const Query query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr int kFileInternalInformation = 6;
  LARGE_INTEGER number{};
  IoStatus io{};
  if (!query || query(h, &io, &number, sizeof number, kFileInternalInformation) < 0) return false;
  index = static_cast<uint64_t>(number.QuadPart);
  return true;
}

}  // namespace

FileStamp StampOfHandle(void* handle) {
  const HANDLE h = static_cast<HANDLE>(handle);
  uint64_t index = 0;
  FILE_BASIC_INFO times{};
  LARGE_INTEGER size{};
  if (!FileIndex(h, index) || !GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times) ||
      !GetFileSizeEx(h, &size)) {
    return {};
  }
  FileStamp s;
  s.identity = std::to_string(index);
  s.size = static_cast<uint64_t>(size.QuadPart);
  // Ticks of 100 ns.
  s.modified_ns = times.LastWriteTime.QuadPart * 100;
  s.changed_ns = times.ChangeTime.QuadPart * 100;
  return s;
}

#else

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampOfStatus(&st);
}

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
