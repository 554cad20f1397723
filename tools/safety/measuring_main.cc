// Tolvane_Config_measuring: the program as shipped, except that the engine's measuring
// switches TOLVANE_JET_NO_JOURNAL=1 and TOLVANE_JET_NO_CHECK=1 reach it
// (tools/engine_environment.h), so that bench_safety and fault_inject can show what the
// journal and the check cost and prevent. Never installed or packaged: the shipped program
// always journals and checks.
#include "../engine_environment.h"
#include "platform/platform.h"
#include "run/engine_options.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  using namespace tolvane;
  const platform::SystemPlatform system(argc, argv);
  SetEngineOptions(ToolEngineOptions());
  return RunProgram();
}
