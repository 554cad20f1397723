/*
 * Builds the paths of the run's files from the product folder, which is the program folder's
 * parent, and tests which files exist. Component files lie at
 * <product>/<component>/<component><suffix>, with the name from GetOCXName. zrbconfiguration.ini
 * and program.ini come from <product>/parameter. The exception is an integrated run asking with
 * selector 1, which takes program.ini from below the SaveAndRestore folder named in
 * zrbconfiguration.ini. Every call rebuilds its path, so a file created or removed between calls
 * is seen.
 */
#include "settings/file_locations.h"

#include "errors/trap.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/identity.h"
#include "settings/ini.h"
#include "settings/logs.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

// Turns a missing file into the empty path, which Exists in turn treats as missing.
std::string ExistingOrEmpty(const std::string& path) { return Exists(path) ? path : std::string(); }

// S + rest, with one separator between them whether or not S ends with one.
std::string UnderSaveAndRestore(const std::string& s, const std::string& rest) {
  const std::string sep = Sep();
  // Only the separator's first character is compared. An empty S gets a separator in front, so S
  // "" and rest "a" give sep + "a".
  bool ends_with_sep = !s.empty() && s.back() == sep[0];
  return ends_with_sep ? s + rest : s + sep + rest;
}

// For component C and suffix ".cfg" this gives <product>/C/C.cfg.
std::string ComponentFile(const std::string& suffix) {
  const std::string sep = Sep();
  const std::string c = GetOCXName();
  return ProductFolder() + sep + c + sep + c + suffix;
}

}  // namespace

bool Exists(const std::string& path) { return !path.empty() && platform::Current().files->Exists(path); }

std::string GetZRBConfigurationIniPath() {
  std::string result;
  Trap trap("GetZRBConfigurationIniPath");
  trap.Step([&] {
    const std::string sep = Sep();
    result = ExistingOrEmpty(ProductFolder() + sep + "parameter" + sep + "zrbconfiguration.ini");
  });
  return result;
}

std::string GetProgramIniPath(int32_t selector) {
  std::string result;
  Trap trap("GetProgramIniPath");
  const std::string sep = Sep();
  std::string path;
  // Only selector 1 in an integrated run reads SaveAndRestore. That entry comes from
  // zrbconfiguration.ini, whose path is empty when the file is missing.
  if (trap.Test([&] { return selector == 1 && State().integrated(); })) {
    std::string s;
    trap.Step([&] { s = LoadIniString("Common", "SaveAndRestore", GetZRBConfigurationIniPath(), false); });
    trap.Step([&] { path = UnderSaveAndRestore(s, "parameter" + sep + "program.ini"); });
  } else {
    trap.Step([&] { path = ProductFolder() + sep + "parameter" + sep + "Program.ini"; });
  }
  trap.Step([&] { result = ExistingOrEmpty(path); });
  return result;
}

std::string GetCFGPath() {
  std::string result;
  Trap trap("GetCFGPath");
  std::string path;
  trap.Step([&] { path = ComponentFile(".cfg"); });
  // A missing .cfg is reported with its path in upper case and then ends the program; result stays
  // empty on that branch.
  if (trap.Test([&] { return Exists(path); })) {
    result = path;
  } else {
    trap.Step([&] { ShowMessageOrLog("File not found: " + std::string(kLfCr) + text::Upper(path)); });
    EndProgram();
  }
  return result;
}

std::string GetPathOCXMDB() {
  std::string result;
  Trap trap("GetPathOCXMDB");
  // The path is not tested, so it comes back even when no database lies there.
  trap.Step([&] { result = ComponentFile(".mdb"); });
  return result;
}

std::string GetPathTakeoverReport() { return ComponentFile("_Takeover.txt"); }

std::string GetPathSourceOCXMDB() {
  std::string result;
  Trap trap("GetPathSourceOCXMDB");
  trap.Step([&] { result = ExistingOrEmpty(ComponentFile("_Source.mdb")); });
  return result;
}

std::string GetPathMachineCopyMDB(const std::string& configuration_file) {
  std::string result;
  Trap trap("GetPathMachineCopyMDB");
  std::string s, path;
  // A missing SaveAndRestore entry gives the empty S, and the path then begins with the separator.
  trap.Step([&] { s = LoadIniString("Common", "SaveAndRestore", configuration_file, false); });
  trap.Step([&] {
    const std::string sep = Sep();
    const std::string c = GetOCXName();
    path = UnderSaveAndRestore(s, c + sep + c + ".mdb");
  });
  // A test that fails (a drive not ready) counts as the file being there.
  bool exists = true;
  Trap::Ignore([&] { exists = Exists(path); });
  result = exists ? path : std::string();
  return result;
}

}  // namespace tolvane
