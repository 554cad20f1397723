// The step that hands the user's data over: a database file copied over the component
// database. A damaged file, or a template whose new table could not hold the tuned values,
// must never take the place of the component database: the copy is refused with a failure
// and the old file stays. Both files are locked against other writers of the engine for
// the check and the copy, so another run's half-done change is never copied; on Windows
// they are also held open so that no other program writes them meanwhile.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tolvane {

enum class ReplaceKind {
  kTemplate,     // must hold PRESET_DEFS with its var_name column
  kMachineCopy,  // a database the user keeps; only its soundness is checked
};

// Copies `source` over `destination` after the engine's full structural check of `source`
// passed. Throws Failure: the engine's 3045 naming the file when another process writes
// either file (on Windows also when another program holds it open for writing), 3049 when
// `source` is damaged, 3265 when the template's PRESET_DEFS or its var_name column is
// missing; the platform's failure, naming both files, when the copy fails. A leftover of a
// killed copy beside `destination` is removed.
void ReplaceDatabase(platform::Files& files, const std::string& source, const std::string& destination,
                     ReplaceKind kind);

// Throws the engine's 3045 as a Failure naming `database` when another process writes it
// (on Windows also when another program holds it open for writing) past the engine's
// wait. Anything else that keeps the file from being written is left to the caller.
void RequireNotInUse(const std::string& database);

}  // namespace tolvane
