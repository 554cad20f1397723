// The component's own part of the run: the rows of PRESET_DEFS generated from the template
// rows of Source_PRESET_DEFS, for machine 1.
#pragma once

#include "run/naming.h"
#include "settings/machines.h"

namespace tolvane {
namespace dao {
class Database;
}

// Fills PRESET_DEFS of the open template database for machine 1 of `machines`, named by
// `naming`.
void CreateRecordSets(dao::Database& template_db, const MachineList& machines, const Naming& naming);

}  // namespace tolvane
