// Kills the program with SIGKILL at random moments of real runs. After each kill both
// databases must open cleanly with the engine and with mdbtools, and the next run must give
// exactly what an uninterrupted run gives (every table of both files compared). Prints the
// counts; exits 1 when any trial failed.
//
//   fault_inject [--trials N] [--rows R] [--seed S] [--exe PATH] [--keep] [--env NAME=VALUE]...
//
// --env passes a variable to every run, e.g. TOLVANE_JET_NO_JOURNAL=1 to see what the
// journal prevents; the measuring switches TOLVANE_JET_NO_* reach only the measuring build
// of the program, which then runs unless --exe names another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "installation.h"
#include "jet/page/journal.h"

using namespace tolvane::safety;

namespace {

struct Settings {
  int trials = 300, rows = 300;
  unsigned seed = 1;
  bool keep = false;
  std::string exe;
  std::vector<std::string> env;
};

// False on an argument it does not know.
bool ReadArguments(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--trials")
      s.trials = std::atoi(next().c_str());
    else if (a == "--rows")
      s.rows = std::atoi(next().c_str());
    else if (a == "--seed")
      s.seed = static_cast<unsigned>(std::atoi(next().c_str()));
    else if (a == "--exe")
      s.exe = next();
    else if (a == "--keep")
      s.keep = true;
    else if (a == "--env")
      s.env.push_back(next());
    else
      return false;
  }
  return true;
}

std::string ProgramFor(const std::vector<std::string>& env) {
  std::string exe = TOLVANE_EXE;
  for (const std::string& e : env) {
    if (e.rfind("TOLVANE_JET_NO_", 0) == 0) exe = TOLVANE_MEASURING_EXE;
  }
  return exe;
}

struct Counts {
  int killed = 0, ended_first = 0, undone = 0, unsound = 0, different = 0, leftovers = 0;
};

void CheckFilesAfterKill(const Installation& at, int t, double when, Counts& counts) {
  for (const std::string& f : {at.tmpl(), at.comp()}) {
    if (tolvane::jet::Journal::Hot(f)) ++counts.undone;
    for (const std::string& p : CheckFile(f)) {
      ++counts.unsound;
      std::printf("trial %d (kill at %.4f s): %s: %s\n", t, when, f.c_str(), p.c_str());
    }
  }
}

void CheckNextRunGivesTheSame(const Installation& at, const std::vector<std::string>& env, const std::string& want_tmpl,
                              const std::string& want_comp, int t, double when, Counts& counts) {
  const RunOutcome next = Run(at, -1, env);
  const bool same = next.exit_code == 0 && ExportAll(at.tmpl()) == want_tmpl && ExportAll(at.comp()) == want_comp;
  if (!same) {
    ++counts.different;
    std::printf("trial %d (kill at %.4f s): the next run (exit %d) differs from an uninterrupted one\n", t, when,
                next.exit_code);
  }
}

void CountFilesLeftBehind(const Installation& at, int t, Counts& counts) {
  for (const auto& e : std::filesystem::directory_iterator(at.program)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find("-journal") != std::string::npos ||
        name.find(".ldb") != std::string::npos) {
      ++counts.leftovers;
      std::printf("trial %d: %s left behind after the next run\n", t, name.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!ReadArguments(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: fault_inject [--trials N] [--rows R] [--seed S] [--exe PATH] [--keep] [--env NAME=VALUE]\n");
    return 2;
  }
  if (s.exe.empty()) s.exe = ProgramFor(s.env);
  const Installation at = MakeInstallation(s.exe, s.rows);
  const Snapshot initial = Take(at);

  // What an uninterrupted run gives, and how long it takes (the second of two: the first
  // pays for loading the program).
  Run(at, -1, s.env);
  Restore(at, initial);
  const RunOutcome reference_run = Run(at, -1, s.env);
  if (reference_run.exit_code != 0) {
    std::fprintf(stderr, "the uninterrupted run failed (exit %d); see %s/stderr.txt\n", reference_run.exit_code,
                 at.root.c_str());
    return 1;
  }
  const std::string want_tmpl = ExportAll(at.tmpl()), want_comp = ExportAll(at.comp());
  std::printf("installation %s, %d rows; an uninterrupted run takes %.3f s\n", at.root.c_str(), s.rows,
              reference_run.seconds);
  if (!MdbToolsInstalled()) std::printf("mdbtools not installed: the engine alone checks the files\n");

  std::mt19937 random(s.seed);
  std::uniform_real_distribution<double> moment(0.0, reference_run.seconds * 1.1);
  Counts counts;
  for (int t = 0; t < s.trials; ++t) {
    Restore(at, initial);
    const double when = moment(random);
    const RunOutcome r = Run(at, when, s.env);
    if (r.killed)
      ++counts.killed;
    else
      ++counts.ended_first;
    CheckFilesAfterKill(at, t, when, counts);
    CheckNextRunGivesTheSame(at, s.env, want_tmpl, want_comp, t, when, counts);
    CountFilesLeftBehind(at, t, counts);
  }
  std::printf(
      "%d trials: %d killed during the run, %d ended before the kill; %d interrupted changes undone at the "
      "next open; %d problems found by the checks; %d next runs differing; %d files left behind\n",
      s.trials, counts.killed, counts.ended_first, counts.undone, counts.unsound, counts.different, counts.leftovers);
  if (!s.keep) std::filesystem::remove_all(at.root);
  return counts.unsound == 0 && counts.different == 0 && counts.leftovers == 0 ? 0 : 1;
}
