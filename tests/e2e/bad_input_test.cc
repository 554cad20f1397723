// Bad inputs tried on the real executable (the table in docs/bad-inputs.md): a damaged or
// odd template, component database, machine copy, configuration or language file, a
// missing log folder, a full disk. Whatever the input, the run ends within its time (no
// hang, no crash) and the component database is either exactly as it was or replaced by a
// complete, sound new one; where a case damages a database, the run reports it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/damage.h"
#include "common/installation.h"
#include "common/mdb_fixture.h"
#include "jet/check.h"
#include "jet/structure.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Preset;
using testing::ReadFile;
using testing::Txt;
using testing::WriteFile;

// A template of about 200 KB, so that it can be cut at 110,592 and 131,072 bytes.
const std::string& BigTemplate() {
  // The bytes are built once, on the first call, in a temporary folder that is gone when the
  // lambda returns. Every later call gets the same static string, so each cut or flip starts from
  // identical bytes.
  static const std::string bytes = [] {
    const testing::TempDir dir;
    std::vector<std::vector<jet::Value>> rows;
    // Odd i gives a "Drive" row and even i an "Axis" row. For example, i = 3 yields a Drive row
    // named V3 with the text "Text of 3", and 2000 such rows give the file its size.
    for (int i = 1; i <= 2000; ++i)
      rows.push_back(
          Preset(i, i % 2 ? "Drive" : "Axis", 1, Txt("V" + std::to_string(i)), i, "Text of " + std::to_string(i)));
    testing::MakeTemplate(dir.File("t.mdb"), rows);
    return ReadFile(dir.File("t.mdb"));
  }();
  return bytes;
}

// 3000 bytes from a fixed formula, the same on every run, so each case that writes this noise into
// a file can be repeated exactly.
const std::string kBinary = [] {
  std::string b;
  for (int i = 0; i < 3000; ++i) b.push_back(static_cast<char>((i * 7919 + 13) % 256));
  return b;
}();

// Declared ahead because Case holds a callback taking BadInputRun&, while BadInputRun itself
// derives from WithParamInterface<Case>.
class BadInputRun;

// One row of the table. name becomes the test's name through NameOf, make lays the bad input into
// the fresh installation before the run, and args are passed to the executable unchanged.
struct Case {
  const char* name;
  std::function<void(BadInputRun&)> make;
  bool must_report = false;  // a damaged database: the run says so
  bool must_keep = false;    // the component database stays byte for byte
  // Left empty, the program is started without switches.
  std::vector<std::string> args = {};
};

class BadInputRun : public testing::Installation, public ::testing::WithParamInterface<Case> {
 public:
  std::string tmpl() const { return program + "/Tolvane_Source.mdb"; }
  std::string comp() const { return program + "/Tolvane.mdb"; }
  // Lies under root, outside the program folder, so the full-disk mount does not cover it.
  std::string machine_copy() const { return root + "/Save/Tolvane/Tolvane.mdb"; }

  // The big template, changed by `damage` (given the intact file's path and its bytes).
  void Template(const std::function<void(const std::string&, std::string&)>& damage) {
    // The intact file is written first so that damage functions which open the file by its path
    // see a whole database; the damaged bytes then replace it.
    WriteFile(tmpl(), BigTemplate());
    std::string bytes = BigTemplate();
    damage(tmpl(), bytes);
    WriteFile(tmpl(), bytes);
  }
  // Starts from the small standard template that SetUp wrote, not from the big one.
  void SmallTemplate(const std::function<void(const std::string&, std::string&)>& damage) {
    std::string bytes = ReadFile(tmpl());  // the standard template of SetUp
    damage(tmpl(), bytes);
    WriteFile(tmpl(), bytes);
  }
  // Damage here gets only the bytes; no path is passed.
  void Component(const std::function<void(std::string&)>& damage) {
    std::string bytes = ReadFile(comp());
    damage(bytes);
    WriteFile(comp(), bytes);
  }

  // Appended after the run's default environment entries.
  std::vector<std::string> env_extra;
  std::string full_disk;  // a mount point to take down after the run
  using Installation::cfg;
  using Installation::language_file;
  using Installation::prod;
  using Installation::program;
  using Installation::root;

 protected:
  // Every case starts from the standard template and a component database of one preset row whose
  // tuned values are all 4.
  void SetUp() override {
    Installation::SetUp();
    testing::MakeTemplate(tmpl());
    testing::MakeComponent(comp(), {Preset(1, "Drive", 1, Txt("Torque"), 1, "", 4, 4, 4, 4, 4)});
  }
  // Undoes what cases leave behind before the base class tears down: the full-disk mount is
  // detached, and write permission is given back after the read-only case. MNT_DETACH unmounts
  // lazily, even while a file on the mount is still open.
  void TearDown() override {
    if (!full_disk.empty()) ::umount2(full_disk.c_str(), MNT_DETACH);
    ::chmod(comp().c_str(), 0644);
    Installation::TearDown();
  }
};

// Puts the program folder on a small file system and fills it; false where mounting is
// not allowed.
bool FillDisk(BadInputRun& t) {
  // The real program folder is moved aside, and an empty folder of the same name becomes the mount
  // point.
  const std::string saved = t.root + "/program-saved";
  fs::rename(t.program, saved);
  fs::create_directories(t.program);
  // Room for what the program folder holds (a sanitized build is large), then filled up.
  uintmax_t needed = 4u << 20;
  for (const auto& e : fs::directory_iterator(saved))
    if (e.is_regular_file()) needed += e.file_size();
  // The tmpfs size is given in bytes. For example, files of 30 MiB give 31,457,280 + 4,194,304, so
  // size=35651584.
  const std::string options = "size=" + std::to_string(needed);
  // Where the mount fails, the folder is put back as it was and the caller skips the case.
  if (::mount("tmpfs", t.program.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    fs::remove(t.program);
    fs::rename(saved, t.program);
    return false;
  }
  // Recorded before anything is copied, so TearDown detaches the mount whatever happens next.
  t.full_disk = t.program;
  for (const auto& e : fs::directory_iterator(saved))
    fs::copy(e.path(), t.program + "/" + e.path().filename().string());
  // Filled to the last byte: the run can read, but not write a byte more.
  FILE* f = std::fopen((t.program + "/filler").c_str(), "wb");
  // Static storage, so the 64 KiB block is zero-filled and kept off the stack.
  static char block[65536];
  // Whole blocks are written until one falls short; then single bytes take up whatever is left, so
  // not even a sub-block remainder stays free.
  while (f && std::fwrite(block, 1, sizeof block, f) == sizeof block) {
  }
  while (f && std::fwrite(block, 1, 1, f) == 1) {
  }
  if (f) std::fclose(f);
  return true;
}

using Damage = std::function<void(const std::string&, std::string&)>;
// Cut never grows a file: a size past the end keeps it whole. Cut(131072) on the roughly 200 KB
// template keeps its first 131,072 bytes.
Damage Cut(size_t size) {
  return [size](const std::string&, std::string& b) { b.resize(std::min(size, b.size())); };
}
// The seed fixes which 20 bits change, so each flip case hits the same bits on every run.
Damage Flip(unsigned seed) {
  return [seed](const std::string&, std::string& b) { testing::FlipBits(b, 20, seed); };
}
// Pages are counted from 0; the cases name page 0 the header, page 1 the global map and page 2 the
// catalog.
Damage Zero(uint32_t page) {
  return [page](const std::string&, std::string& b) { testing::ZeroPage(b, page); };
}

// Fields are positional: name, make, must_report, must_keep, args. Where the flags are left out,
// both are false, so the run must only end, leave a sound database and leave no stray files.
const Case kCases[] = {
    {"template cut at 110592 bytes", [](BadInputRun& t) { t.Template(Cut(110592)); }, true, true},
    {"template cut at 131072 bytes", [](BadInputRun& t) { t.Template(Cut(131072)); }, true, true},
    {"template cut after page 1", [](BadInputRun& t) { t.Template(Cut(4096)); }, true, true},
    {"template cut after page 2", [](BadInputRun& t) { t.Template(Cut(8192)); }, true, true},
    {"template cut after page 3", [](BadInputRun& t) { t.Template(Cut(12288)); }, true, true},
    {"template cut at 65536 bytes", [](BadInputRun& t) { t.Template(Cut(65536)); }, true, true},
    {"template cut inside a page", [](BadInputRun& t) { t.Template(Cut(100000)); }, true, true},
    {"template with 20 flipped bits, seed 1", [](BadInputRun& t) { t.Template(Flip(1)); }},
    {"template with 20 flipped bits, seed 2", [](BadInputRun& t) { t.Template(Flip(2)); }},
    {"template with 20 flipped bits, seed 3", [](BadInputRun& t) { t.Template(Flip(3)); }},
    {"template with 20 flipped bits, seed 4", [](BadInputRun& t) { t.Template(Flip(4)); }},
    {"template index leaf points to itself",
     [](BadInputRun& t) { t.Template([](auto& p, auto& b) { testing::IndexLeafPointsToItself(p, b); }); }, true, true},
    {"template overflow row points to itself",
     [](BadInputRun& t) {
       t.Template([](auto& p, auto& b) { testing::OverflowRowPointsToItself(p, b, "Source_PRESET_DEFS"); });
     },
     true, true},
    {"template map names a foreign page",
     [](BadInputRun& t) {
       t.SmallTemplate([](auto& p, auto& b) { testing::MapNamesForeignPage(p, b, "Source_PRESET_DEFS"); });
     },
     true, true},
    {"template marks a used page free",
     [](BadInputRun& t) {
       t.SmallTemplate([](auto& p, auto& b) { testing::MarkUsedPageFree(p, b, "Source_PRESET_DEFS"); });
     },
     true, true},
    {"template with a zeroed catalog page", [](BadInputRun& t) { t.Template(Zero(2)); }, true, true},
    {"template with a zeroed header page", [](BadInputRun& t) { t.Template(Zero(0)); }, true, true},
    {"template with a zeroed global map", [](BadInputRun& t) { t.Template(Zero(1)); }, true, true},
    {"template that is text", [](BadInputRun& t) { WriteFile(t.tmpl(), "Standard Jet DB, or so it says\r\n"); }, true,
     true},
    {"template that is empty", [](BadInputRun& t) { WriteFile(t.tmpl(), ""); }, true, true},
    {"template that is binary noise", [](BadInputRun& t) { WriteFile(t.tmpl(), kBinary); }, true, true},
    {"template that is a folder",
     [](BadInputRun& t) {
       fs::remove(t.tmpl());
       fs::create_directories(t.tmpl());
     },
     false, true},  // no template file: the run has nothing to do
    {"template without a var_name column",
     [](BadInputRun& t) {
       fs::remove(t.tmpl());
       auto cols = testing::PresetColumns();
       // The column and the row's fifth value go together, so the row still matches the column
       // list it is written with.
       cols.erase(cols.begin() + 4);
       std::vector<jet::Value> row = Preset(1, "Drive", 1, Txt("Torque"), 1, "");
       row.erase(row.begin() + 4);
       testing::MakeTemplate(t.tmpl(), {row}, testing::StandardPatterns(), cols);
     },
     true, true},
    {"component database read-only", [](BadInputRun& t) { ::chmod(t.comp().c_str(), 0444); }, true, true},
    {"component database that is a folder",
     [](BadInputRun& t) {
       // With a folder in the database's place, the test body checks only that the folder is still
       // there.
       fs::remove(t.comp());
       fs::create_directories(t.comp());
     },
     true},
    {"component database with 20 flipped bits",
     [](BadInputRun& t) { t.Component([](auto& b) { testing::FlipBits(b, 20, 5); }); }},
    {"component database cut in half", [](BadInputRun& t) { t.Component([](auto& b) { b.resize(b.size() / 2); }); }},
    {"component database that is text", [](BadInputRun& t) { WriteFile(t.comp(), "not a database\r\n"); }},
    {"component database with a zeroed catalog page",
     [](BadInputRun& t) { t.Component([](auto& b) { testing::ZeroPage(b, 2); }); }},
    {"machine copy cut in half (integrated run)",
     [](BadInputRun& t) {
       // The Save/Tolvane folder is made first so that MakeComponent has a place to write. The
       // copy is built whole with tuned values of 7, then its second half is dropped; for example,
       // 600,000 bytes become 300,000.
       fs::create_directories(t.root + "/Save/Tolvane");
       testing::MakeComponent(t.machine_copy(), {Preset(1, "Drive", 1, Txt("Torque"), 1, "", 7, 7, 7, 7, 7)});
       std::string b = ReadFile(t.machine_copy());
       WriteFile(t.machine_copy(), b.substr(0, b.size() / 2));
     },
     true,
     false,
     {"/EXTERNAL", "ZRBCFG", "/LOGFILE", "int.log"}},
    {".cfg with binary content", [](BadInputRun& t) { WriteFile(t.cfg(), kBinary); }},
    {"zrbconfiguration.ini with binary content",
     [](BadInputRun& t) { WriteFile(t.prod + "/parameter/zrbconfiguration.ini", kBinary); }},
    {"Program.ini with binary content", [](BadInputRun& t) { WriteFile(t.prod + "/parameter/Program.ini", kBinary); }},
    {"language file with binary content", [](BadInputRun& t) { WriteFile(t.language_file(), kBinary); }},
    {"service-pack log in a missing folder (silent run)",
     [](BadInputRun& t) {
       // The service-pack log is sent into a folder that does not exist, and the template is made
       // text so that the silent run has a fault to log.
       t.env_extra.push_back("WEXEL_SERVICE_PACK_LOG=" + t.root + "/missing/folder/sp.log");
       fs::remove(t.tmpl());
       WriteFile(t.tmpl(), "not a database");
     },
     false,
     true,
     {"/EXTERNAL", "SILENT"}},
    {"full disk",
     [](BadInputRun& t) {
       // GTEST_SKIP returns only from this lambda; the test body checks IsSkipped right after make
       // and stops there.
       if (!FillDisk(t)) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
     },
     true, true},
};

// Every character that is not a letter or digit becomes '_'. For example, ".cfg with binary
// content" turns into "_cfg_with_binary_content".
std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

// The engine's full structure check and its index check run first. mdb-export then reads the table
// as a second, separate reader; where mdbtools is absent, only that part is left out.
void ExpectSound(const std::string& path) {
  jet::Pager pager(jet::File::Open(path));
  for (const auto& p : jet::CheckStructure(pager, jet::StructureDepth::kFull)) ADD_FAILURE() << p;
  for (const auto& p : jet::CheckAllIndexes(path, true).problems) ADD_FAILURE() << p;
  if (std::system("command -v mdb-export >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "mdbtools not installed: the second reader is skipped\n");
    return;
  }
  EXPECT_EQ(std::system(("mdb-export '" + path + "' PRESET_DEFS >/dev/null").c_str()), 0) << "mdb-export fails";
}

TEST_P(BadInputRun, ReportsAndNeverLosesTheComponentDatabase) {
  const Case& c = GetParam();
  // Captured before make, because some cases remove the file or turn it into a folder.
  const bool was_file = fs::is_regular_file(comp());
  const std::string before = ReadFile(comp());
  c.make(*this);
  if (::testing::Test::IsSkipped()) return;
  // Read after make, so a case that damages the database is compared with its damaged bytes. Where
  // the file is gone, the earlier bytes stand in.
  const std::string comp_before = fs::is_regular_file(comp()) ? ReadFile(comp()) : before;

  testing::ExeRun run;
  run.exe = program + "/Tolvane_Config";
  run.args = c.args;
  std::string answers;
  // Sixty "y" lines, so every box the run shows is answered with Yes.
  for (int i = 0; i < 60; ++i) answers += "y\n";  // go on at every report
  run.stdin_text = answers;
  run.env = {"X=a-b_c", "WEXEL_SERVICE_PACK_LOG=" + sp_log(), "TOLVANE_LOCK_WAIT_MS=200"};
  for (const auto& e : env_extra) run.env.push_back(e);
  run.cwd = root;
  run.timeout_seconds = 120;
  testing::ExeResult r = testing::RunExe(run);

  // A hung run ends the test here; nothing after it would mean anything.
  ASSERT_FALSE(r.timed_out) << "the run hung";
  // 3: the run went on to its end without replacing the component database.
  EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == 3) << "exit " << r.exit_code << "\n"
                                                                        << r.stderr_text;
  // Any one of the error log, the service-pack log or root/INT.LOG holding text counts as a
  // report.
  if (c.must_report) {
    const bool reported =
        !ReadFile(error_log()).empty() || !ReadFile(sp_log()).empty() || !ReadFile(root + "/INT.LOG").empty();
    EXPECT_TRUE(reported) << "nothing reported\n" << r.stderr_text;
  }
  const bool kept = fs::is_regular_file(comp()) && ReadFile(comp()) == comp_before;
  std::fprintf(stderr, "[ outcome  ] exit %d, component database %s\n", r.exit_code, kept ? "kept" : "replaced");
  // Reached only when the path was or became something other than a regular file; it must then
  // still be the folder the case made.
  if (!was_file || !fs::is_regular_file(comp())) {
    EXPECT_TRUE(fs::is_directory(comp())) << "the folder in the component database's place changed";
  } else if (ReadFile(comp()) != comp_before) {
    EXPECT_FALSE(c.must_keep) << "the component database was replaced";
    ExpectSound(comp());
  }
  // Temporary copies, journals and lock files of the run must all be gone from the program folder.
  for (const auto& e : fs::directory_iterator(program)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " left behind";
    EXPECT_EQ(name.find("-journal"), std::string::npos) << name << " left behind";
    EXPECT_EQ(name.find(".ldb"), std::string::npos) << name << " left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputRun, ::testing::ValuesIn(kCases), NameOf);

}  // namespace
}  // namespace tolvane
