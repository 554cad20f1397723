/*
 * Waits for or undoes a change that a dead writer left in the journal, saves the original bytes of
 * each write before it goes out, and drops the journal when a change is undone.
 */
#include "jet/page/change_journal.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "jet/page/lock.h"

namespace tolvane::jet {

void ChangeJournal::UndoUnfinishedChange(const std::string& path) {
  // Nothing to undo when no change is open, and none to wait for when this process holds the
  // file's lock, because then the open change is its own.
  if (!Journal::Hot(path) || FileLock::HeldHere(path)) return;
  // Polls every 20 ms for up to 2 seconds. Getting the exclusive lock means no live writer holds
  // the file, so the change it left is rolled back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Journal::Hot(path)) {
    if (auto lock = FileLock::TryAcquire(path, FileLock::Mode::kExclusive)) {
      Journal::RollBack(path);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChangeJournal::Save(const FileIo& io, uint64_t offset, size_t count, const uint8_t* data,
                         const uint8_t* original) {
  if (!journal_->active()) journal_->Begin(io.size());
  std::vector<uint8_t> read;
  // Only bytes that lie inside the file's current size have originals. With a size of 4096, offset
  // 4000 and count 200, inside is 96, and a write wholly past the end reads nothing.
  const uint64_t inside = offset < io.size() ? std::min<uint64_t>(count, io.size() - offset) : 0;
  if (!original && inside > 0) {
    read.resize(static_cast<size_t>(inside));
    io.Read(offset, read.size(), read.data());
    original = read.data();
  }
  journal_->SaveChanged(offset, original, data, count);
}

uint64_t ChangeJournal::Undo(const std::string& path) {
  const uint64_t size = journal_->original_size();
  // The journal object is released before RollBack, which then works on the journal file left on
  // disk.
  journal_.reset();  // an open change keeps its journal file
  Journal::RollBack(path);
  return size;
}

}  // namespace tolvane::jet
