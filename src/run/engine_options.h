// The engine's options for the program's databases (every open of src/run: dao.h and
// replace_database.h). main builds them from the environment once and sets them before the
// run; the engine itself reads no environment.
//
// The shipped program always journals its changes and always checks a file before it
// first writes it: no setting turns either off. What a user may set:
//   TOLVANE_LOCK_WAIT_MS  how long to wait for another writer's lock, a whole number of
//                         milliseconds (0 to 86400000); anything else keeps two seconds
//   TOLVANE_JET_PLAIN     any value but empty or "0": the engine's plain path (no shared
//                         pages or kept decodings; only slower, the results are the same)
#pragma once

#include <functional>

#include "jet/base/options.h"

namespace tolvane {

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The program's options from its environment: the journal and the structure check on,
// whatever the environment says; the plain path and the lock wait as it says.
jet::Options ProgramEngineOptions(const EnvironmentLookup& environment);

// The lock wait a TOLVANE_LOCK_WAIT_MS value gives: the whole number of milliseconds it
// is, or the default (2000) for a value that is missing, not a plain whole number (signs,
// blanks, units) or beyond a day.
int LockWaitMs(const char* value);

// The options every open of the run uses; the engine's defaults until set.
void SetEngineOptions(const jet::Options& options);
const jet::Options& EngineOptions();

}  // namespace tolvane
