// Reads the fuzzer's bytes as an INI file through the profile functions and the INI
// readers built on them, then writes an entry into it and reads it back: what was
// written must read back. Anything else than the value or a failure the readers
// report is a finding. See docs/fuzzing.md.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/trap.h"
#include "fuzz_util.h"
#include "platform/platform.h"
#include "settings/ini.h"

namespace {

using namespace tolvane;

platform::Profile& Profile() {
  static std::unique_ptr<platform::Profile> profile = [] {
    auto p = platform::MakeSystemProfile();
    platform::Platform with;
    with.profile = p.get();
    platform::Install(with);
    // A failure (an overflowing number) is reported and the operation goes on.
    SetFailureHandler([](const Failure&, const std::string&, bool) { return true; });
    return p;
  }();
  return *profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Profile& profile = Profile();
  static const std::string path = fuzz::ScratchPath(".ini");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  static const char* const kSections[] = {"S", "Settings", "", " s "};
  static const char* const kKeys[] = {"k", "Key", "", "K "};
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      profile.GetString(section, key, "default  ", 255, path);
      profile.GetString(section, key, "", 3, path);
      profile.GetInt(section, key, -1, path);
      LoadIniString(section, key, path, false);
      LoadIniInteger(section, key, path, false);
      LoadIniBoolean(section, key, path, false);
    }
  }
  if (profile.WriteString("S", "k", "written", path)) {
    const std::string back = profile.GetString("S", "k", "", 255, path);
    if (back != "written") std::abort();
  }
  return 0;
}
