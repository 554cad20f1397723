// A product installation in a fresh temporary folder, with the platform installed on it:
// the real files and profile functions, a process that claims to live in <tmp>/Prod/Tolvane,
// scripted message boxes and close requests that the test raises, and ErrorSub as the
// handler of every trap, as at the program's start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/scripted_dialogs.h"
#include "errors/trap.h"
#include "platform/platform.h"
#include "settings/program_state.h"
#include "ui/error_sub.h"

namespace tolvane::testing {

class FakeProcess : public platform::Process {
 public:
  std::string folder, name = "Tolvane_Config", command_line, first_env = "X=a-b_c";
  std::string ProgramFolder() override { return folder; }
  std::string ExecutableName() override { return name; }
  std::string CommandLine() override { return command_line; }
  std::string FirstEnvironmentEntry() override { return first_env; }
  char Separator() override { return '/'; }
};

class FakeEvents : public platform::Events {
 public:
  int pending = 0;
  bool TakeCloseRequest() override {
    if (pending == 0) return false;
    --pending;
    return true;
  }
};

// ASCII upper case, as the program shows the paths of the test's folder.
inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

class TestEnv {
 public:
  explicit TestEnv(std::vector<platform::Answer> answers = {})
      : root(dir_.path().string()),
        prod(root + "/Prod"),
        files(platform::MakeSystemFiles()),
        dialogs(std::move(answers)),
        profile(platform::MakeSystemProfile()) {
    process.folder = prod + "/Tolvane";
    std::filesystem::create_directories(process.folder);
    std::filesystem::create_directories(prod + "/parameter");
    service_pack_log = root + "/WexelServicePack.log";
    ::setenv("WEXEL_SERVICE_PACK_LOG", service_pack_log.c_str(), 1);
    // The fallback log lands in the test's folder.
    if (const char* t = std::getenv("TMPDIR")) saved_tmpdir_ = t;
    ::setenv("TMPDIR", root.c_str(), 1);
    platform::Install({&process, files.get(), &dialogs, &events, profile.get()});
    InstallErrorSub();
    ResetState();
  }
  ~TestEnv() {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    platform::Install({});
    SetFailureHandler({});
    ResetState();
  }

  std::string cfg() const { return prod + "/Tolvane/Tolvane.cfg"; }
  std::string error_log() const { return prod + "/ZRBcfglog.txt"; }
  std::string fallback_log() const { return root + "/Tolvane_Config_fallback.log"; }
  // A file directly in the test's folder.
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Answers the next message boxes with these, then with their default buttons.
  void Answer(std::vector<platform::Answer> answers) { dialogs = ScriptedDialogs(std::move(answers)); }

 private:
  TempDir dir_;  // first: the folder outlives everything below
  std::optional<std::string> saved_tmpdir_;

 public:
  std::string root, prod, service_pack_log;
  FakeProcess process;
  std::unique_ptr<platform::Files> files;
  ScriptedDialogs dialogs;
  FakeEvents events;
  std::unique_ptr<platform::Profile> profile;
};

}  // namespace tolvane::testing
