// The machines of the installation and the component's valid-machines text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// What GetExistingMachines found: the program.ini in use and the machine names.
struct MachineList {
  std::string program_ini_path;
  // Slot 0 is no machine. Empty until the first machine is stored.
  std::vector<std::string> names;

  // The highest machine number; fails (9) when the list holds no machine.
  int16_t Count() const;
  // The name of machine n; fails (9) for a number the list does not hold.
  const std::string& Name(int n) const;
};

// Sets the program.ini path and stores the machines, one by one: from the product
// configuration file in an integrated run (NameM1..NameM5), from program.ini otherwise.
void GetExistingMachines(const std::string& configuration_file, MachineList& machines);
// ValidMachines of the component's .cfg, as written. No trap of its own.
std::string GetValidMachines();

}  // namespace tolvane
