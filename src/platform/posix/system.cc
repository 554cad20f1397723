// POSIX side of the platform: the process, files, terminal message boxes and close
// requests from signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "errors/failure.h"
#include "platform/platform.h"
#include "platform/posix/file_io.h"
#include "platform/text.h"

// Implements the platform interfaces on POSIX: a process description read once at construction, a
// file layer built on open, write, fsync and rename, message boxes asked on the terminal through
// stderr and stdin, and close requests counted from signals. CopyOver writes the whole source to a
// temporary file beside the destination, syncs it, renames it over the destination and then syncs
// the folder, so the destination name always points at a whole file. The only state shared across
// calls is an atomic counter that the signal handler raises and TakeCloseRequest lowers one
// request at a time. The handlers are installed only when a SignalEvents is built, so a close
// signal before that takes its default action.
extern char** environ;

namespace tolvane::platform {
namespace {

class PosixProcess : public Process {
 public:
  // Joins argv[1] onward with single spaces, so an argument holding a blank can no longer be told
  // apart from two; an argc of 1 gives an empty command line.
  PosixProcess(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      if (i > 1) command_line_ += ' ';
      command_line_ += argv[i];
    }
    char buf[PATH_MAX + 1];
    // readlink adds no terminator, so the returned count bounds the string; when it fails (n is
    // -1), argv[0] is used instead.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv[0]);
    size_t slash = exe.rfind('/');
    // Example: "/opt/app/tool.bin" gives folder "/opt/app"; "/tool" gives an empty prefix, which
    // the next line turns into "/"; a bare "tool" gives ".".
    folder_ = slash == std::string::npos ? "." : exe.substr(0, slash);
    if (folder_.empty()) folder_ = "/";
    name_ = slash == std::string::npos ? exe : exe.substr(slash + 1);
    // Only the last extension goes: "tool.tar.gz" becomes "tool.tar"; a dot at position 0, as in
    // ".hidden", keeps the whole name.
    size_t dot = name_.rfind('.');
    if (dot != std::string::npos && dot > 0) name_ = name_.substr(0, dot);
  }
  std::string ProgramFolder() override { return folder_; }
  std::string ExecutableName() override { return name_; }
  std::string CommandLine() override { return command_line_; }
  std::string FirstEnvironmentEntry() override {
    // An empty environment gives an empty string.
    return environ != nullptr && environ[0] != nullptr ? std::string(environ[0]) : std::string();
  }
  char Separator() override { return '/'; }

 private:
  std::string command_line_, folder_, name_;
};

// Maps an errno value to the program's Failure; ENOENT and ENOTDIR both report path not found, and
// any unlisted errno becomes the general access error.
Failure FileFailure(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return Failure(err::kPathNotFound, "Tolvane_Config", "Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
      return Failure(err::kPermissionDenied, "Tolvane_Config", "Permission denied");
    case ENOSPC:
      return Failure(61, "Tolvane_Config", "Disk full");
    default:
      return Failure(err::kPathFileAccess, "Tolvane_Config", "Path/File access error");
  }
}

// The rename that put a file in place reaches the disk with its folder.
void SyncFolderOf(const std::string& path) {
  // Folder of the path: "a.ini" gives ".", "/a.ini" gives "/", "/etc/app/a.ini" gives "/etc/app".
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened, and a failing fsync, are ignored: the rename has already
  // succeeded.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

class PosixFiles : public Files {
 public:
  // stat follows symbolic links, so a link to a regular file counts; folders, devices and an empty
  // path give false.
  bool Exists(const std::string& path) override {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  void CopyOver(const std::string& source, const std::string& destination) override {
    // The whole source is read into memory before the destination is touched, so a missing source
    // leaves the destination as it was.
    auto bytes = ReadAll(source);
    if (!bytes) throw Failure(err::kFileNotFound, "Tolvane_Config", "File not found");
    // Like the read-only attribute on Windows, which stops administrators too: a
    // destination without any write permission is not replaced.
    struct stat st;
    // 0222 is the write bit of owner, group and others; a missing destination passes this test and
    // is created by the rename.
    if (::stat(destination.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) throw FileFailure(EACCES);
    // A half-written destination must never replace a whole one: write beside it, then
    // rename into place.
    std::string temp = destination + kCopySuffix;
    // O_TRUNC empties a temporary left by an earlier failed run instead of writing over only its
    // start.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw FileFailure(errno);
    // fsync before the rename puts the data on disk before the name points at it, so a crash
    // cannot leave the destination on a partial file.
    bool ok = posix::WriteFully(fd, bytes->data(), bytes->size()) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    int saved = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), destination.c_str()) != 0) {
      // When writing succeeded, the failure came from rename, so its errno replaces the one saved
      // earlier.
      if (ok) saved = errno;
      ::unlink(temp.c_str());
      throw FileFailure(saved);
    }
    SyncFolderOf(destination);
  }

  void Append(const std::string& path, const std::string& bytes) override {
    // O_APPEND puts each write at the current end; a missing file is created, and nothing is
    // synced.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0) throw FileFailure(errno);
    bool ok = posix::WriteFully(fd, bytes.data(), bytes.size());
    int saved = errno;
    ::close(fd);
    if (!ok) throw FileFailure(saved);
  }

  std::optional<std::string> ReadAll(const std::string& path) override { return posix::ReadWholeFile(path); }

  bool WriteAll(const std::string& path, const std::string& bytes) override {
    // Unlike CopyOver, this truncates the file in place and reports failure only as false, with no
    // Failure thrown.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool ok = posix::WriteFully(fd, bytes.data(), bytes.size());
    ::close(fd);
    return ok;
  }

  // Returns an empty string when the file can be opened for writing, else a short reason; a
  // missing file gives the strerror text of stat.
  std::string WriteProblem(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    // No write bit at all is the read-only attribute of this platform, whoever runs.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
    // A real open, so the answer matches what a write would meet; O_NONBLOCK keeps an open of a
    // FIFO without a reader from waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
  }

  std::optional<FileTimes> GetTimes(const std::string& path) override {
    // Like opening for writing on Windows: a read-only or missing file gives no times.
    if (::access(path.c_str(), W_OK) != 0) return std::nullopt;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileTimes t;
    // Nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005. Only SetTimes of this
    // class reads them back.
    t.last_access = st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec;
    t.last_write = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    t.creation = t.last_write;  // no birth time that could be put back
    return t;
  }

  bool SetTimes(const std::string& path, const FileTimes& times) override {
    struct timespec ts[2];
    // UTIME_OMIT leaves the access time unchanged; only the write time is put back, and creation
    // is not used.
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    // Splits nanoseconds back: 2000000005 gives tv_sec 2 and tv_nsec 5.
    ts[1].tv_sec = times.last_write / 1000000000LL;
    ts[1].tv_nsec = times.last_write % 1000000000LL;
    return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
  }
};

class TerminalDialogs : public Dialogs {
 public:
  Answer Show(const MessageBox& box) override {
    std::string shown = box.text;
    // A carriage return becomes a space, so CR LF text prints one line break per line.
    for (char& c : shown)
      if (c == '\r') c = ' ';
    std::string buttons =
        box.buttons == Buttons::kOk ? "[OK]" : (box.default_button == 0 ? "[Yes] / No" : "Yes / [No]");
    std::cerr << "=== " << box.title << " ===\n"
              << shown << "\n"
              << buttons << (box.buttons == Buttons::kYesNo ? " (y/n, Enter for the default)? " : " (Enter)? ");
    std::cerr.flush();
    // The answer when no line can be read or the line is not understood: OK for an OK box, else
    // the default button.
    Answer fallback = box.buttons == Buttons::kOk ? Answer::kOk : box.default_button == 0 ? Answer::kYes : Answer::kNo;
    std::string line;
    // End of input or a read error chooses the default and says so on stderr.
    if (!std::getline(std::cin, line)) {
      std::cerr << "\n(no input: "
                << (fallback == Answer::kOk    ? "OK"
                    : fallback == Answer::kYes ? "Yes"
                                               : "No")
                << ")\n";
      return fallback;
    }
    // For an OK box any line, even an empty one, confirms.
    if (box.buttons == Buttons::kOk) return Answer::kOk;
    // TrimBlanks strips spaces only: " ja " becomes "JA" and answers yes, while a line with a tab
    // or a trailing carriage return falls to the default.
    std::string word = text::Upper(text::TrimBlanks(line));
    if (word == "Y" || word == "YES" || word == "J" || word == "JA") return Answer::kYes;
    if (word == "N" || word == "NO" || word == "NEIN") return Answer::kNo;
    return fallback;
  }
};

// Raised by the signal handler and lowered by TakeCloseRequest; atomic so both sides see a whole
// count.
std::atomic<int> pending_close_requests{0};

// Only counts, since little else may be done inside a signal handler.
extern "C" void OnCloseSignal(int) { pending_close_requests.fetch_add(1); }

class SignalEvents : public Events {
 public:
  SignalEvents() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls a signal interrupts, such as the terminal read in
    // TerminalDialogs, instead of failing them with EINTR.
    sa.sa_flags = SA_RESTART;
    sigset_t close_signals;
    sigemptyset(&close_signals);
    // From here these three signals no longer end the process; the program closes only when it
    // asks TakeCloseRequest and acts on it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      ::sigaction(sig, &sa, nullptr);
      sigaddset(&close_signals, sig);
    }
    // A caller may have started us with them blocked; a request already pending then
    // reaches the first event pass.
    ::sigprocmask(SIG_UNBLOCK, &close_signals, nullptr);
  }
  bool TakeCloseRequest() override {
    // Takes exactly one request: two SIGINTs give two true answers, then false.
    // compare_exchange_weak reloads n when it fails, also spuriously, so the loop retries with the
    // current count and never goes below zero.
    int n = pending_close_requests.load();
    while (n > 0) {
      if (pending_close_requests.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
  }
};

}  // namespace

std::string ServicePackLogPath() {
  // An empty variable counts as unset, and the fixed path under /var/log is used.
  const char* p = std::getenv("WEXEL_SERVICE_PACK_LOG");
  return p != nullptr && *p != '\0' ? std::string(p) : std::string("/var/log/WexelServicePack.log");
}

std::string TempFolder() {
  const char* p = std::getenv("TMPDIR");
  // Trailing slashes go but the root stays: "/var/tmp//" gives "/var/tmp", "/" stays "/".
  std::string folder = p != nullptr && *p != '\0' ? std::string(p) : std::string("/tmp");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string LocalTimeText() {
  const time_t now = ::time(nullptr);
  struct tm parts {};
  // Starts empty, so a failing localtime_r gives an empty text; the 19 characters of the format
  // fit in 32.
  char buf[32] = "";
  if (::localtime_r(&now, &parts) != nullptr) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &parts);
  return buf;
}

// Each factory call makes a new object; each SignalEvents installs the handlers again.
std::unique_ptr<Process> MakeSystemProcess(int argc, char** argv) { return std::make_unique<PosixProcess>(argc, argv); }
std::unique_ptr<Files> MakeSystemFiles() { return std::make_unique<PosixFiles>(); }
std::unique_ptr<Dialogs> MakeSystemDialogs() { return std::make_unique<TerminalDialogs>(); }
std::unique_ptr<Events> MakeSystemEvents() { return std::make_unique<SignalEvents>(); }

}  // namespace tolvane::platform
