// How a file opened for writing journals its changes (under File, file.h), on the rollback
// journal of journal.h: a change opens at its first saved write, each write's original
// bytes are saved (read from the file when the writer did not know them) and handed to the
// system before the write, and the change's end voids the journal. Without a journal
// (Options::journal off) every call is a no-op. Also the undoing at open of a change that
// a dead writer left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "jet/page/file_io.h"
#include "jet/page/journal.h"

namespace tolvane::jet {

class ChangeJournal {
 public:
  // No journal: changes are not journalled.
  ChangeJournal() = default;
  // The journal of the database at `path`.
  explicit ChangeJournal(const std::string& path) : journal_(std::make_unique<Journal>(path)) {}

  // An open for writing, under the writers' lock: a change a dead writer left is undone.
  static void UndoLeftOver(const std::string& path) { Journal::RollBack(path); }
  // An open for reading: a change a dead writer left is undone under the writers' lock; one
  // whose writer lives is waited for briefly.
  static void UndoUnfinishedChange(const std::string& path);

  bool enabled() const { return journal_ != nullptr; }
  // A change is open: its header is valid and the next open would undo it.
  bool active() const { return journal_ && journal_->active(); }

  // Saves what writing `data` at `offset` changes of the file `io` (whose bytes there are
  // `original`, or read from it when null), opening the change first. Queued until WriteOut.
  void Save(const FileIo& io, uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);
  // Hands what was saved to the system: before the writes it saves go out.
  void WriteOut() { journal_->WriteOut(); }
  // Ends the change: the journal no longer undoes it.
  void End() {
    if (journal_) journal_->End();
  }
  // Undoes the open change in the file at `path` and drops the journal (none is kept after).
  // Returns the file's size before the change.
  uint64_t Undo(const std::string& path);

 private:
  std::unique_ptr<Journal> journal_;
};

}  // namespace tolvane::jet
