// Tolvane_Config: the configuration program of the Tolvane component. It creates its
// window, whose load handler is the whole run, and ends with the run's exit code.
#include <cstdlib>
#include <iostream>

#include "errors/failure.h"
#include "platform/platform.h"
#include "run/engine_options.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  using namespace tolvane;
  const platform::SystemPlatform system(argc, argv);
  // The environment is read here only; the journal and the check stay on whatever it says.
  SetEngineOptions(ProgramEngineOptions(std::getenv));
  return RunProgram();
}
