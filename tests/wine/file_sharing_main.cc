// How the engine shares its files with other programs on Windows, against the real share
// modes (run under Wine by tests/wine/file_sharing.sh; the Windows build has no test
// framework). Another program is this one started again:
//   file_sharing --hold PATH rw|r FLAG   holds PATH open for reading and writing, sharing
//                                        reading and writing (rw) or reading only (r), makes
//                                        FLAG and lets go when FLAG is removed
//   file_sharing --try-write PATH        exit 0 when PATH opens for writing (sharing reading
//                                        and writing, as Access opens), 1 when refused
//   file_sharing --try-read PATH         the same for reading
// Without arguments it runs its cases and prints "N failed".
#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "jet/base/error.h"
#include "jet/database.h"
#include "jet/writer_lock.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane::jet;

int Hold(const std::wstring& path, const std::wstring& share, const std::wstring& flag) {
  const DWORD mode = share == L"rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, mode, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  std::ofstream(fs::path(flag)) << "held";
  for (int i = 0; i < 6000 && fs::exists(fs::path(flag)); ++i) Sleep(50);
  CloseHandle(h);
  return 0;
}

int Try(const std::wstring& path, DWORD access) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  const DWORD e = GetLastError();
  return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION ? 1 : 2;
}

std::wstring Self() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return buf;
}

// Runs this program with `args` as another process; its exit code, or -1.
int RunOther(const std::wstring& args, HANDLE* running = nullptr) {
  std::wstring command = L"\"" + Self() + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  if (running) {
    *running = pi.hProcess;
    return 0;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Another program holding `path` while it lives.
class Holder {
 public:
  Holder(const fs::path& path, const wchar_t* share) : flag_(path.wstring() + L".held") {
    RunOther(L"--hold \"" + path.wstring() + L"\" " + share + L" \"" + flag_.wstring() + L"\"", &process_);
    for (int i = 0; i < 600 && !fs::exists(flag_); ++i) Sleep(50);
    held_ = fs::exists(flag_);
  }
  ~Holder() {
    std::error_code ec;
    fs::remove(flag_, ec);
    WaitForSingleObject(process_, 30000);
    CloseHandle(process_);
  }
  bool held() const { return held_; }

 private:
  fs::path flag_;
  HANDLE process_ = nullptr;
  bool held_ = false;
};

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int failed = 0, passed = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  ok ? ++passed : ++failed;
}

// The engine error `f` throws, or 0.
int ErrorOf(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (message) *message = e.what();
    return e.number();
  }
  return 0;
}

void MakeDatabase(const fs::path& path) {
  auto db = Database::Create(path.string());
  db->CreateTable("T", {MakeField("id", DataType::kLong, 4)});
}

void Cases(const fs::path& dir) {
  Options waiting;
  waiting.lock_wait_ms = 300;
  {
    const fs::path db_path = dir / "written.mdb";
    MakeDatabase(db_path);
    auto db = Database::OpenWritable(db_path.string(), waiting);
    db->CreateTable("U", {MakeField("id", DataType::kLong, 4)});
    Check(RunOther(L"--try-write \"" + db_path.wstring() + L"\"") == 1,
          "while the engine writes a database, another program cannot open it for writing");
    Check(RunOther(L"--try-read \"" + db_path.wstring() + L"\"") == 0, "... but can read it");
  }
  for (const wchar_t* share : {L"rw", L"r"}) {
    const std::string how = share == std::wstring(L"rw") ? "reading and writing" : "reading only";
    const fs::path db_path = dir / ("held-" + std::string(share == std::wstring(L"rw") ? "rw" : "r") + ".mdb");
    MakeDatabase(db_path);
    const std::string before = Bytes(db_path);
    Holder holder(db_path, share);
    Check(holder.held(), "another program holds the database, sharing " + how);
    std::string message;
    Check(ErrorOf([&] { Database::OpenWritable(db_path.string(), waiting)->CreateTable("V", {}); }, &message) == 3045,
          "held sharing " + how + ": an open for writing fails with 3045");
    Check(message == "Could not use '" + db_path.string() + "'; file already in use.",
          "... naming the file: " + message);
    Check(ErrorOf([&] { WriterLock lock(db_path.string(), waiting); }) == 3045,
          "held sharing " + how + ": the writers' lock for a copy fails with 3045");
    int tables = -1;
    Check(ErrorOf([&] { tables = static_cast<int>(Database::Open(db_path.string(), waiting)->TableNames().size()); }) ==
                  0 &&
              tables == 1,
          "held sharing " + how + ": the database is read (no 3049)");
    Check(Bytes(db_path) == before, "held sharing " + how + ": the file is unchanged");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"--hold") return Hold(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::wstring(argv[1]) == L"--try-write") return Try(argv[2], GENERIC_READ | GENERIC_WRITE);
  if (argc == 3 && std::wstring(argv[1]) == L"--try-read") return Try(argv[2], GENERIC_READ);
  const fs::path dir = fs::temp_directory_path() / ("tolvane-sharing-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  try {
    Cases(dir);
  } catch (const std::exception& e) {
    Check(false, std::string("unexpected failure: ") + e.what());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

#endif
