/*
 * Stamps the component's .cfg under [Info] with two entries: S_Prog holds the version and start
 * mode, and S_Editor holds a code built from the first environment entry.
 */
#include "settings/edit_info.h"

#include <cstdio>

#include "errors/trap.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/file_locations.h"
#include "settings/ini.h"
#include "settings/program_state.h"

namespace tolvane {

// Skips '-' and '_' and writes each other character's single-byte code plus 5 as unpadded
// upper-case hex, so 'A' (65) gives 70, written "46".
std::string EditorCode(const std::string& source) {
  std::string code;
  for (char32_t c : text::Decode(source)) {
    if (c == U'-' || c == U'_') continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(text::Cp1252Code(c)) + 5u);
    code += hex;
  }
  return code;
}

bool WriteEditInfo() {
  Trap trap("WriteEditInfo");
  int16_t written = 0;
  trap.Step([&] {
    std::string version = text::Decimal(TOLVANE_VERSION_MAJOR) + "." + text::Decimal(TOLVANE_VERSION_MINOR) + "." +
                          text::Decimal(TOLVANE_VERSION_REVISION);
    std::string mode = State().integrated() ? " - Integrated" : " - Standalone";
    // written adds up the SaveIni results, 1 for each entry written, so the final test holds only
    // when both saves succeed.
    written = static_cast<int16_t>(written + SaveIni(IniText(version + mode), "Info", "S_Prog", GetCFGPath()));
  });
  std::string code;
  trap.Step([&] {
    std::string entry = platform::Current().process->FirstEnvironmentEntry();
    size_t eq = entry.find('=');
    // Only the text after the first '=' is encoded; an entry without '=' is encoded whole.
    code = EditorCode(eq == std::string::npos ? entry : entry.substr(eq + 1));
  });
  trap.Step(
      [&] { written = static_cast<int16_t>(written + SaveIni(IniText(code), "Info", "S_Editor", GetCFGPath())); });
  return written == 2;
}

}  // namespace tolvane
