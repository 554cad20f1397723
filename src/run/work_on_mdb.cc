#include "run/work_on_mdb.h"

#include <memory>
#include <optional>
#include <string>

#include "errors/trap.h"
#include "platform/event_pass.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "run/additional_fields.h"
#include "run/dao.h"
#include "run/fixups.h"
#include "run/record_generation.h"
#include "run/replace_database.h"
#include "run/takeover.h"
#include "settings/file_locations.h"
#include "settings/identity.h"
#include "settings/ini.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

// Reads the naming patterns from Source_DEFS. A row that cannot be read sets the fallback,
// without a report, and the scan goes on.
void ScanNamingPatterns(Trap& trap, const std::string& template_path, Naming& naming) {
  std::unique_ptr<dao::Database> db;
  trap.Step([&] { db = dao::Database::Open(template_path); });
  std::unique_ptr<dao::Recordset> rs;
  trap.Step([&] {
    if (db) rs = db->OpenRecordset("Source_DEFS");
  });
  if (!rs) {
    naming.ApplyFallback();
    return;
  }
  for (;;) {
    bool at_end = true;
    if (!Trap::Quietly([&] { at_end = rs->IsEOF(); }) || at_end) break;
    bool ok = Trap::Quietly([&] {
      dao::Value system = rs->Get("System");
      if (system.is_null()) return;
      const std::string name = text::Upper(system.ToText());
      int index = name == "VISIWINSTUDIO" ? 1 : name == "VISIWIN32" ? 0 : -1;
      if (index < 0) return;
      int part = dao::PartNumber(rs->Get("Part"));
      dao::Value pattern = rs->Get("Var_Name");
      if (pattern.is_null()) throw Failure(94, kRuntimeSource, "Invalid use of Null");
      naming.patterns[static_cast<size_t>(index)][static_cast<size_t>(part)] = pattern.ToText();
    });
    if (!ok) naming.ApplyFallback();
    // A cursor that cannot move would scan for ever.
    if (!Trap::Quietly([&] { rs->MoveNext(); })) break;
  }
}

std::string KonnteDieDateiText(const std::string& component_db) {
  const std::string crlf = "\r\n";
  return "Konnte die Datei:\"" + GetFileNameOnly(component_db) + "\" in der Vorlage nicht finden!" + crlf + crlf +
         "Ist das Bild in der Vorlage noch nicht vorhanden (also neu)?" + crlf +
         "Dann ist diese Meldung völlig normal und es wird eine neue Datei mit den Standardwerten erzeugt.";
}

// The files of the run, each found by its own step.
struct RunPaths {
  std::string template_db, component_db, configuration_ini, machine_copy;
};

RunPaths FindPaths(Trap& trap) {
  RunPaths p;
  trap.Step([&] { p.template_db = GetPathSourceOCXMDB(); });
  trap.Step([&] { p.component_db = GetPathOCXMDB(); });
  trap.Step([&] { p.configuration_ini = GetZRBConfigurationIniPath(); });
  trap.Step([&] { p.machine_copy = GetPathMachineCopyMDB(p.configuration_ini); });
  return p;
}

// Which of the files the run must write can be written.
struct Writable {
  bool databases = true;
  bool cfg = true;
};

// The files the run must write, tried before it changes anything: one that cannot be
// written (read-only, no right, held by another program) is reported once, naming it and
// why, and the run leaves it alone instead of failing on it again and again. A database
// that another process writes (or, on Windows, another program holds open for writing) is
// the engine's 3045, after the engine's wait.
Writable CheckFilesToWrite(Trap& trap, platform::Files& files, const RunPaths& paths) {
  Writable writable;
  auto check = [&](const std::string& path, bool& flag, bool database) {
    bool refused = false;
    trap.Step([&] {
      if (path.empty() || !Exists(path)) return;
      refused = true;
      if (database) RequireNotInUse(path);
      const std::string problem = files.WriteProblem(path);
      if (!problem.empty()) {
        throw Failure(err::kPathFileAccess, kRuntimeSource,
                      "Path/File access error: '" + path + "' cannot be written (" + problem + ")");
      }
      refused = false;
    });
    if (refused) flag = false;
  };
  check(paths.template_db, writable.databases, true);
  check(paths.component_db, writable.databases, true);
  std::string cfg;
  trap.Step([&] { cfg = GetCFGPath(); });
  check(cfg, writable.cfg, false);
  return writable;
}

// An integrated run names in VisiWin32; otherwise program.ini's VWStudio decides.
void ChooseNamingSystem(Trap& trap, const MachineList& machines, Naming& naming) {
  if (trap.Test([&] { return State().integrated(); })) {
    naming.system = NamingSystem::kVisiWin32;
  } else {
    trap.Step([&] {
      naming.system = LoadIniBoolean("Project", "VWStudio", machines.program_ini_path, false)
                          ? NamingSystem::kVisiWinStudio
                          : NamingSystem::kVisiWin32;
    });
  }
}

// An integrated run starts from the machine copy, or tells that there is none yet.
void TakeMachineCopy(Trap& trap, platform::Files& files, const RunPaths& paths) {
  if (!trap.Test([&] { return State().integrated(); })) return;
  if (trap.Test([&] { return Exists(paths.machine_copy); })) {
    trap.Step([&] { ReplaceDatabase(files, paths.machine_copy, paths.component_db, ReplaceKind::kMachineCopy); });
  } else {
    trap.Step([&] {
      platform::MessageBox box;
      box.text = KonnteDieDateiText(paths.component_db);
      box.title = ExecutableName();
      box.icon = platform::Icon::kInformation;
      box.buttons = platform::Buttons::kOk;
      ShowBox(box);
    });
  }
}

// PRESET_DEFS made anew in the template with exactly Source_PRESET_DEFS's columns.
void RebuildPresetTable(Trap& trap, dao::Database& work) {
  std::vector<std::string> names;
  trap.Step([&] { names = work.TableDefNames(); });
  for (const std::string& name : names) {
    if (name != "PRESET_DEFS") continue;
    trap.Step([&] { work.DeleteTable("PRESET_DEFS"); });
    break;
  }
  std::vector<dao::FieldInfo> fields;
  trap.Step([&] { fields = work.TableDefFields("Source_PRESET_DEFS"); });
  trap.Step([&] { work.CreateTable("PRESET_DEFS", fields); });
}

// The tuned values of the previous PRESET_DEFS, where there is one, into the new rows.
void TakeOverPreviousValues(Trap& trap, dao::Database* work, const std::string& previous_path) {
  std::unique_ptr<dao::Recordset> old_rows;
  if (!trap.Test([&] { return Exists(previous_path); })) return;
  std::unique_ptr<dao::Database> previous;
  trap.Step([&] { previous = dao::Database::Open(previous_path); });
  if (previous) {
    bool has_table = false;
    trap.Step([&] {
      for (const std::string& name : previous->TableDefNames())
        if (name == "PRESET_DEFS") {
          has_table = true;
          break;
        }
    });
    if (has_table) trap.Step([&] { old_rows = previous->OpenRecordset("PRESET_DEFS"); });
    if (old_rows && work) {
      AdditionalFields fields;
      trap.Step([&] { GetAddFields(fields); });
      trap.Step([&] { TakeoverMachineCopyMDBData(*work, old_rows, fields, previous_path); });
    }
  }
  old_rows.reset();
}

}  // namespace

bool WorkOnMDB(const MachineList& machines) {
  Trap trap;  // the name is recorded only after the type scan
  platform::Files& files = *platform::Current().files;

  const RunPaths paths = FindPaths(trap);
  Naming naming;
  ChooseNamingSystem(trap, machines, naming);
  const Writable writable = CheckFilesToWrite(trap, files, paths);
  if (paths.template_db.empty()) return writable.cfg;
  if (!writable.databases) return false;

  // The template's times, put back after the run.
  std::optional<platform::FileTimes> saved_times;
  trap.Step([&] { saved_times = files.GetTimes(paths.template_db); });

  TakeMachineCopy(trap, files, paths);
  ScanNamingPatterns(trap, paths.template_db, naming);
  trap.SetName("WorkOnMDB");

  std::unique_ptr<dao::Database> work;
  trap.Step([&] { work = dao::Database::Open(paths.template_db); });
  const bool template_opened = work != nullptr;
  if (work) RebuildPresetTable(trap, *work);

  trap.Step([] { CategorieNachCategoryID(); });
  if (work) trap.Step([&] { CreateRecordSets(*work, machines, naming); });
  TakeOverPreviousValues(trap, work.get(), paths.component_db);
  work.reset();

  // A template that is no database, or a damaged one, would only destroy the component
  // database: it is checked whole before it replaces it.
  bool replaced = false;
  if (template_opened) {
    trap.Step([&] {
      ReplaceDatabase(files, paths.template_db, paths.component_db, ReplaceKind::kTemplate);
      replaced = true;
    });
  }
  if (saved_times) trap.Step([&] { files.SetTimes(paths.template_db, *saved_times); });
  return replaced && writable.cfg;
}

}  // namespace tolvane
