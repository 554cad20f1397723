// Typed slots for what the layers above the pages decode from them and keep with them
// (SharedPages::Slot<T>): one slot per kind of decoded structure, found by its type. The
// page layer knows none of these types; each is declared by the layer that decodes it,
// with the rule that says when it no longer holds written beside it. A slot starts empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tolvane::jet {

class CacheSlots {
 public:
  CacheSlots() = default;
  CacheSlots(const CacheSlots&) = delete;
  CacheSlots& operator=(const CacheSlots&) = delete;

  // The slot for structures of type T, empty until its owner fills it.
  template <class T>
  std::shared_ptr<T>& Slot() {
    const size_t id = IdOf<T>();
    if (id >= slots_.size()) slots_.resize(id + 1);
    std::unique_ptr<Base>& slot = slots_[id];
    if (!slot) slot = std::make_unique<Holder<T>>();
    // The slot at T's number was made as a Holder<T>, and no other type has that number.
    return static_cast<Holder<T>&>(*slot).value;
  }

 private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class T>
  struct Holder : Base {
    std::shared_ptr<T> value;
  };

  // A number for each type that has a slot, the same in every SharedPages of the process.
  static size_t NextId() {
    static std::atomic<size_t> next{0};
    return next++;
  }
  template <class T>
  static size_t IdOf() {
    static const size_t id = NextId();
    return id;
  }

  std::vector<std::unique_ptr<Base>> slots_;
};

}  // namespace tolvane::jet
