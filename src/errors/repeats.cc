#include "errors/repeats.h"

namespace tolvane {

bool Repeats::SameCause(const Failure& a, const Failure& b) {
  return a.number() == b.number() && a.object() == b.object() && a.source() == b.source() &&
         a.description() == b.description();
}

bool Repeats::CountIfRepeat(const Failure& failure) {
  for (Count& c : causes_) {
    // A step that does not name its file (the final copy) repeating the very failure
    // reported on a file tells nothing new either.
    const bool same =
        failure.object().empty() ? SameCause(c.first, failure.On(c.first.object())) : SameCause(c.first, failure);
    if (same) {
      ++c.more;
      return true;
    }
  }
  return false;
}

void Repeats::NoteReported(const Failure& failure, const std::string& proc_name) {
  if (failure.object().empty()) return;
  for (const Count& c : causes_)
    if (SameCause(c.first, failure)) return;
  causes_.push_back({failure, proc_name, 0});
}

std::vector<Repeats::Count> Repeats::TakeCounts() {
  std::vector<Count> out;
  for (Count& c : causes_) {
    if (c.more == 0) continue;
    out.push_back(c);
    c.more = 0;
  }
  return out;
}

}  // namespace tolvane
