/*
 * Holds the one handler that every trap reports to, and maps standard exceptions onto failures
 * with the runtime's numbers.
 */
#include "errors/trap.h"

#include <new>

namespace tolvane {
namespace {

// A function-local static, so the handler exists on first use whatever order statics start in.
FailureHandler& Handler() {
  static FailureHandler handler;
  return handler;
}

}  // namespace

void SetFailureHandler(FailureHandler handler) { Handler() = std::move(handler); }

Failure Trap::FromStd(const std::exception& e) {
  if (dynamic_cast<const std::out_of_range*>(&e) != nullptr)
    return Failure(err::kSubscriptOutOfRange, kRuntimeSource, "Subscript out of range");
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return Failure(7, kRuntimeSource, "Out of memory");
  if (dynamic_cast<const std::overflow_error*>(&e) != nullptr)
    return Failure(err::kOverflow, kRuntimeSource, "Overflow");
  // Any other standard exception becomes Invalid procedure call and keeps its what() text as the
  // description.
  return Failure(err::kInvalidProcedureCall, kRuntimeSource, e.what());
}

void Trap::Handle(const Failure& failure, bool fatal) {
  const FailureHandler& handler = Handler();
  // With no handler installed, or with an answer of false, the program ends with the failure exit
  // code.
  if (!handler || !handler(failure, proc_name_, fatal)) EndProgram();
}

}  // namespace tolvane
