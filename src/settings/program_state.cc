/*
 * Holds the one run-wide ProgramState, created at first use.
 */
#include "settings/program_state.h"

namespace tolvane {

ProgramState& State() {
  static ProgramState state;
  return state;
}

void ResetState() { State() = ProgramState{}; }

}  // namespace tolvane
