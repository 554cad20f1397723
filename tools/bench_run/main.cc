// bench_run [--runs R] [--keep DIR] [--exe PATH] [N...]: times a whole silent run of the
// program on an installation it lays out for each N (1000, 8000 and 32767 by default):
// a template whose Source_PRESET_DEFS has N rows, and a previous component database whose
// PRESET_DEFS has N rows, nine in ten of them named in the other naming system so that the
// run renames them and then takes their tuned values over, with two additional fields.
// Each run gets a fresh copy of the installation. Prints, per N, the median of R runs
// (5 by default) of wall time, user+system CPU and peak resident memory, after checking
// that the run ended with exit code 0 and wrote N rows with the renamed and tuned values.
// --keep leaves the installations under DIR for a look; the engine's plain path is timed
// by running with TOLVANE_JET_PLAIN=1 in the environment. The Windows build starts the
// Windows program (run it under Wine to see what Wine costs the program).
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/installation_layout.h"
#include "jet/base/error.h"
#include "jet/database.h"
#include "jet/write/create_database.h"
#include "jet/write/database_writer.h"

namespace fs = std::filesystem;
using namespace tolvane::jet;

#ifndef _WIN32
extern char** environ;
#endif

namespace {

std::vector<Field> PresetFields() {
  return {MakeField("ID", DataType::kLong, 4),
          MakeField("machine_type", DataType::kText, 50),
          MakeField("type", DataType::kLong, 4),
          MakeField("part", DataType::kInteger, 2),
          MakeField("var_name", DataType::kText, 100),
          MakeField("category_id", DataType::kLong, 4),
          MakeField("isBitArray", DataType::kBoolean, 1),
          MakeField("offset_or_bitno", DataType::kLong, 4),
          MakeField("text", DataType::kText, 255),
          MakeField("page_name", DataType::kText, 50),
          MakeField("abs_min", DataType::kDouble, 8),
          MakeField("abs_max", DataType::kDouble, 8),
          MakeField("min", DataType::kDouble, 8),
          MakeField("max", DataType::kDouble, 8),
          MakeField("pass", DataType::kInteger, 2)};
}

const char* MachineType(long i) {
  static const char* kTypes[] = {"Drive", "Heater", "Axis", "Pump"};
  return kTypes[i % 4];
}

std::vector<Value> PresetRow(long id, long i, const std::string& var_name, double tune) {
  std::vector<Value> v(15);
  v[0].SetLong(static_cast<int32_t>(id));
  v[1].SetText(MachineType(i));
  v[2].SetLong(static_cast<int32_t>(i % 3));
  v[3].SetInteger(2);
  v[4].SetText(var_name);
  v[5].SetLong(static_cast<int32_t>(i % 9));
  v[6].SetBoolean(i % 2 == 0);
  v[7].SetLong(static_cast<int32_t>(i % 16));
  v[8].SetText("Value " + std::to_string(i) + " of ###machine");
  v[9].SetText("Page" + std::to_string(i % 20));
  v[10].SetDouble(tune);
  v[11].SetDouble(100 + tune);
  v[12].SetDouble(tune / 2);
  v[13].SetDouble(50 + tune);
  v[14].SetInteger(static_cast<int16_t>(tune) % 8);
  return v;
}

// The template and the previous component database of N rows, written once per N.
void MakeDatabases(const fs::path& dir, long n) {
  const fs::path tmpl = dir / "Tolvane_Source.mdb", comp = dir / "Tolvane.mdb";
  fs::create_directories(dir);
  CreateDatabase(tmpl.string());
  {
    DatabaseWriter w(tmpl.string());
    w.CreateTable("Source_PRESET_DEFS", PresetFields());
    TableWriter& t = w.Table("Source_PRESET_DEFS");
    for (long i = 1; i <= n; ++i) t.Insert(PresetRow(i * 10, i, "V" + std::to_string(i), 0));
    w.CreateTable("Source_DEFS", {MakeField("System", DataType::kText, 50), MakeField("Part", DataType::kInteger, 2),
                                  MakeField("Var_Name", DataType::kText, 255)});
    TableWriter& d = w.Table("Source_DEFS");
    const char* patterns[][3] = {{"VISIWIN32", "1", "###Var_Name"},
                                 {"VISIWIN32", "2", "###machine.###Var_Name"},
                                 {"VISIWINSTUDIO", "1", "###Var_Name"},
                                 {"VISIWINSTUDIO", "2", "Ch###machine_###Var_Name"}};
    for (const auto& p : patterns) {
      std::vector<Value> v(3);
      v[0].SetText(p[0]);
      v[1].SetInteger(static_cast<int16_t>(std::atoi(p[1])));
      v[2].SetText(p[2]);
      d.Insert(v);
    }
  }
  CreateDatabase(comp.string());
  {
    DatabaseWriter w(comp.string());
    w.CreateTable("PRESET_DEFS", PresetFields());
    TableWriter& t = w.Table("PRESET_DEFS");
    // A fixed permutation, so that the previous rows are not in the template's order.
    const long step = 7919 % n == 0 ? 1 : 7919;
    for (long k = 0; k < n; ++k) {
      const long i = (k * step) % n + 1;
      // Nine in ten are the generated names in the other naming system; the rest match nothing.
      const std::string name = i % 10 != 0 ? "ChM1_V" + std::to_string(i) : "Gone" + std::to_string(i);
      t.Insert(PresetRow(k + 1, i, name, static_cast<double>(i % 97) + 1));
    }
  }
}

void MakeInstallation(const fs::path& root, const fs::path& databases, const std::string& exe) {
  const tolvane::testing::InstallationPaths at(root.string());
  tolvane::testing::LayOutInstallation(
      at, exe, std::string(tolvane::testing::kInstallationCfg) + "DataBaseAdditionalFields=text,page_name\r\n");
  const auto over = fs::copy_options::overwrite_existing;
  fs::copy_file(databases / "Tolvane_Source.mdb", at.tmpl(), over);
  fs::copy_file(databases / "Tolvane.mdb", at.comp(), over);
}

struct Measure {
  double wall = 0, cpu = 0, rss_mb = 0;
};

#ifdef _WIN32
double Seconds(const FILETIME& t) {
  return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

Measure RunProgram(const fs::path& root) {
  const fs::path exe = tolvane::testing::InstallationPaths(root.string()).exe();
  const std::wstring sp_log = (root / "WexelServicePack.log").wstring();
  SetEnvironmentVariableW(L"WEXEL_SERVICE_PACK_LOG", sp_log.c_str());
  std::wstring command = L"\"" + exe.wstring() + L"\" /EXTERNAL SILENT";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      root.wstring().c_str(), &si, &pi)) {
    throw std::runtime_error("the program cannot be started: Windows error " + std::to_string(GetLastError()));
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  Measure m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user)) m.cpu = Seconds(kernel) + Seconds(user);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory)) m.rss_mb = memory.PeakWorkingSetSize / 1048576.0;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) throw std::runtime_error("the program ended with exit code " + std::to_string(code));
  return m;
}
#else
Measure RunProgram(const fs::path& root) {
  const fs::path exe = tolvane::testing::InstallationPaths(root.string()).exe();
  const std::string sp_log = "WEXEL_SERVICE_PACK_LOG=" + (root / "WexelServicePack.log").string();
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("WEXEL_SERVICE_PACK_LOG=", 0) != 0) env_text.push_back(*e);
  }
  env_text.push_back(sp_log);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe_text = exe.string(), a1 = "/EXTERNAL", a2 = "SILENT";
  char* argv[] = {exe_text.data(), a1.data(), a2.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(root.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "r", stdin);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  Measure m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  m.rss_mb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the program ended with status " + std::to_string(status));
  }
  return m;
}
#endif

// A fast run that did the wrong thing is no result: N rows, the first renamed row tuned.
void CheckResult(const fs::path& root, long n) {
  auto db = Database::Open((root / "Prod" / "Tolvane" / "Tolvane.mdb").string());
  auto rows = db->OpenTable("PRESET_DEFS");
  if (rows->RecordCount() != n) {
    throw std::runtime_error("PRESET_DEFS has " + std::to_string(rows->RecordCount()) + " rows, not " +
                             std::to_string(n));
  }
  auto tuned = db->OpenQuery("SELECT * FROM PRESET_DEFS WHERE var_name = \"M1.V1\"");
  if (tuned->RecordCount() != 1 || tuned->ValueAt(10).AsDouble() != 2) {
    throw std::runtime_error("the previous values of M1.V1 were not taken over");
  }
  const fs::path log = root / "Prod" / "ZRBcfglog.txt";
  if (fs::exists(log))
    std::printf("  (the run logged %ju bytes in %s)\n", static_cast<uintmax_t>(fs::file_size(log)),
                log.string().c_str());
}

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string keep, exe = TOLVANE_EXE;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc)
      keep = argv[++i];
    else if (a == "--exe" && i + 1 < argc)
      exe = argv[++i];
    else if (!a.empty() && a[0] != '-' && std::atol(a.c_str()) > 0)
      sizes.push_back(std::atol(a.c_str()));
    else {
      std::fprintf(stderr, "usage: bench_run [--runs R] [--keep DIR] [--exe PATH] [N...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 8000, 32767};
  const fs::path base =
      keep.empty() ? fs::temp_directory_path() / ("bench_run." + std::to_string(ProcessId())) : fs::path(keep);
  const char* plain = std::getenv("TOLVANE_JET_PLAIN");
  std::printf("program %s, %d runs per N, engine path: %s\n", exe.c_str(), runs,
              plain && *plain && std::string(plain) != "0" ? "plain" : "fast");
  std::printf("%8s %10s %10s %10s\n", "N", "wall s", "cpu s", "peak MB");
  int failed = 0;
  for (long n : sizes) {
    try {
      const fs::path dir = base / ("n" + std::to_string(n));
      MakeDatabases(dir / "databases", n);
      std::vector<double> wall, cpu, rss;
      for (int r = 0; r < runs; ++r) {
        const fs::path root = dir / ("run" + std::to_string(r));
        fs::remove_all(root);
        MakeInstallation(root, dir / "databases", exe);
        const Measure m = RunProgram(root);
        CheckResult(root, n);
        wall.push_back(m.wall);
        cpu.push_back(m.cpu);
        rss.push_back(m.rss_mb);
        if (keep.empty()) fs::remove_all(root);
      }
      std::printf("%8ld %10.3f %10.3f %10.1f\n", n, Median(wall), Median(cpu), Median(rss));
      std::fflush(stdout);
    } catch (const Error& e) {
      std::fprintf(stderr, "N=%ld: engine error %d: %s (%s)\n", n, e.number(), e.what(), e.detail().c_str());
      ++failed;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "N=%ld: %s\n", n, e.what());
      ++failed;
    }
  }
  if (keep.empty()) {
    std::error_code ec;
    fs::remove_all(base, ec);
  } else {
    std::printf("installations kept in %s\n", base.string().c_str());
  }
  return failed ? 1 : 0;
}
