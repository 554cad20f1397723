// The start mode: set once from the command line (GetStartModeIntegrated) and read by the
// logs, the boxes and the stamp. Everything else a run produces is handed from the
// operation that makes it to the one that reads it.
#pragma once

namespace tolvane {

enum class StartMode { kStandalone, kIntegrated, kSilent };

struct ProgramState {
  StartMode start_mode = StartMode::kStandalone;

  bool integrated() const { return start_mode == StartMode::kIntegrated; }
  bool silent() const { return start_mode == StartMode::kSilent; }
};

ProgramState& State();
// A fresh program start, for tests.
void ResetState();

}  // namespace tolvane
