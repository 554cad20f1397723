// A database file as a sized run of bytes, the bottom of the page layer. Every read is
// checked against the file's size so that no damaged pointer can make the engine read
// outside the file; such a read is the failure 3049 (corrupt database), never undefined
// behaviour. Writes go through WriteAt and Flush only, so that crash safety lives in one
// place: a file opened for writing holds the database's lock (lock.h) for its life, and
// each change, from its first WriteAt to the Flush that ends it, is journalled (journal.h).
// A change that fails half-way is undone at once and the file refuses further writes.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/page/journal.h"
#include "jet/page/lock.h"
#include "jet/page/os_file.h"

namespace tolvane::jet {

class File {
 public:
  // 3024 when the file does not exist, 3049 when it cannot be read, 3045 when another
  // process writes it (for writing). A change left unfinished by a dead writer is undone
  // first.
  static std::unique_ptr<File> Open(const std::string& path, bool writable = false);
  ~File();
  // Done with `file`: one opened for writing is kept open, with its lock, for the next
  // open of the same path while a ReopenScope lives; anything else is closed.
  static void Close(std::unique_ptr<File> file);

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }
  // The file's version as opened, or as last renewed.
  const FileStamp& stamp() const { return stamp_; }
  // Takes the stamp again, after the engine's own writes changed it.
  const FileStamp& RenewStamp();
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
  void Hold() { ++held_; }
  void Release(bool done);

 private:
  struct PendingWrite {
    uint64_t offset = 0;
    std::vector<uint8_t> data, original;
  };

  File() = default;
  static std::unique_ptr<File> TakeKept(const std::string& path);
  void Abandon();
  void ReadRaw(uint64_t offset, size_t count, uint8_t* out) const;
  // Holds a write back; false when it must go out now.
  bool Hold(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);
  void Write(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);
  // Queues the journal entry of a write (reading the original bytes when not given).
  void SaveOriginal(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);
  void WriteThrough(uint64_t offset, size_t count, const uint8_t* data);
  void JournalPending();

  std::unique_ptr<FileLock> lock_;  // first, so it goes last
  std::unique_ptr<Journal> journal_;
  bool failed_ = false;
  std::function<void()> on_undone_;
  int held_ = 0;
  std::string path_;
  uint64_t size_ = 0;         // with a held-back write
  uint64_t stream_size_ = 0;  // what the file now holds
  FileStamp stamp_;
  uint8_t head_[kHeadSize] = {};
  bool head_read_ = false;
  bool wrote_ = false;  // since the stamp was taken
  std::vector<PendingWrite> pending_;  // held back, in the order written
  bool writable_ = false;
  OsFile os_;
};

// While one lives, a database file that was opened for writing and is closed stays open,
// its lock held, and the next open of the same path for writing takes it up again if the
// file's stamp is unchanged: the program reopens one database for every row it makes, and
// making and removing the lock file each time would be most of the work. When the last
// scope ends (or the process exits), the kept files are closed and their lock files go.
class ReopenScope {
 public:
  ReopenScope();
  ~ReopenScope();
  ReopenScope(const ReopenScope&) = delete;
  ReopenScope& operator=(const ReopenScope&) = delete;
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
