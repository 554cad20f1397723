/*
 * Looks up a naming pattern by system and part, failing for a part outside 1..50, and sets part
 * 1's fallback for both systems.
 */
#include "run/naming.h"

#include "errors/failure.h"

namespace tolvane {

const std::string& Naming::Pattern(int system, int part) const {
  if (part < 1 || part > 50) RaiseSubscriptOutOfRange();
  return patterns[static_cast<size_t>(system)][static_cast<size_t>(part)];
}

void Naming::ApplyFallback() {
  patterns[0][1] = "###Var_Name";
  patterns[1][1] = "###Var_Name";
}

}  // namespace tolvane
