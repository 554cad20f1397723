// The engine's options of the tools (jetdb, bench_insert, the measuring build of the
// program) from their environment: what the program reads (src/run/engine_options.h:
// TOLVANE_JET_PLAIN, TOLVANE_LOCK_WAIT_MS), and the two switches that exist only to measure
// what the safety measures cost, which the shipped program never reads:
//   TOLVANE_JET_NO_JOURNAL=1   changes are not journalled
//   TOLVANE_JET_NO_CHECK=1     a file is not checked before it is first written
// Tools that use it link tolvane_run.
#pragma once

#include <cstdlib>
#include <cstring>

#include "jet/base/options.h"
#include "run/engine_options.h"

namespace tolvane {

inline jet::Options ToolEngineOptions() {
  jet::Options options = ProgramEngineOptions(std::getenv);
  auto on = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
  };
  if (on("TOLVANE_JET_NO_JOURNAL")) options.journal = false;
  if (on("TOLVANE_JET_NO_CHECK")) options.structure_check = false;
  return options;
}

}  // namespace tolvane
