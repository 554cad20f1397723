#include "jet/page/journal.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

// Header: magic, nonce, original size. Entry: offset, count, checksum, bytes. An entry
// left over from an earlier change fails the checksum, which mixes in that change's nonce.
constexpr char kMagic[8] = {'T', 'o', 'l', 'v', 'J', 'r', 'n', 'l'};
constexpr size_t kHeaderSize = 24;
constexpr size_t kEntryHead = 16;

std::filesystem::path FsPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

uint32_t Checksum(uint64_t nonce, uint64_t offset, const uint8_t* data, size_t count) {
  // FNV-1a over 64-bit words: every byte counts, at a word's cost.
  uint64_t h = 14695981039346656037ull;
  auto word = [&h](uint64_t w) { h = (h ^ w) * 1099511628211ull; };
  word(nonce);
  word(offset);
  for (; count >= 8; count -= 8, data += 8) {
    uint64_t w;
    std::memcpy(&w, data, 8);
    word(w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, data, count);
  word(tail ^ (uint64_t{count} << 56));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// How often this process has removed each journal. A journal file is removed only under
// the writers' lock, so while a Journal's database is open for writing only another
// writer of this process can remove it, and a changed count tells that without a stat.
struct Removals {
  std::mutex mutex;
  std::map<std::string, uint64_t> count;
};
Removals& TheRemovals() {
  static Removals* r = new Removals();
  return *r;
}
uint64_t RemovalsOf(const std::string& journal_path) {
  Removals& r = TheRemovals();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.count.find(journal_path);
  return it == r.count.end() ? 0 : it->second;
}
void RemoveJournalFile(const std::string& journal_path) {
  std::error_code ec;
  std::filesystem::remove(FsPath(journal_path), ec);
  Removals& r = TheRemovals();
  std::lock_guard<std::mutex> lock(r.mutex);
  ++r.count[journal_path];
}

uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t{Get32(p + 4)} << 32); }
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

bool ReadHeader(std::ifstream& in, uint64_t& nonce, uint64_t& size) {
  uint8_t h[kHeaderSize];
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
  nonce = Get64(h + 8);
  size = Get64(h + 16);
  return true;
}

}  // namespace

std::string Journal::PathFor(const std::string& database_path) { return database_path + "-journal"; }

Journal::Journal(std::string database_path)
    : database_path_(std::move(database_path)), path_(PathFor(database_path_)) {}

Journal::~Journal() {
  if (!file_.is_open()) return;
  file_.Close();
  if (!active_) RemoveJournalFile(path_);
}

void Journal::Write(const void* data, size_t count) {
  if (!file_.WriteAt(position_, data, count)) {
    ThrowWriteFailed(database_path_, "the journal " + path_ + " cannot be written");
  }
  position_ += count;
}

void Journal::Queue(const void* data, size_t count) {
  if (out_.empty()) out_at_ = position_;
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + count);
  position_ += count;
}

void Journal::WriteOut() {
  if (out_.empty()) return;
  if (!file_.WriteAt(out_at_, out_.data(), out_.size())) {
    ThrowWriteFailed(database_path_, "the journal " + path_ + " cannot be written");
  }
  out_.clear();
}

void Journal::Begin(uint64_t file_size) {
  // Another writer of this file in this process may have removed the journal when it
  // closed: entries written to a removed file would protect nothing.
  if (file_.is_open() && RemovalsOf(path_) != removals_seen_) file_.Close();
  if (!file_.is_open()) {
    removals_seen_ = RemovalsOf(path_);
    if (file_.Open(path_, OsFile::Mode::kCreateTruncate) != OsFile::Opened::kOk) {
      ThrowWriteFailed(database_path_, "the journal " + path_ + " cannot be created");
    }
  }
  nonce_ = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (nonce_ * 6364136223846793005ull + 1442695040888963407ull);
  original_size_ = file_size;
  saved_.clear();
  out_.clear();
  std::memcpy(header_, kMagic, sizeof kMagic);
  Put64(header_ + 8, nonce_);
  Put64(header_ + 16, original_size_);
  header_written_ = false;
  active_ = true;
}

void Journal::SaveChanged(uint64_t offset, const uint8_t* current, const uint8_t* next, size_t count) {
  // Bytes past the file's end as the change found it are cut off again, not saved; the
  // header that says where the end was must still be out before them.
  const size_t limit =
      offset < original_size_ ? static_cast<size_t>(std::min<uint64_t>(count, original_size_ - offset)) : 0;
  // Compared a word at a time: most of a page is as it was.
  size_t lo = 0;
  while (lo + 8 <= limit && std::memcmp(current + lo, next + lo, 8) == 0) lo += 8;
  while (lo < limit && current[lo] == next[lo]) ++lo;
  if (lo == limit) {
    if (limit < count) WriteHeader();
    return;
  }
  size_t hi = limit;
  while (hi >= lo + 8 && std::memcmp(current + hi - 8, next + hi - 8, 8) == 0) hi -= 8;
  while (hi > lo && current[hi - 1] == next[hi - 1]) --hi;
  // Only the bytes that change are saved. A range saved before stays one run: what lies
  // outside it has not changed yet, so a wider range is saved from the bytes as they are.
  auto it = saved_.find(offset);
  if (it == saved_.end()) {
    SaveRange(offset + lo, current + lo, hi - lo);
    saved_[offset] = {lo, hi};
  } else {
    auto& [a, b] = it->second;
    if (lo < a) SaveRange(offset + lo, current + lo, a - lo);
    if (hi > b) SaveRange(offset + b, current + b, hi - b);
    a = std::min(a, lo);
    b = std::max(b, hi);
  }
  if (limit < count) WriteHeader();
}

void Journal::WriteHeader() {
  if (header_written_) return;
  position_ = 0;
  Queue(header_, sizeof header_);
  header_written_ = true;
}

void Journal::SaveRange(uint64_t offset, const uint8_t* original, size_t count) {
  uint8_t head[kEntryHead];
  Put64(head, offset);
  Put32(head + 8, static_cast<uint32_t>(count));
  Put32(head + 12, Checksum(nonce_, offset, original, count));
  // The header goes with the first entry: they reach the system in one write.
  WriteHeader();
  Queue(head, sizeof head);
  Queue(original, count);
}

void Journal::End() {
  if (!active_) return;
  WriteOut();
  active_ = false;
  if (!header_written_) return;  // nothing was saved: nothing to void
  static const uint8_t kVoid[sizeof kMagic] = {};
  position_ = 0;
  Write(kVoid, sizeof kVoid);
}

bool Journal::Hot(const std::string& database_path) {
  std::ifstream in(FsPath(PathFor(database_path)), std::ios::binary);
  uint64_t nonce, size;
  return in && ReadHeader(in, nonce, size);
}

bool Journal::RollBack(const std::string& database_path) {
  const auto journal_path = FsPath(PathFor(database_path));
  bool undone = false;
  {
    std::ifstream in(journal_path, std::ios::binary);
    if (!in) return false;  // no journal: nothing to undo or remove
    uint64_t nonce = 0, size = 0;
    if (ReadHeader(in, nonce, size)) {
      // Through OsFile: on Windows its share mode is the writers' and its handle theirs.
      OsFile db;
      const OsFile::Opened opened = db.Open(database_path, OsFile::Mode::kReadWrite);
      if (opened == OsFile::Opened::kInUse) ThrowInUse(database_path, "another program has the file open");
      if (opened != OsFile::Opened::kOk) {
        ThrowCorrupt(database_path, "an interrupted change cannot be undone: the file cannot be written");
      }
      bool written = true;
      std::vector<uint8_t> bytes;
      for (;;) {
        uint8_t head[kEntryHead];
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) break;
        const uint64_t offset = Get64(head);
        const uint32_t count = Get32(head + 8);
        if (count == 0 || count > (1u << 20) || offset >= size) break;
        bytes.resize(count);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), count)) break;  // torn: never applied
        if (Checksum(nonce, offset, bytes.data(), count) != Get32(head + 12)) break;
        written = written && db.WriteAt(offset, bytes.data(), count);
      }
      if (!written) ThrowCorrupt(database_path, "an interrupted change cannot be undone: write failed");
      if (db.Size() != static_cast<int64_t>(size) && !db.Truncate(size)) {
        ThrowCorrupt(database_path, "an interrupted change cannot be undone: the file cannot be cut to its old size");
      }
      undone = true;
    }
  }
  RemoveJournalFile(PathFor(database_path));
  return undone;
}

}  // namespace tolvane::jet
