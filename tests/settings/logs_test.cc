// The error log and the service-pack log: where entries go and how they are written.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "settings/logs.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

using testing::ReadFile;
using testing::TestEnv;
using testing::Upper;

TEST(Logs, EntriesAppendInCodePageWithCrLfAndKeepEarlierLines) {
  TestEnv env;
  // The line already in the log must survive, since entries are appended.
  testing::WriteFile(env.error_log(), "old\r\n");
  // The reply names the log in upper case after "\n\r". The text is stored in a single-byte code
  // page, so ü becomes the single byte 0xFC, and each entry ends with CR LF.
  EXPECT_EQ(LogError("über\n\rzwei", false), "Error logged to \n\r" + Upper(env.error_log()));
  LogError("second", false);
  EXPECT_EQ(ReadFile(env.error_log()),
            "old\r\n\xFC"
            "ber\n\rzwei\r\nsecond\r\n");
}

TEST(Logs, IntegratedRunWritesToTheLogfileSwitch) {
  TestEnv env;
  State().start_mode = StartMode::kIntegrated;
  auto cwd = std::filesystem::current_path();
  // The current folder is moved so the relative /LOGFILE name lands under env.root, and it is set
  // back at the end.
  std::filesystem::current_path(env.root);
  env.process.command_line = "/EXTERNAL ZRBCFG /LOGFILE cfg.txt";
  EXPECT_EQ(LogError("x", false), "Error logged to \n\rCFG.TXT");
  EXPECT_EQ(ReadFile(env.root + "/CFG.TXT"), "x\r\n");
  std::filesystem::current_path(cwd);
}

TEST(Logs, ShowMessageOrLogBoxOrServicePackEntry) {
  TestEnv env;
  ShowMessageOrLog("hello");
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].title, "Tolvane_Config");
  EXPECT_EQ(env.dialogs.shown[0].icon, platform::Icon::kCritical);
  // In silent mode no further box appears, and the text goes to the service-pack log instead.
  State().start_mode = StartMode::kSilent;
  ShowMessageOrLog("hello");
  EXPECT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(ReadFile(env.service_pack_log), "! Fault Tolvane_Config: hello\r\n");
}

}  // namespace
}  // namespace tolvane
