// The naming of the run: which HMI system's names the rows get, and the patterns of both
// systems read from the template (Source_DEFS), handed from WorkOnMDB to the generation.
#pragma once

#include <array>
#include <string>

namespace tolvane {

// The values are the pattern table's first index.
enum class NamingSystem { kVisiWin32 = 0, kVisiWinStudio = 1 };

struct Naming {
  NamingSystem system = NamingSystem::kVisiWin32;
  // [system][part 1..50]; slot 0 of each is unused.
  std::array<std::array<std::string, 51>, 2> patterns{};

  // Fails (9) for a part outside 1..50.
  const std::string& Pattern(int system, int part) const;
  // Part 1 of either system then names its variables exactly as the template does.
  void ApplyFallback();
};

}  // namespace tolvane
