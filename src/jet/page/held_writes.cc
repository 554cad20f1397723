#include "jet/page/held_writes.h"

namespace tolvane::jet {

bool HeldWrites::Hold(uint64_t offset, size_t count, const uint8_t* data, const uint8_t* original) {
  constexpr size_t kMaxHeld = 32;
  for (HeldWrite& w : writes_) {
    if (w.offset == offset && w.data.size() == count) {
      // Written again: the file still holds what the first write found there.
      w.data.assign(data, data + count);
      return true;
    }
    if (offset < w.offset + w.data.size() && w.offset < offset + count) return false;
  }
  if (writes_.size() >= kMaxHeld) return false;
  HeldWrite& w = writes_.emplace_back();
  w.offset = offset;
  w.data.assign(data, data + count);
  if (original) w.original.assign(original, original + count);
  return true;
}

}  // namespace tolvane::jet
