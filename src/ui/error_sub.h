// The central handler: every trap hands its failures to it once it is installed at start.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

inline constexpr int kErrorSubEnd = 1;
inline constexpr int kErrorSubGoOn = 2;

// Logs the failure, tells the user (or the service-pack log in a silent run) and answers
// 1 (end) or 2 (go on). No trap of its own: its failures reach the caller's trap.
// A failure of a cause reported before whose report let the run go on (the same number,
// source and description on the same file `err_object`, errors/repeats.h) is only counted
// and goes on.
int ErrorSub(int32_t err_number, const std::string& err_source, const std::string& err_description,
             const std::string& proc_name, bool fatal, const std::string& err_object = {});

// One entry per log for each cause counted since the last call: the failure's line with
// how many more times it came on its file. Called before a different failure is reported
// and at the end of the run.
void ReportRepeatedFailures();

// Makes ErrorSub the handler of every trap (see SetFailureHandler), with no cause counted.
void InstallErrorSub();

}  // namespace tolvane
