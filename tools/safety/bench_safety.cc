// What the journal and the write check cost: whole runs of the program on installations of
// a few sizes, with both, without the journal, without the check, and without either (the
// switches TOLVANE_JET_NO_JOURNAL=1 and TOLVANE_JET_NO_CHECK=1 exist for this measurement
// only, and reach only the measuring build of the program, Tolvane_Config_measuring, which
// every setting runs by default). Each figure is the median of a few runs from the same
// starting files: wall clock, and the program's CPU time (user + system), which a busy
// machine disturbs less.
//
//   bench_safety [--rows N[,N...]] [--repeat K] [--exe PATH]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"

using namespace tolvane::safety;

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 8000};
  int repeat = 5;
  std::string exe = TOLVANE_MEASURING_EXE;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--rows") {
      sizes.clear();
      std::stringstream list(v);
      for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
      ++i;
    } else if (a == "--repeat") {
      repeat = std::atoi(v.c_str());
      ++i;
    } else if (a == "--exe") {
      exe = v;
      ++i;
    } else {
      std::fprintf(stderr, "usage: bench_safety [--rows N[,N...]] [--repeat K] [--exe PATH]\n");
      return 2;
    }
  }
  struct Setting {
    const char* name;
    std::vector<std::string> env;
  } settings[] = {
      {"journal and check", {}},
      {"no journal", {"TOLVANE_JET_NO_JOURNAL=1"}},
      {"no check", {"TOLVANE_JET_NO_CHECK=1"}},
      {"neither", {"TOLVANE_JET_NO_JOURNAL=1", "TOLVANE_JET_NO_CHECK=1"}},
  };
  std::printf("%8s  %-18s %10s %10s\n", "rows", "setting", "wall s", "cpu s");
  for (int rows : sizes) {
    const Installation at = MakeInstallation(exe, rows);
    const Snapshot start = Take(at);
    for (const Setting& s : settings) {
      std::vector<double> times, cpu;
      for (int k = 0; k < repeat; ++k) {
        Restore(at, start);
        const RunOutcome r = Run(at, -1, s.env);
        if (r.exit_code != 0) {
          std::fprintf(stderr, "run failed (exit %d) in %s\n", r.exit_code, at.root.c_str());
          return 1;
        }
        times.push_back(r.seconds);
        cpu.push_back(r.cpu_seconds);
      }
      std::sort(times.begin(), times.end());
      std::sort(cpu.begin(), cpu.end());
      std::printf("%8d  %-18s %10.3f %10.3f\n", rows, s.name, times[times.size() / 2], cpu[cpu.size() / 2]);
    }
    std::filesystem::remove_all(at.root);
  }
  return 0;
}
