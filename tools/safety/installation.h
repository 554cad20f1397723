// A product installation for the tools that run the real executable: the program copied in,
// the INI files, a template of `rows` preset rows and a component database holding tuned
// values for some of them; and the runs themselves.
#pragma once

#include <string>
#include <vector>

#include "common/installation_layout.h"

namespace tolvane::safety {

using Installation = testing::InstallationPaths;

// Builds it in a fresh folder below `base` (the system's temporary folder when empty).
Installation MakeInstallation(const std::string& exe, int rows, const std::string& base = {});

// Saves the two databases' bytes, and puts them back.
struct Snapshot {
  std::string tmpl, comp;
};
Snapshot Take(const Installation& at);
void Restore(const Installation& at, const Snapshot& s);

struct RunOutcome {
  bool killed = false;  // ended by the kill, not by itself
  int exit_code = -1;
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user and system time of the program: steadier on a busy machine
};
// Runs the program; with `kill_after` >= 0 it is killed (SIGKILL) after that many seconds
// unless it ended first. `env` is added to a fixed environment.
RunOutcome Run(const Installation& at, double kill_after = -1, const std::vector<std::string>& env = {});

// Every table of the file as text lines (through the engine); throws on failure.
std::string ExportAll(const std::string& path);
// Problems of the file: the engine's full structural check and index check, and mdbtools
// (mdb-tables, mdb-export of every table) where installed.
std::vector<std::string> CheckFile(const std::string& path);
bool MdbToolsInstalled();

}  // namespace tolvane::safety
