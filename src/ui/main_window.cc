/*
 * Builds the program's one hidden window and runs the whole program from its load handler.
 * RunProgram installs a fresh layout, the error handler and a close-request handler, then calls
 * Form_Load. Form_Load reads the configuration INI path, sets the caption and gathers the
 * machines. It then either enables OK and Cancel or, in a silent run, calls CommandOK_Click
 * directly. Both paths reach CloseMe, which runs the database work, writes the edit stamp and ends
 * through EndProgram with a code for whether both succeeded. Each step runs through a Trap named
 * after its handler.
 */
#include "ui/main_window.h"

#include <iostream>

#include "errors/trap.h"
#include "platform/event_pass.h"
#include "platform/text.h"
#include "run/work_on_mdb.h"
#include "settings/command_line.h"
#include "settings/edit_info.h"
#include "settings/file_locations.h"
#include "settings/identity.h"
#include "settings/logs.h"
#include "settings/machines.h"
#include "settings/program_state.h"
#include "ui/error_sub.h"
#include "ui/language.h"

namespace tolvane {
namespace {

// Appends one control. Index -1 marks a control outside any array, which is also the index Find
// looks up by default.
void Add(MainWindow& w, const std::string& name, const std::string& cls, int index = -1,
         const std::string& caption = {}, const std::string& tag = {}, int help = 0) {
  Control c;
  c.name = name;
  c.index = index;
  c.class_name = cls;
  c.caption = caption;
  c.tag = tag;
  c.help_number = help;
  w.controls.push_back(std::move(c));
}

// True when the stamp was written.
bool WriteInputs() {
  Trap trap("WriteInputs");
  bool stamped = false;
  // stamped starts false, so it is true only if the step assigns WriteEditInfo's result.
  trap.Step([&] { stamped = WriteEditInfo(); });
  return stamped;
}

}  // namespace

MainWindow MakeMainWindow() {
  MainWindow w;
  const std::string no_ttt = "NoTTT";
  Add(w, "CommandQuest", "CommandButton");
  Add(w, "CommandCancel", "CommandButton", -1, "", "", 2);
  Add(w, "CommandOK", "CommandButton", -1, "", "", 1);
  Add(w, "MainFrame", "Frame");
  Add(w, "Frame1", "Frame", -1, "", no_ttt);
  Add(w, "Check2ndDiagPage", "CheckBox", 0, "=zweite Diagnoseseite vorhanden", no_ttt);
  Add(w, "FrameInputs", "Frame", -1, "", no_ttt);
  Add(w, "ComboServo", "ComboBox", 3);
  Add(w, "ComboServo", "ComboBox", 2);
  // ComboServo gets index 3, then 2, then 45 down to 4, then 1. The vector keeps exactly this
  // creation order.
  for (int i = 45; i >= 4; --i) Add(w, "ComboServo", "ComboBox", i);
  Add(w, "ComboServo", "ComboBox", 1);
  for (int i = 5; i >= 1; --i) Add(w, "ComboNrServos", "ComboBox", i);
  // These are indices 1 to 45. The captioned Check2ndDiagPage above has index 0, so
  // Find("Check2ndDiagPage", 0) reaches it.
  for (int i = 1; i <= 45; ++i) Add(w, "Check2ndDiagPage", "CheckBox", i);
  Add(w, "Line1", "Line", -1, "", no_ttt);
  for (int i = 10; i >= 0; --i) Add(w, "LineS", "Line", i, "", no_ttt);
  for (int i = 5; i >= 0; --i) Add(w, "LineW", "Line", i, "", no_ttt);
  // Captions run from "Maschine 5" down to "Maschine 1".
  for (int i = 5; i >= 1; --i) Add(w, "Label", "Label", i, "Maschine " + text::Decimal(i), no_ttt);
  Add(w, "PictureServo", "PictureBox", -1, "", "B");
  Add(w, "LabelPictureServo", "Label", -1, "zum Verkleinern clicken", no_ttt);
  Add(w, "MitFehler", "CheckBox", -1, "Mit Fehlerausgabe");
  Add(w, "ImageListServos", "ImageList", -1, "", no_ttt);
  Add(w, "LabelImageServo", "Label", -1, "zum Verkleinern clicken", no_ttt);
  Add(w, "ImageServo", "Image");
  Add(w, "Header", "Label", -1, "Tolvane - Konfiguration Voreinstellungen System");
  return w;
}

// Linear search for the first control matching both name and index. No match throws Failure 730,
// so a wrong name or index fails the calling step.
Control& MainWindow::Find(const std::string& name, int index) {
  for (Control& c : controls)
    if (c.name == name && c.index == index) return c;
  throw Failure(730, kRuntimeSource, "Control '" + name + "' not found");
}

MainWindow& Window() {
  // Built on first call. RunProgram then assigns a fresh MakeMainWindow over it.
  static MainWindow window = MakeMainWindow();
  return window;
}

void Form_Load() {
  Trap trap("Form_Load");
  MainWindow& w = Window();
  trap.Step([&] { LoadToolTipTexts(w.controls); });
  // The path is stored on the window before GetExistingMachines reads it below.
  trap.Step([&] { w.zrb_configuration_ini_path = GetZRBConfigurationIniPath(); });
  if (trap.Test([] { return GetStartModeIntegrated(); })) {
    trap.Step([&] { w.caption = "Erweiterte Konfiguration " + GetFileNameOnly(ProgramFolder()) + " - integriert"; });
  } else {
    trap.Step([&] { w.caption = "Erweiterte Konfiguration " + GetFileNameOnly(ProgramFolder()) + " - standalone"; });
  }
  trap.Step([&] { GetExistingMachines(w.zrb_configuration_ini_path, w.machines); });
  trap.Step([&] { SetupUserInterFace(w.machines); });
  // In a silent run no one can press OK, so its handler is called directly.
  if (trap.Test([] { return !State().silent(); })) {
    trap.Step([&] { w.Find("CommandOK").enabled = true; });
    trap.Step([&] { w.Find("CommandCancel").enabled = true; });
  } else {
    trap.Step([] { CommandOK_Click(); });
  }
  // CloseMe is declared [[noreturn]], so Form_Load never returns normally through this line.
  trap.Step([] { CloseMe(); });
}

void SetupUserInterFace(const MachineList& machines) {
  Trap trap("SetupUserInterFace");
  // The returned path is discarded.
  trap.Step([] { GetProgramIniPath(1); });
  // The walks over the used and the free machine slots change nothing on the hidden
  // window; what remains of them is asking for the machine count, once per walk, which
  // fails on an empty machine list.
  trap.Step([&] { machines.Count(); });
  trap.Step([&] { machines.Count(); });
}

void CommandOK_Click() {
  Trap trap("CommandOK_Click");
  MainWindow& w = Window();
  // Both buttons are disabled before CloseMe starts the work.
  trap.Step([&] { w.Find("CommandOK").enabled = false; });
  trap.Step([&] { w.Find("CommandCancel").enabled = false; });
  trap.Step([] { CloseMe(); });
}

void CloseMe() {
  {
    // The inner scope ends the trap's lifetime before the final EndProgram(kDone).
    Trap trap("CloseMe");
    MainWindow& w = Window();
    DoEvents();
    w.wait_cursor = true;
    // A run that could not write what it must ends with its own code, never 0.
    bool whole = false, stamped = false;
    trap.Step([&] { whole = WorkOnMDB(w.machines); });
    trap.Step([&] { stamped = WriteInputs(); });
    w.wait_cursor = false;
    // Example: WorkOnMDB returns true but the stamp is not written, so the run ends with
    // kIncomplete. Only when both are true does control reach kDone.
    if (!whole || !stamped) EndProgram(exit_code::kIncomplete);
  }
  EndProgram(exit_code::kDone);
}

// In an integrated run the prompt gains a remark naming the OCX and the quoted standalone
// executable path. A silent run logs the prompt to the service pack log and counts as yes.
// Otherwise a Yes/No box with default_button 1 asks, and a Yes is written to the error log.
bool ConfirmCancel() {
  const std::string q = "\"";
  std::string p =
      "Cancel edits?" + std::string(kLfCr) + "Remark:" + kLfCr + "Until now no changes have been taken over ";
  if (State().integrated()) {
    p += kLfCr + q + GetOCXName() + q + " has to be configured again in " + q + "standalone-mode" + q + " via " +
         kLfCr + q + ProgramFolder() + Sep() + ExecutableFileName() + q;
  }
  if (State().silent()) {
    WriteServicePackLog(p);
    return true;
  }
  platform::MessageBox box;
  box.text = p;
  box.title = "Cancel?";
  box.buttons = platform::Buttons::kYesNo;
  box.icon = platform::Icon::kExclamation;
  box.default_button = 1;
  if (ShowBox(box) == platform::Answer::kYes) {
    LogError("Konfigurations-EXE wurde abgebrochen:     " + GetOCXName(), false);
    return true;
  }
  return false;
}

// Only sets cancel, never clears it, so callers must start it at false.
void Form_QueryUnload(bool& cancel, int /*unload_mode*/) {
  Trap trap("Form_QueryUnload");
  if (trap.Test([] { return !ConfirmCancel(); })) cancel = true;
}

// Standard error is written first, so the message stays even when the box or the fallback log
// fails.
void ShowUntrappedFailure(const std::string& head, const std::string& description) {
  std::cerr << head << "\n" << description << "\n";
  try {
    if (State().silent()) {
      LogToFallback(head + " " + description);
      return;
    }
    platform::MessageBox box;
    box.text = head + kLfCr + kLfCr + description;
    box.title = ExecutableName();
    box.buttons = platform::Buttons::kOk;
    box.icon = platform::Icon::kCritical;
    ShowBox(box);
  } catch (...) {
    // Nothing is left to show it with: standard error has it.
  }
}

int RunProgram() {
  // Replaces any earlier window state in this process with the fresh layout.
  Window() = MakeMainWindow();
  InstallErrorSub();
  // A close request that reaches the hidden window: when it is allowed, the window closes,
  // and with it the program.
  SetCloseRequestHandler([] {
    bool cancel = false;
    Form_QueryUnload(cancel, 0);
    // An allowed close ends the run with kCancelled.
    if (!cancel) EndProgram(exit_code::kCancelled);
  });
  // Stays kDone only when Form_Load returns normally.
  int code = exit_code::kDone;
  try {
    Form_Load();
  } catch (const EndSignal& end) {
    // The code carried by the end signal becomes the program's return value.
    code = end.exit_code;
  } catch (const Failure& f) {
    ShowUntrappedFailure("Run-time error '" + text::Decimal(f.number()) + "':", f.description());
    code = exit_code::kEndedByFailure;
  } catch (const std::exception& e) {
    ShowUntrappedFailure("Run-time error:", e.what());
    code = exit_code::kEndedByFailure;
  }
  // However the run ended, the failures only counted get their entries.
  Trap::Ignore([] { ReportRepeatedFailures(); });
  return code;
}

}  // namespace tolvane
