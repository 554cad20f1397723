// Data safety of the engine: a damaged file is never written, a change cut short by a kill
// is undone at the next open, and a second writer is refused while the first writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/damage.h"
#include "common/files.h"
#include "jet/base/bytes.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/page/file.h"
#include "jet/page/journal.h"
#include "jet/page/lock.h"
#include "jet/structure.h"

namespace tolvane::jet {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Safety : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tolvane::testing::MakeTempDir("jet_safety"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A table "T" (an indexed Long and a Text) with `rows` rows.
  std::string MakeDb(const std::string& name, int rows) {
    const std::string path = Path(name);
    auto db = Database::Create(path);
    Field id, text;
    id.name = "ID", id.type = DataType::kLong, id.size = 4;
    text.name = "Name", text.type = DataType::kText, text.size = 50;
    db->CreateTable("T", {id, text});
    auto rs = db->OpenTable("T");
    for (int i = 0; i < rows; ++i) Insert(*rs, i);
    return path;
  }
  static void Insert(Recordset& rs, int i) {
    rs.AddNew();
    rs.SetValue(0, Value::Long(i));
    rs.SetValue(1, Value::Text("row " + std::to_string(i) + std::string(30, 'x')));
    rs.Update();
  }

  fs::path dir_;
};

uint32_t RowsOf(const std::string& path) {
  auto db = Database::Open(path);
  auto rs = db->OpenTable("T");
  uint32_t n = 0;
  for (; !rs->IsEOF(); rs->MoveNext()) ++n;
  return n;
}

void ExpectSound(const std::string& path) {
  Pager pager(File::Open(path));
  for (const auto& p : CheckStructure(pager, StructureDepth::kFull)) ADD_FAILURE() << path << ": " << p;
  for (const auto& p : CheckAllIndexes(path, true).problems) ADD_FAILURE() << path << ": " << p;
}

struct Damage {
  const char* what;
  std::function<void(const std::string& path, std::string& bytes)> apply;
};

TEST_F(Safety, DamagedFileIsNeitherWrittenNorChanged) {
  const std::string good = MakeDb("good.mdb", 300);
  const uint32_t page_count = static_cast<uint32_t>(fs::file_size(good) / 4096);
  const uint32_t tdef = Database::Open(good)->FindTable("T")->tdef_page();
  const std::vector<Damage> damages = {
      {"cut before its last page", [&](auto&, std::string& b) { b.resize((page_count - 1) * 4096); }},
      {"catalog definition zeroed", [](auto&, std::string& b) { testing::ZeroPage(b, 2); }},
      {"definition chain loops", [&](auto&, std::string& b) { Put32(testing::At(b, tdef * 4096 + 4), tdef); }},
      {"index leaf points to itself", [](auto& p, std::string& b) { testing::IndexLeafPointsToItself(p, b); }},
      {"overflow row points to itself", [](auto& p, std::string& b) { testing::OverflowRowPointsToItself(p, b, "T"); }},
      {"map names a foreign page", [](auto& p, std::string& b) { testing::MapNamesForeignPage(p, b, "T"); }},
      {"used page marked free", [](auto& p, std::string& b) { testing::MarkUsedPageFree(p, b, "T"); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = Slurp(good);
    d.apply(good, bytes);
    const std::string path = Path("damaged.mdb");
    Spit(path, bytes);
    int number = 0;
    try {
      auto db = Database::Open(path);
      db->CreateTable("New", db->GetTableDef("T").fields());
    } catch (const Error& e) {
      number = e.number();
    }
    EXPECT_EQ(number, errc::kCannotOpenDatabase);
    EXPECT_TRUE(Slurp(path) == bytes) << "the damaged file changed";
    EXPECT_FALSE(fs::exists(Journal::PathFor(path)));
    // The full check finds it too; the intact file passes it.
    Pager pager(File::Open(path));
    EXPECT_FALSE(CheckStructure(pager, StructureDepth::kFull).empty());
  }
  ExpectSound(good);
}

// A writer killed in the middle of a change: the bytes it overwrote are back before the
// next reader sees the file. Also when another writer of the same process had finished a
// change and closed the file first (its close removes the journal the killed one uses).
TEST_F(Safety, ChangeCutShortByAKillIsUndoneAtTheNextOpen) {
  for (const bool other_writer_first : {false, true}) {
    SCOPED_TRACE(other_writer_first ? "after another writer closed" : "alone");
    const std::string path = MakeDb(other_writer_first ? "b.mdb" : "a.mdb", 200);
    const std::string before = Slurp(path);
    const pid_t child = fork();
    if (child == 0) {
      auto file = File::Open(path, true);
      std::vector<uint8_t> junk(4096, 0xAB);
      if (other_writer_first) {
        // Both have made a change (and opened the journal) before the other one closes.
        std::vector<uint8_t> same(4096);
        file->ReadAt(4096, same.size(), same.data());
        auto other = File::Open(path, true);
        for (File* f : {file.get(), other.get()}) {
          f->WriteAt(4096, same.size(), same.data());
          f->Flush();
        }
      }
      // More pages than a change holds back, so that writes reach the file before the kill.
      const uint64_t pages = file->size() / 4096;
      for (uint64_t p = 2; p < pages + 40; ++p) file->WriteAt(p * 4096, junk.size(), junk.data());
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Journal::Hot(path));
    ASSERT_FALSE(Slurp(path) == before) << "the kill came before any write reached the file";

    EXPECT_EQ(RowsOf(path), 200u);
    EXPECT_TRUE(Slurp(path) == before);
    EXPECT_FALSE(fs::exists(Journal::PathFor(path)));
  }
}

// Inserts inside a scope form one change: their own flushes do not end it, and a scope
// left by a failure puts back what they wrote.
TEST_F(Safety, ScopeLeftByAFailureUndoesEveryFlushedWriteInIt) {
  const std::string path = MakeDb("t.mdb", 20);
  const std::string before = Slurp(path);
  {
    auto db = Database::Open(path);
    db->EnableWriting();
    auto rs = db->OpenTable("T");
    File& file = const_cast<Pager&>(db->pager()).file();
    try {
      ChangeScope change(file);
      for (int i = 20; i < 200; ++i) Insert(*rs, i);  // each flushed
      ASSERT_TRUE(Journal::Hot(path));
      throw Error(3049, "a failure half-way");
    } catch (const Error&) {
    }
  }
  EXPECT_TRUE(Slurp(path) == before);
  EXPECT_EQ(RowsOf(path), 20u);
  EXPECT_FALSE(fs::exists(Journal::PathFor(path)));
}

// Kills at random moments of real inserts: each time the file is sound and holds every
// row whose insert had returned, and at most the one in flight besides.
TEST_F(Safety, KillsDuringInsertsLeaveASoundFileWithEveryFinishedRow) {
  const std::string path = MakeDb("t.mdb", 10);
  std::mt19937 random(20261212);
  uint32_t finished = 10;
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      auto db = Database::Open(path);
      db->EnableWriting();
      auto rs = db->OpenTable("T");
      for (uint32_t n = finished;; ++n) {
        Insert(*rs, static_cast<int>(n));
        const uint32_t done = n + 1;
        if (::write(pipe_fds[1], &done, sizeof done) != sizeof done) ::_exit(1);
      }
    }
    ::close(pipe_fds[1]);
    ::usleep(std::uniform_int_distribution<int>(20000, 150000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    uint32_t done = 0, last = finished;
    while (::read(pipe_fds[0], &done, sizeof done) == sizeof done) last = done;
    ::close(pipe_fds[0]);
    const uint32_t rows = RowsOf(path);
    EXPECT_GE(rows, last);
    EXPECT_LE(rows, last + 1);
    ExpectSound(path);
    finished = rows;
  }
  EXPECT_GT(finished, 10u) << "no insert finished before the kills";
}

TEST_F(Safety, SecondWriterWaitsThenFailsWhileTheFirstWrites) {
  const std::string path = MakeDb("t.mdb", 5);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    auto db = Database::Open(path);
    db->EnableWriting();
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    if (::read(done[0], &c, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Options short_wait;
  short_wait.lock_wait_ms = 300;
  EXPECT_TRUE(fs::exists(FileLock::LockFileName(path)));
  auto db = Database::Open(path, short_wait);  // readers do not wait
  int number = 0;
  try {
    db->EnableWriting();
  } catch (const Error& e) {
    number = e.number();
  }
  EXPECT_EQ(number, 3045);
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  ::waitpid(child, nullptr, 0);

  // Once the first writer is gone, the file is free; its lock file goes with the last one.
  db = Database::Open(path);
  db->EnableWriting();
  auto rs = db->OpenTable("T");
  Insert(*rs, 5);
  rs.reset();
  db.reset();
  EXPECT_EQ(RowsOf(path), 6u);
  EXPECT_FALSE(fs::exists(FileLock::LockFileName(path)));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// Within a ReopenScope a database closed after writing keeps its file and lock for the
// next open; a file changed or replaced behind the engine's back in between is read afresh,
// and the lock file goes with the scope, or with a process that ends inside one.
TEST_F(Safety, ReopenScopeKeepsTheLockYetSeesOtherWrites) {
  const std::string path = MakeDb("t.mdb", 5);
  const std::string two = MakeDb("two.mdb", 2);
  const std::string three = MakeDb("three.mdb", 3);
  const std::string ldb = FileLock::LockFileName(path);
  auto insert = [&](int i) {
    auto db = Database::OpenWritable(path);
    auto rs = db->OpenTable("T");
    Insert(*rs, i);
  };
  {
    ReopenScope scope;
    insert(5);
    insert(6);
    EXPECT_TRUE(fs::exists(ldb));
    EXPECT_EQ(RowsOf(path), 7u);
    fs::copy_file(two, path, fs::copy_options::overwrite_existing);  // same file, new bytes
    insert(7);
    EXPECT_EQ(RowsOf(path), 3u);
    fs::rename(three, path);  // another file under the name
    insert(8);
    EXPECT_EQ(RowsOf(path), 4u);
    ExpectSound(path);
  }
  EXPECT_FALSE(fs::exists(ldb));

  const pid_t child = fork();
  if (child == 0) {
    ReopenScope scope;
    insert(9);
    std::exit(fs::exists(ldb) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(ldb));
  EXPECT_EQ(RowsOf(path), 5u);
}

// The options a database is opened with reach the layers that use them: the plain path
// keeps no file between opens, a file opened without the journal writes none, and without
// the check a damaged file is opened for writing.
TEST_F(Safety, OptionsReachTheLayersThatUseThem) {
  const std::string path = MakeDb("t.mdb", 5);
  Options plain;
  plain.plain_path = true;
  {
    ReopenScope scope;
    auto db = Database::OpenWritable(path, plain);
    Insert(*db->OpenTable("T"), 5);
    db.reset();
    EXPECT_FALSE(fs::exists(FileLock::LockFileName(path))) << "the plain path kept the file";
  }
  EXPECT_EQ(RowsOf(path), 6u);

  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journal" : "no journal");
    Options options;
    options.journal = journal;
    auto file = File::Open(path, true, options);
    std::vector<uint8_t> page(4096);
    file->ReadAt(4096, page.size(), page.data());
    {
      ChangeScope change(*file);  // not held back: journalled as it is written
      file->WriteAt(4096, page.size(), page.data());
      EXPECT_EQ(fs::exists(Journal::PathFor(path)), journal);
      change.Done();
    }
  }

  std::string bytes = Slurp(path);
  testing::IndexLeafPointsToItself(path, bytes);
  Spit(path, bytes);
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "check" : "no check");
    Options options;
    options.structure_check = check;
    int number = 0;
    try {
      Database::Open(path, options)->EnableWriting();
    } catch (const Error& e) {
      number = e.number();
    }
    EXPECT_EQ(number, check ? errc::kCannotOpenDatabase : 0);
  }
}

}  // namespace
}  // namespace tolvane::jet
