// Windows side of the platform: the process, files, message boxes and the hidden window
// that receives close requests.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <string>

#include "errors/failure.h"
#include "platform/platform.h"

namespace tolvane::platform {
namespace {

// Two calls: the first, with a null buffer, returns the length, the second fills the buffer. An
// empty string returns at once, as a zero-length input makes the conversion fail.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The reverse of Wide, with the same two-call sizing and the same early return on empty input.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Maps a Windows error code to the program's Failure; sharing and lock violations count as
// permission denied, and any other code becomes the general access error.
Failure FileFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return Failure(err::kFileNotFound, "Tolvane_Config", "File not found");
    case ERROR_PATH_NOT_FOUND:
      return Failure(err::kPathNotFound, "Tolvane_Config", "Path not found");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Failure(err::kPermissionDenied, "Tolvane_Config", "Permission denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure(61, "Tolvane_Config", "Disk full");
    default:
      return Failure(err::kPathFileAccess, "Tolvane_Config", "Path/File access error");
  }
}

class WinProcess : public Process {
 public:
  WinProcess() {
    // 32768 wide characters hold the longest extended-length path; GetModuleFileNameW returns the
    // count of characters copied.
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    std::string exe = Utf8(buf.substr(0, n));
    size_t slash = exe.find_last_of('\\');
    // Example: "C:\Tools\cfg.exe" gives folder "C:\Tools" and name "cfg"; "C:\cfg.exe" gives "C:",
    // which this line's end turns into "C:\".
    folder_ = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    if (folder_.size() == 2 && folder_[1] == ':') folder_ += '\\';  // a drive root keeps its backslash
    name_ = slash == std::string::npos ? exe : exe.substr(slash + 1);
    size_t dot = name_.rfind('.');
    if (dot != std::string::npos && dot > 0) name_ = name_.substr(0, dot);

    // The command line less the program's own name, as the original runtime gave it.
    std::wstring line = GetCommandLineW();
    size_t i = 0;
    // A quoted program path ends at the next quote, so blanks inside it do not end it; an unclosed
    // quote takes the whole line. Example: "\"C:\P F\t.exe\"  /a b" leaves "/a b".
    if (!line.empty() && line[0] == L'"') {
      size_t close = line.find(L'"', 1);
      i = close == std::wstring::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    command_line_ = Utf8(line.substr(i));

    // The block is a run of null-terminated entries; a wstring built from its start stops at the
    // first null and keeps only the first entry.
    if (LPWCH env = GetEnvironmentStringsW()) {
      first_env_ = Utf8(std::wstring(env));
      FreeEnvironmentStringsW(env);
    }
  }
  std::string ProgramFolder() override { return folder_; }
  std::string ExecutableName() override { return name_; }
  std::string CommandLine() override { return command_line_; }
  std::string FirstEnvironmentEntry() override { return first_env_; }
  char Separator() override { return '\\'; }

 private:
  std::string folder_, name_, command_line_, first_env_;
};

class WinFiles : public Files {
 public:
  // A directory or an empty path gives false; any other existing path counts.
  bool Exists(const std::string& path) override {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  void CopyOver(const std::string& source, const std::string& destination) override {
    // Beside the destination first, then moved into place: a failed copy leaves the old
    // file whole.
    std::wstring dst = Wide(destination), tmp = Wide(destination + kCopySuffix);
    // A read-only destination is refused before anything is copied, so nothing is left beside it.
    DWORD a = GetFileAttributesW(dst.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) throw FileFailure(ERROR_ACCESS_DENIED);
    // FALSE lets the copy replace a temporary left by an earlier failed run.
    if (!CopyFileW(Wide(source).c_str(), tmp.c_str(), FALSE)) throw FileFailure(GetLastError());
    // CopyFileW carries the source's attributes over; clearing them lets the next open for writing
    // succeed and keeps the replaced file from turning read-only.
    SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_NORMAL);
    // On disk before it takes the old file's name.
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) {
      // Read before CloseHandle and DeleteFileW, which can change the last error.
      DWORD e = GetLastError();
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      DeleteFileW(tmp.c_str());
      throw FileFailure(e);
    }
    CloseHandle(h);
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, as SyncFolderOf does on POSIX.
    if (!MoveFileExW(tmp.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DWORD e = GetLastError();
      DeleteFileW(tmp.c_str());
      throw FileFailure(e);
    }
  }

  void Append(const std::string& path, const std::string& bytes) override {
    // FILE_APPEND_DATA without GENERIC_WRITE makes every write land at the end; OPEN_ALWAYS
    // creates a missing file; FILE_SHARE_READ lets others read meanwhile.
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileFailure(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Read straight after WriteFile, before CloseHandle can change it.
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok || written != bytes.size()) throw FileFailure(e);
  }

  std::optional<std::string> ReadAll(const std::string& path) override {
    // Sharing read and write lets the file be read while another program has it open for writing;
    // a missing or locked file gives nullopt.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
  }

  bool WriteAll(const std::string& path, const std::string& bytes) override {
    HANDLE h =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // A short write counts as failure too.
    return ok && written == bytes.size();
  }

  // An empty result means the file can be written; otherwise a short reason.
  std::string WriteProblem(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return "the file is read-only";
    // Shared for reading only: an open fails while another program may write the file.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // The test handle is closed again at once; nothing is written.
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return {};
    }
    const DWORD error = GetLastError();
    // Both mean another handle holds the file without allowing writes.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return "the file is held by another program";
    if (error == ERROR_ACCESS_DENIED) return "no right to write the file";
    // Any other code is reported by its number.
    return "Windows error " + std::to_string(error);
  }

  std::optional<FileTimes> GetTimes(const std::string& path) override {
    // Opening for writing makes a read-only file give no times, matching the access check on
    // POSIX.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FILETIME c{}, a{}, w{};
    GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    // Each FILETIME holds two 32-bit halves of one count of 100-nanosecond intervals; v joins them
    // into a single 64-bit value.
    auto v = [](const FILETIME& t) {
      return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return FileTimes{v(c), v(a), v(w)};
  }

  bool SetTimes(const std::string& path, const FileTimes& times) override {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Splits the 64-bit value back into low and high halves, the reverse of v in GetTimes.
    auto ft = [](int64_t v) {
      FILETIME t;
      t.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
      t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
      return t;
    };
    FILETIME c = ft(times.creation), w = ft(times.last_write);
    // The null access time leaves it unchanged; creation and write time are both put back, unlike
    // POSIX, where only the write time is set.
    BOOL ok = SetFileTime(h, &c, nullptr, &w);
    CloseHandle(h);
    return ok != 0;
  }
};

class WinDialogs : public Dialogs {
 public:
  Answer Show(const MessageBox& box) override {
    UINT type = box.buttons == Buttons::kOk ? MB_OK : MB_YESNO;
    switch (box.icon) {
      case Icon::kCritical:
        type |= MB_ICONSTOP;
        break;
      case Icon::kExclamation:
        type |= MB_ICONEXCLAMATION;
        break;
      case Icon::kInformation:
        type |= MB_ICONINFORMATION;
        break;
      case Icon::kNone:
        break;
    }
    // default_button 1 makes the second button (No) the default; 0 keeps the first.
    if (box.default_button == 1) type |= MB_DEFBUTTON2;
    // MB_TASKMODAL with no owner window disables the thread's top-level windows while the box is
    // open.
    int r = MessageBoxW(nullptr, Wide(box.text).c_str(), Wide(box.title).c_str(), type | MB_TASKMODAL);
    // Any result that is neither Yes nor No, such as IDOK, gives kOk.
    return r == IDYES ? Answer::kYes : r == IDNO ? Answer::kNo : Answer::kOk;
  }
};

// Set by HiddenWindowProc, which runs on this thread while messages are dispatched, and cleared by
// TakeCloseRequest.
bool close_requested = false;

LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Returning without DefWindowProcW keeps the window from being destroyed: a close only sets
    // the flag.
    case WM_CLOSE:
      close_requested = true;
      return 0;  // the window decides at the next event pass
    case WM_QUERYENDSESSION:
      close_requested = true;
      // FALSE asks the system not to end the session now; the flag lets the program close by
      // itself.
      return FALSE;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

class WindowEvents : public Events {
 public:
  // The window is never shown and has zero size; it exists so close messages have a receiver. If
  // creation fails, hwnd_ stays null, which the destructor checks.
  WindowEvents() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"frm_Tolvane_Config_Exe";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"Base ZRBCFG-Erweiterung", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                            nullptr, wc.hInstance, nullptr);
  }
  ~WindowEvents() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  bool TakeCloseRequest() override {
    // The run asks many times a row; each look at the queue is a round trip to the window
    // server (under Wine a server request), so it looks once per clock tick: a close request
    // waits a few milliseconds longer at most.
    const ULONGLONG now = GetTickCount64();
    // last_look_ starts at 0, so the first call always pumps. Example: calls at ticks 1000, 1004
    // and 1011 pump at 1000, skip at 1004 unless a request is already flagged, and pump again at
    // 1011.
    if (close_requested || now - last_look_ >= kLookEveryMs) {
      last_look_ = now;
      MSG msg;
      // A null window filter drains every message of this thread, not only the hidden window's.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // Reading and clearing the flag together reports each request once.
    bool r = close_requested;
    close_requested = false;
    return r;
  }

 private:
  static constexpr ULONGLONG kLookEveryMs = 10;
  HWND hwnd_ = nullptr;
  ULONGLONG last_look_ = 0;
};

}  // namespace

// A fixed path, with no environment override as on POSIX.
std::string ServicePackLogPath() { return "C:\\WexelServicePack.log"; }

std::string TempFolder() {
  wchar_t buf[MAX_PATH + 2];
  // GetTempPathW returns the length without the terminator, or a larger count when the buffer is
  // too small; that case and 0 fall back to the Windows temp folder.
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  std::string folder = n > 0 && n <= MAX_PATH + 1 ? Utf8(std::wstring(buf, n)) : std::string("C:\\Windows\\Temp");
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string LocalTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[32];
  auto u = [](WORD w) { return static_cast<unsigned>(w); };
  // The same "YYYY-MM-DD HH:MM:SS" layout as on POSIX.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", u(t.wYear), u(t.wMonth), u(t.wDay), u(t.wHour),
                u(t.wMinute), u(t.wSecond));
  return buf;
}

// argc and argv are not used; WinProcess reads the command line from Windows itself.
std::unique_ptr<Process> MakeSystemProcess(int, char**) { return std::make_unique<WinProcess>(); }
std::unique_ptr<Files> MakeSystemFiles() { return std::make_unique<WinFiles>(); }
std::unique_ptr<Dialogs> MakeSystemDialogs() { return std::make_unique<WinDialogs>(); }
std::unique_ptr<Events> MakeSystemEvents() { return std::make_unique<WindowEvents>(); }

}  // namespace tolvane::platform
