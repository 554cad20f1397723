/*
 * Reads switches from the process command line. ReadCommand finds the switch name
 * case-insensitively, skips it and one separator, and returns the trimmed, upper-cased text up to
 * the next '/'. GetStartModeIntegrated sets the start mode from EXTERNAL; GetPathLogfile reads
 * LOGFILE without its quotes.
 */
#include "settings/command_line.h"

#include "errors/trap.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/program_state.h"

namespace tolvane {

std::string ReadCommand(const std::string& command_line, const std::string& switch_name) {
  std::string result;
  Trap trap("ReadCommand");
  trap.Step([&] {
    // Positions count characters: upper-casing keeps the count, not always the bytes.
    std::u32string line = text::Decode(command_line);
    std::u32string upper_line = text::Decode(text::Upper(command_line));
    std::u32string name = text::Decode(text::Upper(switch_name));
    // The first occurrence anywhere counts, even inside another word or value.
    size_t at = upper_line.find(name);
    if (at == std::u32string::npos) return;
    // "/EXTERNAL=zrbcfg /LOGFILE=x" skips "EXTERNAL=" and keeps "ZRBCFG /LOGFILE=X", cut at '/' to
    // "ZRBCFG".
    size_t after = at + name.size() + 1;  // the one separator character is skipped
    // A switch at the end of the line gives an empty value.
    std::string raw = after >= line.size() ? std::string() : text::Encode(line.substr(after));
    std::string value = text::Upper(text::TrimBlanks(raw));
    size_t slash = value.find('/');
    if (slash != std::string::npos) value = text::Upper(text::TrimBlanks(value.substr(0, slash)));
    result = value;
  });
  return result;
}

bool GetStartModeIntegrated() {
  Trap trap("GetStartModeIntegrated");
  std::string value;
  trap.Step([&] { value = ReadCommand(platform::Current().process->CommandLine(), "EXTERNAL"); });
  const std::string mode = text::Upper(value);
  // A missing switch or any other value means standalone.
  State().start_mode = mode == "SILENT"   ? StartMode::kSilent
                       : mode == "ZRBCFG" ? StartMode::kIntegrated
                                          : StartMode::kStandalone;
  return State().integrated();
}

std::string GetPathLogfile() {
  std::string result;
  Trap trap("GetPathLogfile");
  trap.Step([&] { result = ReadCommand(platform::Current().process->CommandLine(), "LOGFILE"); });
  // A path with blanks comes quoted: the quotes are no part of the name.
  if (result.size() >= 2 && result.front() == '"' && result.back() == '"') result = result.substr(1, result.size() - 2);
  return result;
}

}  // namespace tolvane
