#include "settings/logs.h"

#include <exception>
#include <iostream>

#include "errors/failure.h"
#include "platform/event_pass.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/command_line.h"
#include "settings/identity.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

// The entry goes where it belongs, else to the fallback log, naming where it belonged and
// why it is not there; only when neither can be written is standard error its last place.
void AppendEntry(const std::string& path, const std::string& text) {
  std::string reason = "(Nr. " + text::Decimal(err::kPathFileAccess) + ") Path/File access error";
  if (!path.empty()) {
    try {
      platform::Current().files->Append(path, text::ToCp1252(text) + "\r\n");
      return;
    } catch (const Failure& f) {
      reason = "(Nr. " + text::Decimal(f.number()) + ") " + f.description();
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  LogToFallback((path.empty() ? "(no log file named)" : path) + ": " + reason + ": " + text);
}

}  // namespace

std::string FallbackLogPath() { return platform::TempFolder() + Sep() + ExecutableName() + "_fallback.log"; }

void LogToFallback(const std::string& text) {
  const std::string entry = platform::LocalTimeText() + " " + text;
  try {
    platform::Current().files->Append(FallbackLogPath(), text::ToCp1252(entry) + "\r\n");
  } catch (...) {
    std::cerr << entry << "\n";
  }
}

std::string ErrorLogPath() {
  if (State().integrated()) return GetPathLogfile();
  DoEvents();
  return ProductFolder() + Sep() + "ZRBcfglog.txt";
}

std::string LogError(const std::string& log_text, bool show_notice) {
  std::string path;
  try {
    path = ErrorLogPath();
  } catch (const Failure&) {
    // No path: the entry goes to the fallback log.
  }
  AppendEntry(path, log_text);
  std::string notice = "Error logged to " + std::string(kLfCr) + text::Upper(path);
  if (show_notice) {
    ShowMessageOrLog(notice);
    return {};
  }
  return notice;
}

void WriteServicePackLog(const std::string& text) {
  AppendEntry(platform::ServicePackLogPath(), "! Fault " + ExecutableName() + ": " + text);
}

void ShowMessageOrLog(const std::string& text) {
  if (State().silent()) {
    WriteServicePackLog(text);
    return;
  }
  platform::MessageBox box;
  box.text = text;
  box.title = ExecutableName();
  box.buttons = platform::Buttons::kOk;
  box.icon = platform::Icon::kCritical;
  ShowBox(box);
}

}  // namespace tolvane
