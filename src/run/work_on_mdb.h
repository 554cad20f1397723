// The configuration run on the databases: rebuilds PRESET_DEFS in the template database,
// takes over the previous values and copies the result over the component database.
#pragma once

#include "settings/machines.h"

namespace tolvane {

// Generates the rows for machine 1 of `machines`, with the naming of its program.ini.
// True when the run did its whole job: the component database replaced (or no template to
// do it with) and the .cfg writable for the stamp.
bool WorkOnMDB(const MachineList& machines);

}  // namespace tolvane
