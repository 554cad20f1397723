/*
 * Fills a MachineList with the program.ini path and the machine names, one slot per machine
 * number, with slot 0 unused. An integrated run reads up to five NameM<n> entries from the given
 * configuration file and stops at the first empty or "-" name. Otherwise program.ini gives
 * NumberOfMachines and one [Machine<n>] MachineName for each. Count and Name read the list
 * afterwards.
 */
#include "settings/machines.h"

#include "errors/trap.h"
#include "platform/text.h"
#include "settings/file_locations.h"
#include "settings/ini.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

void StoreMachine(std::vector<std::string>& names, int n, const std::string& name) {
  // Grows the vector to n+1 so that slot n exists; new lower slots stay empty.
  if (names.size() < static_cast<size_t>(n) + 1) names.resize(static_cast<size_t>(n) + 1);
  names[static_cast<size_t>(n)] = name;
}

}  // namespace

int16_t MachineList::Count() const {
  if (names.empty()) RaiseSubscriptOutOfRange();
  // Slot 0 is not a machine, so a vector of size 4 counts 3.
  return ToInt16(static_cast<long long>(names.size()) - 1);
}

const std::string& MachineList::Name(int n) const {
  if (n < 1 || static_cast<size_t>(n) >= names.size()) RaiseSubscriptOutOfRange();
  return names[static_cast<size_t>(n)];
}

void GetExistingMachines(const std::string& configuration_file, MachineList& machines) {
  Trap trap("GetExistingMachines");
  trap.Step([&] { machines.program_ini_path = GetProgramIniPath(1); });
  if (trap.Test([&] { return State().integrated(); })) {
    // A missing configuration file leaves names empty, and Count then fails.
    if (trap.Test([&] { return !Exists(configuration_file); })) return;
    for (int n = 1; n <= 5; ++n) {
      std::string name;
      trap.Step([&] { name = LoadIniString("Common", "NameM" + text::Decimal(n), configuration_file, false); });
      if (trap.Test([&] { return name == "-" || name.empty(); })) break;
      trap.Step([&] { StoreMachine(machines.names, n, name); });
    }
  } else {
    int16_t count = 0;
    const std::string& ini = machines.program_ini_path;
    // A missing NumberOfMachines reads as -1, so the loop stores nothing.
    trap.Step([&] { count = LoadIniInteger("Project", "NumberOfMachines", ini, false); });
    for (int n = 1; n <= count; ++n) {
      trap.Step([&] {
        StoreMachine(machines.names, n, LoadIniString("Machine" + text::Decimal(n), "MachineName", ini, false));
      });
    }
  }
}

std::string GetValidMachines() { return LoadIniString("Project", "ValidMachines", GetCFGPath(), false); }

}  // namespace tolvane
