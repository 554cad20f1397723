// A file the run must write that the user may not write, with the program run as an
// ordinary user (uid 65534): root writes read-only files, so these run only when the test
// runs as root and can switch. One report naming the file, an exit code that is not 0, the
// file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/installation.h"
#include "common/mdb_fixture.h"

namespace tolvane {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

class ReadOnlyForAUser : public testing::Installation {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "not run as root: cannot run the program as another user";
    ASSERT_EQ(::access(kSetpriv, X_OK), 0) << "setpriv (util-linux) is needed to run as uid 65534";
    Installation::SetUp();
    for (auto p = std::filesystem::path(root).parent_path(); p != p.root_path(); p = p.parent_path()) {
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
        GTEST_SKIP() << p << " (the temporary folder's parent) cannot be entered by uid 65534";
    }
    testing::MakeTemplate(program + "/Tolvane_Source.mdb");
    testing::MakeComponent(program + "/Tolvane.mdb",
                           {testing::Preset(1, "Drive", 2, testing::Txt("M1.Speed"), 0, "", 4, 4, 4, 4, 4)});
    // The whole installation is the user's, as after an installation for that user.
    ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
  }

  testing::ExeResult RunAsUser(const std::vector<std::string>& args) {
    testing::ExeRun run;
    run.exe = kSetpriv;
    run.args = {"--reuid=65534", "--regid=65534", "--clear-groups", program + "/Tolvane_Config"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    for (int i = 0; i < 20; ++i) run.stdin_text += "y\n";
    run.env = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + sp_log(), "TMPDIR=" + root};
    run.cwd = root;
    run.timeout_seconds = 300;
    return testing::RunExe(run);
  }
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ReadOnlyForAUser, OneReportNamingTheFileANonZeroExitAndTheFileUnchanged) {
  struct Case {
    const char* file;
    bool silent;
  } cases[] = {{"Tolvane.mdb", false}, {"Tolvane.mdb", true}, {"Tolvane.cfg", false}, {"Tolvane.cfg", true}};
  // Each case on a fresh copy of the installation's files.
  const std::string mdb = testing::ReadFile(program + "/Tolvane.mdb");
  const std::string src = testing::ReadFile(program + "/Tolvane_Source.mdb");
  const std::string cfg_text = testing::ReadFile(cfg());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.silent ? ", silent" : ", standalone"));
    for (const auto& [path, bytes] : {std::pair{program + "/Tolvane.mdb", mdb},
                                      std::pair{program + "/Tolvane_Source.mdb", src}, std::pair{cfg(), cfg_text}}) {
      ::chmod(path.c_str(), 0644);
      testing::WriteFile(path, bytes);
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    std::remove(error_log().c_str());
    std::remove(sp_log().c_str());
    const std::string path = program + "/" + c.file;
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = testing::ReadFile(path);

    const auto r = RunAsUser(c.silent ? std::vector<std::string>{"/EXTERNAL", "SILENT"} : std::vector<std::string>{});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(testing::ReadFile(path), before);
    const std::string log = testing::ReadFile(error_log());
    EXPECT_EQ(Occurrences(log, "Fehler in "), 1u) << log;
    EXPECT_EQ(Occurrences(log, "'" + path + "' cannot be written (the file is read-only)"), 1u) << log;
    if (c.silent) {
      EXPECT_EQ(Occurrences(r.stderr_text, "=== "), 0u);
      EXPECT_EQ(Occurrences(testing::ReadFile(sp_log()), "! Fault "), 1u);
    } else {
      EXPECT_EQ(Occurrences(r.stderr_text, "=== "), 1u) << r.stderr_text;
    }
  }
}

}  // namespace
}  // namespace tolvane
