/*
 * Checks how the settings layer finds its names and files under the test environment's product
 * folder and root. It covers the component name taken from the running process, the ini, mdb, cfg
 * and program.ini paths, and which of those are returned only for an existing file or depend on
 * the start mode. It also checks the machine names read from zrbconfiguration.ini in an integrated
 * run or from Program.ini otherwise, and the [Info] stamp written into the cfg file.
 */
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "errors/failure.h"
#include "platform/platform.h"
#include "settings/command_line.h"
#include "settings/edit_info.h"
#include "settings/file_locations.h"
#include "settings/identity.h"
#include "settings/machines.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

using testing::ReadFile;
using testing::TestEnv;
using testing::WriteFile;

TEST(Identity, ComponentNameProductFolderAndLastName) {
  TestEnv env;
  EXPECT_EQ(GetOCXName(), "Tolvane");
  EXPECT_EQ(ProductFolder(), env.prod);
  // With the process in a subfolder of the product folder, both the name and the product folder
  // stay as they were.
  env.process.folder = env.prod + "/Other";
  EXPECT_EQ(GetOCXName(), "Tolvane");
  EXPECT_EQ(ProductFolder(), env.prod);
  // A process folder of only the root yields an empty product folder rather than a failure.
  env.process.folder = "/";
  EXPECT_EQ(ProductFolder(), "");
  EXPECT_EQ(GetFileNameOnly("/opt/Prod/Tolvane"), "Tolvane");
  // A path ending in the separator gives an empty name, and a name without any separator comes
  // back whole.
  EXPECT_EQ(GetFileNameOnly("/"), "");
  EXPECT_EQ(GetFileNameOnly("plain"), "plain");
  env.process.name = "_Config";
  EXPECT_EQ(GetOCXName(), "");
}

// The queued yes answers the failure box, so the call returns instead of ending the run.
TEST(Identity, TooShortExecutableNameIsReportedAndGivesEmptyName) {
  TestEnv env({platform::Answer::kYes});
  env.process.name = "Short";
  EXPECT_EQ(GetOCXName(), "");
  // The report has an empty first part and number 5, and the function still returns an empty name.
  EXPECT_NE(ReadFile(env.error_log()).find("Fehler in  / Tolvane_Config / GetOCXName (Nr. 5)"), std::string::npos)
      << ReadFile(env.error_log());
}

TEST(FileLocations, PathsOfTheInstallation) {
  TestEnv env;
  // This path is returned only for a file that exists, so it is empty until the next line writes
  // one.
  EXPECT_EQ(GetZRBConfigurationIniPath(), "");
  // The SaveAndRestore folder written here is where the integrated program.ini and the machine
  // copy are looked up later in this test.
  WriteFile(env.prod + "/parameter/zrbconfiguration.ini", "[Common]\r\nSaveAndRestore=" + env.root + "/Save\r\n");
  EXPECT_EQ(GetZRBConfigurationIniPath(), env.prod + "/parameter/zrbconfiguration.ini");

  EXPECT_EQ(GetPathOCXMDB(), env.prod + "/Tolvane/Tolvane.mdb");  // not tested for existence
  // Unlike the main mdb path, the source mdb path is returned only once that file exists.
  EXPECT_EQ(GetPathSourceOCXMDB(), "");
  WriteFile(env.prod + "/Tolvane/Tolvane_Source.mdb", "x");
  EXPECT_EQ(GetPathSourceOCXMDB(), env.prod + "/Tolvane/Tolvane_Source.mdb");

  // program.ini: capital P standalone; under SaveAndRestore in an integrated run.
  EXPECT_EQ(GetProgramIniPath(1), "");
  WriteFile(env.prod + "/parameter/Program.ini", "");
  EXPECT_EQ(GetProgramIniPath(1), env.prod + "/parameter/Program.ini");
  // In an integrated run, index 1 looks under SaveAndRestore, so the standalone Program.ini found
  // just before no longer counts.
  State().start_mode = StartMode::kIntegrated;
  EXPECT_EQ(GetProgramIniPath(1), "");
  WriteFile(env.root + "/Save/parameter/program.ini", "");
  EXPECT_EQ(GetProgramIniPath(1), env.root + "/Save/parameter/program.ini");
  // Index 2 still gives the standalone Program.ini during an integrated run.
  EXPECT_EQ(GetProgramIniPath(2), env.prod + "/parameter/Program.ini");

  // The machine copy, with or without a trailing separator on SaveAndRestore.
  std::string ini = GetZRBConfigurationIniPath();
  EXPECT_EQ(GetPathMachineCopyMDB(ini), "");
  WriteFile(env.root + "/Save/Tolvane/Tolvane.mdb", "x");
  EXPECT_EQ(GetPathMachineCopyMDB(ini), env.root + "/Save/Tolvane/Tolvane.mdb");
  // The same path must come out with a trailing separator on SaveAndRestore, so no doubled
  // separator reaches the result.
  WriteFile(ini, "[Common]\r\nSaveAndRestore=" + env.root + "/Save/\r\n");
  EXPECT_EQ(GetPathMachineCopyMDB(ini), env.root + "/Save/Tolvane/Tolvane.mdb");
}

TEST(FileLocations, MissingCfgShowsTheMessageAndEnds) {
  TestEnv env;
  // Without a cfg file, GetCFGPath shows one box and throws EndSignal instead of returning.
  EXPECT_THROW(GetCFGPath(), EndSignal);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  // The message names the cfg path in upper case, so the expected text upper-cases it the same
  // way.
  std::string upper = env.cfg();
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(env.dialogs.shown[0].text, "File not found: \n\r" + upper);
  // In a silent run the same text goes to the service-pack log, with the "! Fault" prefix and CR
  // LF at its end.
  State().start_mode = StartMode::kSilent;
  EXPECT_THROW(GetCFGPath(), EndSignal);
  EXPECT_EQ(ReadFile(env.service_pack_log), "! Fault Tolvane_Config: File not found: \n\r" + upper + "\r\n");
  // An existing cfg file is enough, even when it is empty.
  WriteFile(env.cfg(), "");
  EXPECT_EQ(GetCFGPath(), env.cfg());
}

TEST(Machines, IntegratedRunReadsNamesUpToTheFirstDashOrEmpty) {
  // Slot 0 of the expected names stays empty, so names index by machine number. Reading stops at
  // the first "-" value, six entries yield only five names, and an empty or missing NameM1 gives
  // no list at all.
  struct Case {
    const char* entries;
    std::vector<std::string> names;
  } cases[] = {
      {"NameM1=M1\r\nNameM2=-\r\nNameM3=M3\r\n", {"", "M1"}},
      {"NameM1=A\r\nNameM2=B\r\nNameM3=C\r\nNameM4=D\r\nNameM5=E\r\nNameM6=F\r\n", {"", "A", "B", "C", "D", "E"}},
      {"NameM1=\r\nNameM2=B\r\n", {}},
      {"NameM2=B\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    TestEnv env;
    State().start_mode = StartMode::kIntegrated;
    std::string ini = env.prod + "/parameter/zrbconfiguration.ini";
    WriteFile(ini, std::string("[Common]\r\n") + c.entries);
    MachineList machines;
    GetExistingMachines(ini, machines);
    EXPECT_EQ(machines.names, c.names);
  }
  TestEnv env;
  State().start_mode = StartMode::kIntegrated;
  MachineList machines;
  GetExistingMachines(env.prod + "/parameter/zrbconfiguration.ini", machines);  // missing file
  EXPECT_TRUE(machines.names.empty());
}

TEST(Machines, StandaloneRunReadsProgramIni) {
  // NumberOfMachines sets the length after slot 0, and a missing [MachineN] section gives "". A
  // count of zero, or no count, gives no list.
  struct Case {
    const char* ini;
    std::vector<std::string> names;
  } cases[] = {
      {"[Project]\r\nNumberOfMachines=3\r\n[Machine1]\r\nMachineName=A\r\n[Machine3]\r\nMachineName=C\r\n",
       {"", "A", "", "C"}},
      {"[Project]\r\nNumberOfMachines=0\r\n", {}},
      {"[Project]\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    TestEnv env;
    WriteFile(env.prod + "/parameter/Program.ini", c.ini);
    MachineList machines;
    // No ini path is passed here; the standalone run finds Program.ini itself and records where it
    // found it.
    GetExistingMachines("", machines);
    EXPECT_EQ(machines.program_ini_path, env.prod + "/parameter/Program.ini");
    EXPECT_EQ(machines.names, c.names);
  }
}

TEST(Machines, ValidMachinesAsWritten) {
  TestEnv env;
  // The value comes back as written, with its letter case and comma kept.
  WriteFile(env.cfg(), "[Project]\r\nValidMachines=M1,m3\r\n");
  EXPECT_EQ(GetValidMachines(), "M1,m3");
}

TEST(EditInfo, CodeOfTheFirstEnvironmentEntry) {
  EXPECT_EQ(EditorCode("abc"), "666768");
  // Dashes and underscores add no digits, so this gives the same code as "abc".
  EXPECT_EQ(EditorCode("a-b_c"), "666768");
  EXPECT_EQ(EditorCode(""), "");
  EXPECT_EQ(EditorCode("\x01"), "6");  // one digit below code 11
  EXPECT_EQ(EditorCode("ÿ"), "104");   // three digits from code 251
  EXPECT_EQ(EditorCode("€"), "85");    // the code page's code, not Unicode's
}

TEST(EditInfo, StampsVersionModeAndCodeAndReplacesOldValues) {
  TestEnv env;
  WriteFile(env.cfg(), "[Project]\r\nForMachine1=true\r\n");
  // This first stamp is replaced by the next call, so only one [Info] section with one S_Prog and
  // one S_Editor remains.
  WriteEditInfo();
  State().start_mode = StartMode::kIntegrated;
  // first_env is the environment entry that S_Editor is built from.
  env.process.first_env = "NOVALUE";
  WriteEditInfo();
  std::string cfg = ReadFile(env.cfg());
  // S_Prog joins the version and the start mode with " - ", and [Info] is appended after
  // [Project], which is left as it was.
  EXPECT_EQ(cfg, "[Project]\r\nForMachine1=true\r\n[Info]\r\nS_Prog=1.0.1 - Integrated\r\nS_Editor=53545B46515A4A\r\n")
      << cfg;
  // An entry with nothing after "=" gives an empty S_Editor.
  env.process.first_env = "EMPTY=";
  State().start_mode = StartMode::kStandalone;
  WriteEditInfo();
  cfg = ReadFile(env.cfg());
  EXPECT_NE(cfg.find("S_Prog=1.0.1 - Standalone\r\nS_Editor=\r\n"), std::string::npos) << cfg;
}

}  // namespace
}  // namespace tolvane
