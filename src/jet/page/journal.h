// The rollback journal that makes each change of a file atomic against the process being
// killed. Before a change first overwrites a range of the file, the range's original bytes
// go to `<file>-journal`; when the change's writes are all in the file, the journal's
// header is made void. A journal found with a valid header belonged to a change that never
// finished: the next open puts the original bytes back and cuts the file to its old size
// before anything is read.
//
// A kill leaves in the operating system whatever the process wrote, in the order it wrote
// it, so ordering is all that is needed: each journal entry is written out (not synced)
// before the bytes it saves are overwritten, and the header is voided only after the
// change's writes were handed to the system. Against power loss this journal promises
// nothing; the component database gets its durability from being replaced whole.
//
// A file is journalled unless it was opened with Options::journal off (to measure what the
// journal costs); change_journal.h is how File uses it.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "jet/page/os_file.h"

namespace tolvane::jet {

class Journal {
 public:
  static std::string PathFor(const std::string& database_path);

  explicit Journal(std::string database_path);
  ~Journal();  // removes a journal with no change open

  // Whether a change is open (its header valid).
  bool active() const { return active_; }
  uint64_t original_size() const { return original_size_; }

  // Opens a change of a file that now has `file_size` bytes.
  void Begin(uint64_t file_size);
  // Saves what a write of `next` over `current` (the bytes now at `offset`) changes of the
  // file as the change found it. The entries are queued: WriteOut hands them to the system,
  // which must happen before the bytes they save are overwritten.
  void SaveChanged(uint64_t offset, const uint8_t* current, const uint8_t* next, size_t count);
  void WriteOut();
  // Closes the change: the journal no longer undoes it.
  void End();

  // Undoes the change a journal beside `database_path` records, if its header is valid;
  // then removes the journal. True when something was undone. Fails with 3049 when the
  // file cannot be written back.
  static bool RollBack(const std::string& database_path);
  // Whether a journal with a valid header lies beside the file.
  static bool Hot(const std::string& database_path);

 private:
  void Write(const void* data, size_t count);
  void Queue(const void* data, size_t count);
  void WriteHeader();
  void SaveRange(uint64_t offset, const uint8_t* original, size_t count);

  std::string database_path_;
  std::string path_;
  OsFile file_;
  bool active_ = false;
  uint64_t original_size_ = 0;
  std::vector<uint8_t> out_;  // queued for the journal file, from out_at_
  uint64_t out_at_ = 0;
  uint64_t nonce_ = 0;
  // By the offset of each write: the run of its bytes saved in this change.
  std::map<uint64_t, std::pair<size_t, size_t>> saved_;
  uint8_t header_[24] = {};
  bool header_written_ = false;
  uint64_t position_ = 0;       // where the next write goes
  uint64_t removals_seen_ = 0;  // of the journal file by this process, when it was opened
};

}  // namespace tolvane::jet
