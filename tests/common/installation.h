// A product installation made by a test, with the real executable installed in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/installation_layout.h"
#include "common/run_exe.h"
#include "common/test_env.h"

namespace tolvane::testing {

// Each test gets its own installation in a new temporary folder, holding the real executable. Run
// starts that executable as a separate process.
class Installation : public ::testing::Test {
 public:
  static constexpr const char* kCfg = kInstallationCfg;

 protected:
  void SetUp() override {
    const InstallationPaths at(MakeTempDir());
    root = at.root;
    prod = at.prod;
    program = at.program;
    LayOutInstallation(at, TOLVANE_EXE);
  }
  void TearDown() override {
    // TOLVANE_KEEP_TREES=1 keeps the installation for a look after a failure.
    if (std::getenv("TOLVANE_KEEP_TREES") != nullptr) {
      std::cerr << "kept: " << root << "\n";
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The environment is replaced as a whole. X=a-b_c comes first, the service pack log is placed
  // under root, and TMPDIR=root makes the fallback log land at fallback_log(). close_request
  // leaves a SIGTERM pending when the program starts.
  ExeResult Run(std::vector<std::string> args, std::string input = {}, bool close_request = false) {
    ExeRun run;
    run.exe = program + "/Tolvane_Config";
    run.args = std::move(args);
    run.stdin_text = std::move(input);
    run.env = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + sp_log(), "TMPDIR=" + root};
    run.cwd = root;
    run.pending_close_request = close_request;
    return testing::RunExe(run);
  }

  // These paths follow the layout written by LayOutInstallation below root.
  std::string cfg() const { return program + "/Tolvane.cfg"; }
  std::string error_log() const { return prod + "/ZRBcfglog.txt"; }
  std::string sp_log() const { return root + "/WexelServicePack.log"; }
  std::string fallback_log() const { return root + "/Tolvane_Config_fallback.log"; }
  std::string language_file() const { return program + "/Tolvane_Config.ini"; }
  bool Exists(const std::string& p) const { return std::filesystem::exists(p); }

  std::string root, prod, program;
};

}  // namespace tolvane::testing
