/*
 * Raisers of the runtime's own failures and of the program's end. Each throws and never returns,
 * and a range check for 16-bit numbers raises Overflow.
 */
#include "errors/failure.h"

namespace tolvane {

void RaiseOverflow() { throw Failure(err::kOverflow, kRuntimeSource, "Overflow"); }

void RaiseSubscriptOutOfRange() { throw Failure(err::kSubscriptOutOfRange, kRuntimeSource, "Subscript out of range"); }

void EndProgram(int code) { throw EndSignal{code}; }

int16_t ToInt16(long long value) {
  // The bounds are those of int16_t, so 32768 or -32769 throws before the cast.
  if (value < -32768 || value > 32767) RaiseOverflow();
  return static_cast<int16_t>(value);
}

}  // namespace tolvane
