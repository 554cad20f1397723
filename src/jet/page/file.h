// A database file as a sized run of bytes, the bottom of the page layer. Every read is
// checked against the file's size so that no damaged pointer can make the engine read
// outside the file; such a read is the failure 3049 (corrupt database), never undefined
// behaviour. Writes go through WriteAt and Flush only, so that crash safety lives in one
// place: a file opened for writing holds the database's lock (lock.h) for its life, and
// each change, from its first WriteAt to the Flush that ends it, is journalled
// (change_journal.h) with its writes held back until it ends (held_writes.h). A change
// that fails half-way is undone at once and the file refuses further writes. The system
// calls are FileIo's (file_io.h); files kept open between opens, the ReopenScope's
// (reopen.h). The file is opened with the engine's options and hands them to the layers
// above (Pager::options).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jet/base/options.h"
#include "jet/page/change_journal.h"
#include "jet/page/file_io.h"
#include "jet/page/held_writes.h"
#include "jet/page/lock.h"
#include "jet/page/reopen.h"

namespace tolvane::jet {

class File {
 public:
  // 3024 when the file does not exist, 3049 when it cannot be read, 3045 when another
  // process writes it (for writing, after options.lock_wait_ms). A change left unfinished
  // by a dead writer is undone first. Inside a ReopenScope an open for writing takes up
  // the file kept from the last close of the same path.
  static std::unique_ptr<File> Open(const std::string& path, bool writable = false, const Options& options = Options());
  ~File();
  // Done with `file`: one opened for writing is kept open, with its lock, for the next
  // open of the same path while a ReopenScope lives (not on the plain path); anything
  // else is closed.
  static void Close(std::unique_ptr<File> file);

  const std::string& path() const { return io_.path(); }
  const Options& options() const { return options_; }
  uint64_t size() const { return size_; }
  // The file's version as opened, or as last renewed.
  const FileStamp& stamp() const { return io_.stamp(); }
  // Takes the stamp again, after the engine's own writes changed it.
  const FileStamp& RenewStamp() { return io_.RenewStamp(); }
  // The stamp of the file its path names now.
  FileStamp StampAtPath() const { return io_.StampAtPath(); }
  // The engine wrote the file since its stamp was taken.
  bool wrote_since_stamp() const { return io_.wrote_since_stamp(); }
  // The first kHeadSize bytes of the file, read once (3049 when it is shorter).
  static constexpr size_t kHeadSize = 0x20;
  const uint8_t* Head();
  bool writable() const { return writable_; }
  // Called when a failed change has been undone in the file (whoever caches its pages no
  // longer holds what the file holds).
  void OnUndone(std::function<void()> f) { on_undone_ = std::move(f); }

  // Copies `count` bytes at `offset` to `out`; a range beyond the end fails with 3049.
  void ReadAt(uint64_t offset, size_t count, uint8_t* out) const;

  // Writes `count` bytes at `offset`, growing the file when the range ends past it.
  // `original`, when given, is what the file holds there now (a cached copy spares the
  // journal a read).
  void WriteAt(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original = nullptr);
  // Ends the change: its writes are handed to the system and the journal voided (inside
  // a ChangeScope, only the writes are handed over).
  void Flush();

  // For ChangeScope.
  void Hold() { ++scopes_; }
  void Release(bool done);

 private:
  File() = default;
  // Opened for writing, with no change open or failed: it may be kept for the next open.
  bool Keepable() const;
  void Abandon();
  void Write(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);
  // Sends the held writes out, their journal entries first.
  void JournalHeld();

  std::unique_ptr<FileLock> lock_;  // first, so it goes last
  ChangeJournal journal_;
  Options options_;
  bool failed_ = false;
  std::function<void()> on_undone_;
  int scopes_ = 0;     // ChangeScopes open
  uint64_t size_ = 0;  // with the held writes
  uint8_t head_[kHeadSize] = {};
  bool head_read_ = false;
  HeldWrites held_;
  bool writable_ = false;
  FileIo io_;
};

// Makes every write of its life one change, whatever Flushes come between them (creating a
// table is many inserts, each flushed). Done() ends the change; leaving without it (a
// failure) undoes it.
class ChangeScope {
 public:
  explicit ChangeScope(File& file) : file_(file) { file_.Hold(); }
  ~ChangeScope() {
    if (done_) return;
    try {
      file_.Release(false);
    } catch (...) {
      // The journal stays; the next open undoes the change.
    }
  }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;
  void Done() {
    done_ = true;
    file_.Release(true);
  }

 private:
  File& file_;
  bool done_ = false;
};

}  // namespace tolvane::jet
