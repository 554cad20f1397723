// The product installation a run of the real program needs, laid out in a folder: the
// program in <root>/Prod/Tolvane with its configuration file, the INI files of one machine
// M1 in <root>/Prod/parameter and the saved program.ini in <root>/Save. The tests, the
// safety tools and bench_run lay it out alike. No GoogleTest here.
#pragma once

#include <filesystem>
#include <string>

#include "common/files.h"

namespace tolvane::testing {

struct InstallationPaths {
  explicit InstallationPaths(const std::string& root_folder)
      : root(root_folder), prod(root + "/Prod"), program(prod + "/Tolvane") {}

  std::string root, prod, program;
#ifdef _WIN32
  std::string exe() const { return program + "/Tolvane_Config.exe"; }
#else
  std::string exe() const { return program + "/Tolvane_Config"; }
#endif
  std::string cfg() const { return program + "/Tolvane.cfg"; }
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }
};

constexpr const char* kInstallationCfg = "[Project]\r\nValidMachines=ALL\r\nForMachine1=true\r\n";

// Copies the executable `exe` in (over an older copy) and writes the INI files and the
// configuration file `cfg`; the databases are the caller's.
inline void LayOutInstallation(const InstallationPaths& at, const std::string& exe,
                               const std::string& cfg = kInstallationCfg) {
  std::filesystem::create_directories(at.program);
  std::filesystem::copy_file(exe, at.exe(), std::filesystem::copy_options::overwrite_existing);
  WriteFile(at.prod + "/parameter/zrbconfiguration.ini",
            "[Common]\r\nNameM1=M1\r\nNameM2=-\r\nSaveAndRestore=" + at.root + "/Save\r\n");
  WriteFile(at.prod + "/parameter/Program.ini",
            "[Project]\r\nNumberOfMachines=1\r\nVWStudio=false\r\n[Machine1]\r\nMachineName=M1\r\n");
  WriteFile(at.root + "/Save/parameter/program.ini", "[Project]\r\nNumberOfMachines=1\r\n");
  WriteFile(at.cfg(), cfg);
}

}  // namespace tolvane::testing
