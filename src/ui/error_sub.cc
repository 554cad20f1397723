#include "ui/error_sub.h"

#include "errors/failure.h"
#include "errors/repeats.h"
#include "errors/trap.h"
#include "platform/event_pass.h"
#include "platform/text.h"
#include "settings/identity.h"
#include "settings/logs.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

Repeats& RunRepeats() {
  static Repeats repeats;
  return repeats;
}

std::string FailureLine(const Failure& f, const std::string& proc_name) {
  // The handler must not report through itself, so a component name that cannot be
  // derived is the empty text here.
  return "Fehler in " + ComponentNameOrEmpty() + " / " + f.source() + " / " + proc_name + " (Nr. " +
         text::Decimal(f.number()) + ") :" + f.description();
}

}  // namespace

int ErrorSub(int32_t err_number, const std::string& err_source, const std::string& err_description,
             const std::string& proc_name, bool fatal, const std::string& err_object) {
  const Failure failure(err_number, err_source, err_description, err_object);
  // A fatal failure ends a run that has boxes: it is never one of a count.
  const bool goes_on_anyway = State().silent() || !fatal;
  if (goes_on_anyway && RunRepeats().CountIfRepeat(failure)) return kErrorSubGoOn;
  // A different failure: the counts so far come before it in the logs.
  ReportRepeatedFailures();
  std::string notice = LogError(FailureLine(failure, proc_name), false);
  std::string message = "Unexpected error!" + std::string(kLfCr) + err_description + kLfCr + notice;
  if (State().silent()) {
    WriteServicePackLog(message);
    RunRepeats().NoteReported(failure, proc_name);
    return kErrorSubGoOn;
  }
  platform::MessageBox box;
  box.icon = platform::Icon::kCritical;
  if (fatal) {
    box.text = message;
    box.title = "Fatal error";
    box.buttons = platform::Buttons::kOk;
    ShowBox(box);
    return kErrorSubEnd;
  }
  box.text = message + kLfCr + "Resume?";
  box.title = "Unexpected error";
  box.buttons = platform::Buttons::kYesNo;
  box.default_button = 0;
  if (ShowBox(box) != platform::Answer::kYes) return kErrorSubEnd;
  RunRepeats().NoteReported(failure, proc_name);
  return kErrorSubGoOn;
}

void ReportRepeatedFailures() {
  for (const Repeats::Count& c : RunRepeats().TakeCounts()) {
    const std::string line = FailureLine(c.first, c.proc_name) + " (" + text::Decimal(c.more) +
                             (c.more == 1 ? " more time" : " more times") + " on '" + c.first.object() +
                             "', not reported one by one)";
    LogError(line, false);
    if (State().silent()) WriteServicePackLog(line);
  }
}

void InstallErrorSub() {
  RunRepeats().Clear();
  SetFailureHandler([](const Failure& failure, const std::string& proc_name, bool fatal) {
    return ErrorSub(failure.number(), failure.source(), failure.description(), proc_name, fatal, failure.object()) ==
           kErrorSubGoOn;
  });
}

}  // namespace tolvane
