// The journal saves only the bytes a change alters; whatever order and places a change
// writes a page in, rolling it back gives the file exactly as the change found it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "jet/page/journal.h"

namespace tolvane::jet {
namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each case: writes of byte ranges within two 64-byte "pages" and one page past the end,
// made as a change does (save, write the entries out, then write), never ended; the next
// roll-back undoes them.
TEST(Journal, RollBackUndoesEveryAlteredByte) {
  const tolvane::testing::TempDir dir;
  const std::string path = dir.File("journal_test.bin");
  struct Edit {
    uint64_t page;
    size_t lo, hi;
  };
  const std::vector<std::vector<Edit>> cases = {
      {{0, 10, 20}},                            // one range
      {{0, 30, 40}, {0, 5, 8}},                 // then one to its left, with a gap
      {{0, 5, 8}, {0, 50, 60}},                 // then one to its right, with a gap
      {{0, 20, 30}, {0, 10, 40}, {64, 0, 64}},  // a wider one over it; a second page whole
      {{64, 63, 64}, {0, 0, 1}, {128, 0, 64}},  // edges; a page that grows the file
  };
  std::mt19937 random(7);
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<uint8_t> original(128);
    for (auto& b : original) b = static_cast<uint8_t>(random());
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(original.data()), 128); }
    {
      Journal journal(path);
      journal.Begin(original.size());
      std::vector<uint8_t> now = original;
      for (const Edit& e : cases[c]) {
        std::vector<uint8_t> current(64, 0), next(64, 0);
        if (e.page < now.size()) current.assign(now.begin() + e.page, now.begin() + e.page + 64);
        next = current;
        for (size_t i = e.lo; i < e.hi; ++i) next[i] = static_cast<uint8_t>(~next[i]);
        journal.SaveChanged(e.page, current.data(), next.data(), 64);
        journal.WriteOut();
        if (now.size() < e.page + 64) now.resize(e.page + 64);
        std::copy(next.begin(), next.end(), now.begin() + e.page);
        WriteAt(path, e.page, next);
      }
      ASSERT_EQ(ReadAll(path), now) << "case " << c;
      // Not ended: as if the process died here (the destructor keeps an open change).
    }
    EXPECT_TRUE(Journal::RollBack(path)) << "case " << c;
    EXPECT_EQ(ReadAll(path), original) << "case " << c;
    EXPECT_FALSE(Journal::Hot(path));
  }
}

}  // namespace
}  // namespace tolvane::jet
