// Floating-point values as text that reads back to the same value, in the layout of C's %g.
#pragma once

#include <string>

namespace tolvane::jet {

// At least `min_digits` significant digits (15 for Double, 7 for Single keep the common
// short values as other exporters write them), more only where needed to read back exactly:
// 1.0/3 -> "0.3333333333333333", 0.1 -> "0.1", 3000 -> "3000", 1e20 -> "1e+20".
std::string RoundTripText(double v, int min_digits = 15);
std::string RoundTripText(float v, int min_digits = 7);

// The same by trying each precision in turn: the plain path the fast one is checked against.
std::string RoundTripTextByTrial(double v, int min_digits = 15);
std::string RoundTripTextByTrial(float v, int min_digits = 7);

}  // namespace tolvane::jet
