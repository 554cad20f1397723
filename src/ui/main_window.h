// The program's one window, frm_Tolvane_Config_Exe: created hidden, its load handler is
// the whole run.
#pragma once

#include <string>
#include <vector>

#include "settings/machines.h"
#include "ui/control.h"

namespace tolvane {

struct MainWindow {
  std::string caption = "Base ZRBCFG-Erweiterung";
  std::vector<Control> controls;  // creation order
  bool wait_cursor = false;
  std::string zrb_configuration_ini_path;
  MachineList machines;  // found at load, read by the run

  Control& Find(const std::string& name, int index = -1);
};

// The window as laid out, every control in creation order.
MainWindow MakeMainWindow();
// The one window of this run.
MainWindow& Window();

void Form_Load();
void SetupUserInterFace(const MachineList& machines);
void CommandOK_Click();
[[noreturn]] void CloseMe();
void Form_QueryUnload(bool& cancel, int unload_mode);
bool ConfirmCancel();

// The end by a failure that no trap took: a box titled with the executable's name (OK,
// critical icon), or in a silent run an entry of the fallback log; standard error too.
void ShowUntrappedFailure(const std::string& head, const std::string& description);

// Creates the window and runs its load handler; returns the exit code.
int RunProgram();

}  // namespace tolvane
