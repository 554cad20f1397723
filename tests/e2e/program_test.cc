// The real executable, run as a process in a product tree made by the test.
#include <gtest/gtest.h>

#include "common/installation.h"

namespace tolvane {
namespace {

using testing::ExeResult;
using testing::Installation;
using testing::ReadFile;
using testing::Upper;
using testing::WriteFile;

// Kept as a std::string so that stamps and lines can be appended to it with +.
const std::string kCfg = Installation::kCfg;

// Each mode starts from the standard cfg and must end by appending an [Info] section that names
// the mode, with no log written and nothing on stderr.
TEST_F(Installation, EachModeRunsToTheEndAndStampsTheCfg) {
  struct Case {
    std::vector<std::string> args;
    const char* mode;
  } cases[] = {
      {{}, "Standalone"},
      {{"/EXTERNAL", "ZRBCFG", "/LOGFILE", "log.txt"}, "Integrated"},
      {{"/EXTERNAL:SILENT"}, "Standalone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Rewritten on each pass, so each stamp is compared against a fresh cfg rather than one
    // stamped by the previous mode.
    WriteFile(cfg(), kCfg);
    ExeResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(ReadFile(cfg()), std::string(kCfg) + "[Info]\r\nS_Prog=1.0.1 - " + c.mode + "\r\nS_Editor=666768\r\n");
    EXPECT_FALSE(Exists(error_log()));
    EXPECT_FALSE(Exists(sp_log()));
    EXPECT_EQ(r.stderr_text, "");
  }
  // The language file was seeded once and is left as it was by later runs.
  std::string lang = ReadFile(language_file());
  // rfind with position 0 can only match at the very start, so this checks that the file begins
  // with this text.
  EXPECT_EQ(lang.rfind("[Language]\r\nLanguage=1031\r\n[1031]\r\nCaption_CommandQuest_=\r\nTTT_CommandQuest_=0\r\n", 0),
            0u);
  size_t lines = 0;
  for (char ch : lang) lines += ch == '\n';
  // Counts '\n': two [Language] lines, the [1031] line and 163 more, 166 in all, unchanged by the
  // later runs.
  EXPECT_EQ(lines, 2u + 1u + 163u);
}

TEST_F(Installation, MissingCfgEndsWithItsMessage) {
  std::filesystem::remove(cfg());
  ExeResult r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("File not found: "), std::string::npos) << r.stderr_text;
  // The missing file's path is reported in upper case.
  EXPECT_NE(r.stderr_text.find(Upper(cfg())), std::string::npos);
  EXPECT_NE(r.stderr_text.find("(no input: OK)"), std::string::npos);
  EXPECT_FALSE(Exists(cfg()));

  // A silent run sends the same message to the service-pack log instead of stderr, with "\n\r"
  // between its parts.
  r = Run({"/EXTERNAL", "SILENT"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFile(sp_log()), "! Fault Tolvane_Config: File not found: \n\r" + Upper(cfg()) + "\r\n");
  EXPECT_EQ(r.stderr_text, "");
}

// No machine configured: the window set-up fails twice on the empty machine list.
class NoMachines : public Installation {
 protected:
  // Program.ini is given a [Project] section and nothing else, so no machine is configured.
  void SetUp() override {
    Installation::SetUp();
    WriteFile(prod + "/parameter/Program.ini", "[Project]\r\n");
  }
  // One error-log entry; a run that goes on past both failures writes it twice.
  const std::string line =
      "Fehler in Tolvane / Tolvane_Config / SetupUserInterFace (Nr. 9) :Subscript out of range\r\n";
};

TEST_F(NoMachines, StandaloneAnswersGoOnOrEnd) {
  // Two Yes answers carry the run past both failures to the stamp. A single No in the second run
  // ends it after the first failure with exit code 1.
  ExeResult r = Run({}, "y\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(ReadFile(error_log()), line + line);
  EXPECT_NE(ReadFile(cfg()).find("S_Prog=1.0.1 - Standalone"), std::string::npos);
  EXPECT_NE(r.stderr_text.find("Unexpected error!"), std::string::npos);

  std::filesystem::remove(error_log());
  WriteFile(cfg(), kCfg);
  r = Run({}, "n\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFile(error_log()), line);
  EXPECT_EQ(ReadFile(cfg()), kCfg);  // ended before the stamp
}

// With no one to answer, each failure is written to both the error log and the service-pack log,
// and the run goes on.
TEST_F(NoMachines, SilentRunLogsAndGoesOn) {
  ExeResult r = Run({"/EXTERNAL", "SILENT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(error_log()), line + line);
  std::string entry = "! Fault Tolvane_Config: Unexpected error!\n\rSubscript out of range\n\rError logged to \n\r" +
                      Upper(error_log()) + "\r\n";
  EXPECT_EQ(ReadFile(sp_log()), entry + entry);
  EXPECT_EQ(r.stderr_text, "");
}

// The /LOGFILE name is taken relative to the working directory, root, and used in upper case.
TEST_F(NoMachines, IntegratedRunLogsToTheLogfileSwitch) {
  WriteFile(root + "/Save/parameter/program.ini", "[Project]\r\n");
  WriteFile(prod + "/parameter/zrbconfiguration.ini", "[Common]\r\nNameM1=-\r\n");
  ExeResult r = Run({"/EXTERNAL", "ZRBCFG", "/LOGFILE", "cfg.txt"}, "y\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(ReadFile(root + "/CFG.TXT"), line + line);
  EXPECT_NE(r.stderr_text.find("Error logged to "), std::string::npos);
  EXPECT_NE(r.stderr_text.find("CFG.TXT"), std::string::npos);
}

TEST_F(NoMachines, ALogThatCannotBeWrittenKeepsTheRunsCourse) {
  // Each case fails twice in the window's set-up, with a log that cannot be written; the
  // entries go to the fallback log, the boxes are shown and answered as with a log.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* answers;
    int exit_code;
    const char* stamp;
  } cases[] = {
      {"integrated run without /LOGFILE", {"/EXTERNAL", "ZRBCFG"}, "y\ny\n", 0, "Integrated"},
      {"integrated run without /LOGFILE, answered No", {"/EXTERNAL", "ZRBCFG"}, "n\n", 1, nullptr},
      {"standalone run, the error log a folder", {}, "y\ny\n", 0, "Standalone"},
  };
  WriteFile(prod + "/parameter/zrbconfiguration.ini", "[Common]\r\nNameM1=-\r\n");
  // A folder in the error log's place means that log cannot be written.
  std::filesystem::create_directories(error_log());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(cfg(), kCfg);
    std::filesystem::remove(fallback_log());
    ExeResult r = Run(c.args, c.answers);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.stderr_text;
    EXPECT_EQ(ReadFile(cfg()),
              c.stamp ? std::string(kCfg) + "[Info]\r\nS_Prog=1.0.1 - " + c.stamp + "\r\nS_Editor=666768\r\n"
                      : std::string(kCfg));
    EXPECT_NE(r.stderr_text.find("=== Unexpected error ==="), std::string::npos) << r.stderr_text;
    const std::string fallback = ReadFile(fallback_log());
    size_t entries = 0;
    // Counts separate, non-overlapping copies of line in the fallback log.
    for (size_t at = 0; (at = fallback.find(line, at)) != std::string::npos; at += line.size()) ++entries;
    // Two entries where the run went on past both failures; one where No ended it after the first.
    EXPECT_EQ(entries, c.exit_code == 0 ? 2u : 1u) << fallback;
  }
}

TEST_F(NoMachines, QuotesAroundTheLogfileAreNoPartOfItsName) {
  WriteFile(prod + "/parameter/zrbconfiguration.ini", "[Common]\r\nNameM1=-\r\n");
  // The quotes are stripped, so the log is CFG.TXT and the fallback log stays unused.
  ExeResult r = Run({"/EXTERNAL", "ZRBCFG", "/LOGFILE", "\"cfg.txt\""}, "y\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(ReadFile(root + "/CFG.TXT"), line + line);
  EXPECT_FALSE(Exists(fallback_log()));
}

TEST_F(Installation, ASilentRunWhoseServicePackLogCannotBeWrittenUsesTheFallback) {
  std::filesystem::remove(cfg());  // "File not found", logged in a silent run
  // A folder in the service-pack log's place means the silent run must use the fallback log.
  std::filesystem::create_directories(sp_log());
  ExeResult r = Run({"/EXTERNAL", "SILENT"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(ReadFile(fallback_log()).find(sp_log() + ": (Nr. "), std::string::npos) << ReadFile(fallback_log());
  EXPECT_NE(ReadFile(fallback_log()).find("! Fault Tolvane_Config: File not found: \n\r" + Upper(cfg()) + "\r\n"),
            std::string::npos);
}

TEST_F(Installation, CloseRequestInSilentRunIsLoggedAndEnds) {
  // The third argument sends a close request; a silent run logs the question, leaves the cfg
  // unstamped and ends with exit code 2.
  ExeResult r = Run({"/EXTERNAL", "SILENT"}, "", /*close_request=*/true);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(ReadFile(sp_log()),
            "! Fault Tolvane_Config: Cancel edits?\n\rRemark:\n\rUntil now no changes have been taken over \r\n");
  EXPECT_EQ(ReadFile(cfg()), kCfg);
}

TEST_F(Installation, CloseRequestAnswered) {
  ExeResult r = Run({}, "y\n", true);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(ReadFile(error_log()), "Konfigurations-EXE wurde abgebrochen:     Tolvane\r\n");
  EXPECT_EQ(ReadFile(cfg()), kCfg);
  EXPECT_NE(r.stderr_text.find("=== Cancel? ==="), std::string::npos);

  // No input: the box takes its default, No, and the run goes on.
  r = Run({}, "", true);
  // Without input, the run goes on to the end and stamps the cfg.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(ReadFile(cfg()).find("S_Prog=1.0.1 - Standalone"), std::string::npos);

  // An integrated prompt names the executable to run again.
  r = Run({"/EXTERNAL", "ZRBCFG", "/LOGFILE", "l.txt"}, "n\n", true);
  // Answered No, the integrated run goes on and ends with exit code 0.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.stderr_text.find("\"Tolvane\" has to be configured again in \"standalone-mode\" via "), std::string::npos)
      << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("\"" + program + "/Tolvane_Config\""), std::string::npos);
}

}  // namespace
}  // namespace tolvane
