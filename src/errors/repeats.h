// Failures of one cause that come again and again in a run (a read-only file refusing every
// row): the first is reported as any failure, the ones after it only counted, so a run over
// thousands of rows gives one report and one count instead of thousands of boxes and entries.
// The cause is narrow: the same number, source and description on the same file. Only a
// failure on a known file starts a count; one whose file is not known counts only when its
// number, source and text are exactly those of a cause being counted. A cause whose report
// ended the program, or was never made, is never counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/failure.h"

namespace tolvane {

class Repeats {
 public:
  // How many more of a cause came since its count was last taken.
  struct Count {
    Failure first;          // the failure that was reported
    std::string proc_name;  // the operation that reported it
    long more = 0;
  };

  // True (and counted) when the failure has the cause of one reported before whose report
  // let the run go on; false when it must be reported.
  bool CountIfRepeat(const Failure& failure);
  // The failure was reported and the run goes on: its cause is counted from now on.
  void NoteReported(const Failure& failure, const std::string& proc_name);
  // The causes counted since the last call, in the order they were first reported; their
  // counts start again at zero, and the causes stay known.
  std::vector<Count> TakeCounts();
  // Forgets every cause (a new run in the same process).
  void Clear() { causes_.clear(); }

 private:
  static bool SameCause(const Failure& a, const Failure& b);
  std::vector<Count> causes_;
};

}  // namespace tolvane
