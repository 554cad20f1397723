/*
 * Fills PRESET_DEFS from the template table Source_PRESET_DEFS: the template is read in ID order
 * into memory first, then, when the first machine is selected, one new row is added per template
 * row. Each new row gets a running ID, copies the template's cells by column position, replaces
 * ###machine in text cells with the machine's name, and builds var_name from the naming patterns.
 * Building var_name also renames the matching rows of the component database.
 */
#include "run/record_generation.h"

#include "errors/trap.h"
#include "platform/event_pass.h"
#include "platform/text.h"
#include "run/dao.h"
#include "run/fixups.h"
#include "settings/command_line.h"
#include "settings/file_locations.h"
#include "settings/ini.h"
#include "settings/machines.h"

namespace tolvane {
namespace {

using dao::Value;

// The template, read once: [column][row], rows from 1.
class TemplateRows {
 public:
  void Resize(int columns, int rows) {
    // rows + 1 slots per column with slot 0 left unused, so n template rows fit at 1..n.
    cells_.assign(static_cast<size_t>(columns), std::vector<Value>(static_cast<size_t>(rows) + 1));
  }
  Value& At(int column, int row) {
    if (column < 0 || static_cast<size_t>(column) >= cells_.size() || row < 1 ||
        static_cast<size_t>(row) >= cells_[static_cast<size_t>(column)].size())
      RaiseSubscriptOutOfRange();
    return cells_[static_cast<size_t>(column)][static_cast<size_t>(row)];
  }

 private:
  std::vector<std::vector<Value>> cells_;
};

// The template's rows, read cell by cell, each cell its own step.
void ReadTemplateRows(Trap& trap, std::unique_ptr<dao::Recordset>& source, int16_t n, TemplateRows& rows) {
  int columns = 0;
  trap.Step([&] { columns = dao::Use(source).FieldCount(); });
  rows.Resize(columns, n);
  trap.Step([&] { dao::Use(source).MoveFirst(); });
  // Row r of the cache holds the record reached after r - 1 MoveNext calls from the first.
  for (int r = 1; r <= n; ++r) {
    for (int c = 0; c < columns; ++c) {
      DoEvents();
      trap.Step([&] { rows.At(c, r) = dao::Use(source).Get(c); });
    }
    trap.Step([&] { dao::Use(source).MoveNext(); });
  }
}

// Integrated: the .cfg's ValidMachines names the machine (or ALL); otherwise ForMachine<n>.
bool MachineSelected(Trap& trap, const std::string& valid, const MachineList& machines, int machine) {
  bool selected = false;
  if (trap.Test([] { return GetStartModeIntegrated(); })) {
    trap.Step([&] {
      const std::string v = text::Upper(valid);
      // A substring test on the upper-cased list: "m1,m2" selects a machine named "M1".
      selected = v == "ALL" || v.find(text::Upper(machines.Name(machine))) != std::string::npos;
    });
  } else {
    trap.Step(
        [&] { selected = LoadIniBoolean("Project", "ForMachine" + text::Decimal(machine), GetCFGPath(), false); });
  }
  return trap.Test([&] { return selected; });
}

// A var_name cell: both systems' names from their patterns; the previous database is
// renamed to this run's system, whose name the new row gets.
void SetVariableName(Trap& trap, std::unique_ptr<dao::Recordset>& dest, TemplateRows& rows, int r, int c,
                     const MachineList& machines, int machine, const Naming& naming) {
  int part = 0;
  // Read back from the row being built: during AddNew an unset part is Null and PartNumber fails
  // (94), so the part column must come before var_name in PRESET_DEFS for its template value to be
  // here.
  trap.Step([&] { part = dao::PartNumber(dao::Use(dest).Get("part")); });
  std::string variant[2];
  for (int k = 0; k <= 1; ++k) {
    // For example pattern "###machine_###Var_Name", template cell "Speed" and machine "M1" give
    // "M1_Speed".
    trap.Step([&] { variant[k] = ReplaceSearchItem(naming.Pattern(k, part), "###Var_Name", rows.At(c, r).text()); });
    trap.Step([&] { variant[k] = ReplaceSearchItem(variant[k], "###machine", machines.Name(machine)); });
    trap.Step([&] { variant[k] = ReplaceSearchItem(variant[k], "###machine", machines.Name(machine)); });
  }
  trap.Step([&] { VarNameInQuelleErsetzen(variant[0], variant[1], naming.system); });
  // The system's value, 0 or 1, picks the variant this run writes.
  trap.Step([&] { dao::Use(dest).Set(c, Value::Text(variant[static_cast<int>(naming.system)])); });
}

// One new row from template row r, with the running ID.
void GenerateRow(Trap& trap, std::unique_ptr<dao::Recordset>& dest, TemplateRows& rows, int r, int dest_columns,
                 int16_t& running, const MachineList& machines, int machine, const Naming& naming) {
  DoEvents();
  trap.Step([&] { dao::Use(dest).AddNew(); });
  trap.Step([&] {
    Value id;
    id.SetInteger(running);
    dao::Use(dest).Set("ID", id);
  });
  trap.Step([&] { running = ToInt16(running + 1); });
  // Column 0 takes no template value; template column c fills destination column c, so both tables
  // must share column order, and a destination with more columns than the template fails At (9).
  for (int c = 1; c < dest_columns; ++c) {
    DoEvents();
    if (trap.Test([&] { return rows.At(c, r).is_text(); })) {
      if (trap.Test([&] { return text::Upper(dao::Use(dest).FieldName(c)) == "VAR_NAME"; })) {
        SetVariableName(trap, dest, rows, r, c, machines, machine, naming);
      } else {
        trap.Step([&] {
          dao::Use(dest).Set(
              c, Value::Text(ReplaceSearchItem(rows.At(c, r).text(), "###machine", machines.Name(machine))));
        });
      }
    } else {
      // Cells that are not text are copied as they are.
      trap.Step([&] { dao::Use(dest).Set(c, rows.At(c, r)); });
    }
  }
  trap.Step([&] { dao::Use(dest).Update(); });
}

}  // namespace

void CreateRecordSets(dao::Database& db, const MachineList& machines, const Naming& naming) {
  Trap trap("CreateRecordSets");
  std::string valid;
  trap.Step([&] { valid = GetValidMachines(); });
  std::unique_ptr<dao::Recordset> dest, source;
  trap.Step([&] { dest = db.OpenRecordset("PRESET_DEFS"); });
  trap.Step([&] {
    source = db.OpenRecordset("SELECT Source_PRESET_DEFS.* From Source_PRESET_DEFS ORDER BY Source_PRESET_DEFS.ID");
  });
  int16_t n = 0;
  trap.Step([&] { n = ToInt16(dao::Use(source).RecordCount()); });

  TemplateRows rows;
  if (trap.Test([&] { return n > 0; })) ReadTemplateRows(trap, source, n, rows);

  // IDs of the new rows run 1, 2, ..., n in template order.
  int16_t running = 1;
  if (!trap.Test([&] { return n > 0; })) return;
  // The generation runs for the first machine only.
  const int machine = 1;
  if (!MachineSelected(trap, valid, machines, machine)) return;
  int dest_columns = 0;
  trap.Step([&] { dest_columns = dao::Use(dest).FieldCount(); });
  // Each row reopens the component database for its rename: it stays open in between.
  jet::ReopenScope reopening;
  for (int r = 1; r <= n; ++r) GenerateRow(trap, dest, rows, r, dest_columns, running, machines, machine, naming);
}

}  // namespace tolvane
