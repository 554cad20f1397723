// The two logs: the error log (product folder, or the LOGFILE path in an integrated run)
// and the service-pack log. Each entry is appended and closed at once, in the single-byte
// code page, followed by CR LF. An entry that cannot be written to its log goes to the
// fallback log instead, so writing a log never fails and never changes the run's course.
#pragma once

#include <string>

namespace tolvane {

// Inner line break of messages and log texts: line feed, then carriage return.
inline constexpr const char* kLfCr = "\n\r";

// <temporary folder>/<executable name>_fallback.log: each entry that could not be written
// to its own log, after the time, the log it belonged to and the reason.
std::string FallbackLogPath();

// Appends the text straight to the fallback log (with the time), for what has no log of
// its own. Never fails.
void LogToFallback(const std::string& text);

// The error log's path in the current start mode.
std::string ErrorLogPath();

// Appends the text to the error log. Returns the notice "Error logged to " LF CR + the
// path in upper case, or (show_notice) shows that notice and returns the empty text.
std::string LogError(const std::string& log_text, bool show_notice);

// Appends "! Fault " + executable name + ": " + text to the service-pack log.
void WriteServicePackLog(const std::string& text);

// In a silent run a service-pack entry; otherwise a box with the stop icon and OK,
// titled with the executable's name.
void ShowMessageOrLog(const std::string& text);
}  // namespace tolvane
