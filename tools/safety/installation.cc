/*
 * Builds a throwaway installation, saves and restores its two database files between runs, runs
 * the real executable as a child with an optional SIGKILL deadline, and checks the files
 * afterwards through the engine and mdbtools. The expected order is MakeInstallation, then Take
 * once, then Restore before each Run, with ExportAll and CheckFile reading the files after a run.
 */
#include "installation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/mdb_fixture.h"
#include "jet/check.h"
#include "jet/structure.h"

namespace tolvane::safety {
namespace fs = std::filesystem;

namespace {

// Output is discarded; the result is the raw std::system status, zero only when the command
// succeeded.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Single quotes keep a path or table name with spaces as one shell word.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

Installation MakeInstallation(const std::string& exe, int rows, const std::string& base) {
  const std::string root = testing::MakeTempDir("tolvane-safety", base);
  if (root.empty()) throw std::runtime_error("cannot make a folder below " + base);
  const Installation at(root);
  testing::LayOutInstallation(at, exe);

  using testing::Preset;
  using testing::Txt;
  std::vector<std::vector<jet::Value>> presets, tuned;
  for (int i = 1; i <= rows; ++i) {
    // Every third row goes to part 2: i=6 gives part 2, while i=5 gives part 1.
    const int part = i % 3 == 0 ? 2 : 1;
    presets.push_back(Preset(i, i % 2 ? "Drive" : "Axis", static_cast<int16_t>(part), Txt("V" + std::to_string(i)), i,
                             "Text " + std::to_string(i)));
    // Every fifth value tuned, under the name the run gives it (part 2: machine prefix).
    if (i % 5 == 0) {
      // With i=15 (part 2) the name is "M1.V15"; with i=10 (part 1) it is "V10".
      const std::string name = (part == 2 ? "M1.V" : "V") + std::to_string(i);
      tuned.push_back(Preset(i, i % 2 ? "Drive" : "Axis", static_cast<int16_t>(part), Txt(name), i, "", i, i + 1, i + 2,
                             i + 3, static_cast<int16_t>(i % 7)));
    }
  }
  testing::MakeTemplate(at.tmpl(), presets);
  // An old "categorie" column, so that the run also renames a column of the component database.
  testing::MakeComponent(at.comp(), tuned, testing::PresetColumns(true));
  return at;
}

Snapshot Take(const Installation& at) { return {testing::ReadFile(at.tmpl()), testing::ReadFile(at.comp())}; }

void Restore(const Installation& at, const Snapshot& s) {
  for (const auto& e : fs::directory_iterator(at.program)) {
    const std::string name = e.path().filename().string();
    // Any name containing .mdb or .ldb is deleted, so files a killed run left beside the databases
    // do not carry into the next trial.
    if (name.find(".mdb") != std::string::npos || name.find(".ldb") != std::string::npos) fs::remove(e.path());
  }
  testing::WriteFile(at.tmpl(), s.tmpl);
  testing::WriteFile(at.comp(), s.comp);
  std::error_code ec;
  // The error code absorbs a missing log, which is the usual case after a run that never wrote it.
  fs::remove(at.root + "/Prod/ZRBcfglog.txt", ec);
}

RunOutcome Run(const Installation& at, double kill_after, const std::vector<std::string>& env) {
  // The child gets only this fixed list plus `env`, not the parent's environment.
  std::vector<std::string> environment = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + at.root + "/sp.log"};
  environment.insert(environment.end(), env.begin(), env.end());
  const std::string exe = at.exe();
  const std::string err = at.root + "/stderr.txt";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // In the child, stdin reads /dev/null and stderr is truncated into stderr.txt on every run; exit
  // 126 means chdir failed and 127 means execve failed.
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 2);
    if (::chdir(at.root.c_str()) != 0) ::_exit(126);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  RunOutcome outcome;
  int status = 0;
  struct rusage usage {};
  // A negative kill_after waits with no limit.
  if (kill_after < 0) {
    ::wait4(pid, &status, 0, &usage);
  } else {
    const auto deadline = start + std::chrono::duration<double>(kill_after);
    // The child is polled every 200 µs, so the kill can land up to one poll late; if the program
    // ends first, the loop leaves without a kill and `killed` stays false.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The usage comes from wait4, so it counts only this child.
  outcome.cpu_seconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  // A signalled child, killed or not, gets exit_code -1.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string ExportAll(const std::string& path) {
  std::ostringstream out;
  auto db = jet::Database::Open(path);
  for (const std::string& table : db->TableNames()) {
    out << "[" << table << "]\n";
    auto rs = db->OpenTable(table);
    // Rows become comma-joined lines with <null> for nulls; callers compare whole strings, so row
    // order matters.
    for (; !rs->IsEOF(); rs->MoveNext()) {
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const jet::Value& v = rs->ValueAt(i);
        out << (i ? "," : "") << (v.is_null() ? std::string("<null>") : v.ToText());
      }
      out << "\n";
    }
  }
  return out.str();
}

bool MdbToolsInstalled() { return Shell("command -v mdb-export") == 0; }

std::vector<std::string> CheckFile(const std::string& path) {
  std::vector<std::string> problems;
  std::vector<std::string> tables;
  try {
    // The engine first: its open undoes a change a kill cut short.
    jet::Pager pager(jet::File::Open(path));
    // Only jet::Error is caught below; any other exception propagates to the caller.
    problems = jet::CheckStructure(pager, jet::StructureDepth::kFull);
    for (const auto& p : jet::CheckAllIndexes(path, true).problems) problems.push_back(p);
    tables = jet::Database::Open(path)->TableNames();
  } catch (const jet::Error& e) {
    problems.push_back(std::string("engine: ") + e.what() + " " + e.detail());
  }
  if (!MdbToolsInstalled()) return problems;
  if (Shell("mdb-tables -1 " + Quoted(path)) != 0) problems.push_back("mdb-tables fails");
  // When the engine failed, `tables` stays empty and no mdb-export runs.
  for (const std::string& t : tables) {
    if (Shell("mdb-export " + Quoted(path) + " " + Quoted(t)) != 0) problems.push_back("mdb-export fails on " + t);
  }
  return problems;
}

}  // namespace tolvane::safety
