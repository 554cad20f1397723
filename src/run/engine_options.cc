/*
 * Keeps one process-wide set of engine options, set by SetEngineOptions and copied by each open
 * through EngineOptions, and builds that set from two environment variables.
 */
#include "run/engine_options.h"

#include <charconv>
#include <cstring>

namespace tolvane {
namespace {

jet::Options& Current() {
  static jet::Options options;
  return options;
}

}  // namespace

int LockWaitMs(const char* value) {
  constexpr int kDefault = jet::Options().lock_wait_ms;
  constexpr int kMax = 24 * 60 * 60 * 1000;
  if (value == nullptr || *value == '\0') return kDefault;
  const char* end = value + std::strlen(value);
  int ms = 0;
  const auto [at, error] = std::from_chars(value, end, ms);
  // from_chars rejects a sign or a blank, and at != end rejects any tail: "1500" gives 1500, while
  // "+5", "500ms", "-1" and "86400001" give the default.
  if (error != std::errc() || at != end || ms < 0 || ms > kMax) return kDefault;
  return ms;
}

jet::Options ProgramEngineOptions(const EnvironmentLookup& environment) {
  jet::Options options;  // the journal and the structure check stay on
  const char* plain = environment("TOLVANE_JET_PLAIN");
  options.plain_path = plain != nullptr && *plain != '\0' && std::strcmp(plain, "0") != 0;
  options.lock_wait_ms = LockWaitMs(environment("TOLVANE_LOCK_WAIT_MS"));
  return options;
}

void SetEngineOptions(const jet::Options& options) { Current() = options; }

const jet::Options& EngineOptions() { return Current(); }

}  // namespace tolvane
