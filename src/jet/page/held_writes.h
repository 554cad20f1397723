// The writes of a change held back until it ends (under File, file.h). A change that
// writes one page needs no journal: one write of it is whole or not made at all, whenever
// the process is killed. So a change's writes wait here: one is then written alone;
// several have all their journal entries written in one go before the first of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::jet {

struct HeldWrite {
  uint64_t offset = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> original;  // what the file holds there, when the writer knew it; else empty

  const uint8_t* original_or_null() const { return original.empty() ? nullptr : original.data(); }
};

class HeldWrites {
 public:
  // Holds a write back (a second write of the same range replaces the first's bytes);
  // false when it must go out now: it overlaps part of a held one, or too many are held.
  bool Hold(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original);

  bool empty() const { return writes_.empty(); }
  size_t size() const { return writes_.size(); }
  const HeldWrite& front() const { return writes_.front(); }
  // The writes held, in the order written; none are held after.
  std::vector<HeldWrite> TakeAll() {
    std::vector<HeldWrite> writes = std::move(writes_);
    writes_.clear();
    return writes;
  }
  // The one write held; none is held after.
  HeldWrite TakeOnly() {
    HeldWrite w = std::move(writes_[0]);
    writes_.clear();
    return w;
  }
  void Clear() { writes_.clear(); }

 private:
  std::vector<HeldWrite> writes_;  // in the order written
};

}  // namespace tolvane::jet
