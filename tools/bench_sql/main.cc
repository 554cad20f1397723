// bench_sql [ROWS]: the same ROWS rows (100000 by default) of five columns put into a new
// table of a copy of the corpus' empty Jet 4 file by `jetdb import` of a CSV file and by
// `jetdb sql -f` of a script of one INSERT a row, then every row changed by one
// `UPDATE ... WHERE`. Prints the seconds and rows per second of each, by the wall clock of
// the jetdb runs, and the ratios to the import.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kDir = fs::temp_directory_path() / "bench_sql";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Seconds that `command` took; exits when it fails.
double Timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_sql: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path FreshCopy(const std::string& name) {
  const fs::path target = kDir / name;
  fs::copy_file(std::string(TOLVANE_BENCH_CORPUS) + "/jet4/empty.mdb", target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::stol(argv[1]) : 100000;
  const std::string jetdb = TOLVANE_BENCH_JETDB;
  fs::create_directories(kDir);
  const fs::path csv = kDir / "rows.csv", script = kDir / "rows.sql";
  {
    std::ofstream c(csv), s(script);
    c << "ID:Long,Code:Text:20,Name:Text:60,Total:Double,Created:Date\n";
    for (long i = 0; i < rows; ++i) {
      const std::string code = "C" + std::to_string(i % 9973), name = "Row number " + std::to_string(i);
      const std::string total = std::to_string(i / 4.0);
      c << i << ',' << code << ",\"" << name << "\"," << total << ",2024-01-31 12:00:00\n";
      s << "INSERT INTO Bench (ID, Code, Name, Total, Created) VALUES (" << i << ", '" << code << "', '" << name
        << "', " << total << ", #2024-01-31 12:00:00#);\n";
    }
  }
  const fs::path imported = FreshCopy("import.mdb"), inserted = FreshCopy("sql.mdb");
  const double import_s = Timed(jetdb + " " + Quoted(imported) + " import Bench " + Quoted(csv) + " >/dev/null");
  Timed(jetdb + " " + Quoted(inserted) +
        " sql -q \"CREATE TABLE Bench (ID LONG, Code TEXT(20), Name TEXT(60), Total DOUBLE, Created DATETIME)\"");
  const double insert_s = Timed(jetdb + " " + Quoted(inserted) + " sql -q -f " + Quoted(script));
  const double update_s = Timed(jetdb + " " + Quoted(inserted) +
                                " sql -q \"UPDATE Bench SET Total = Total * 2, Name = Name & '!' WHERE ID >= 0\"");
  auto line = [&](const char* what, double s) {
    std::printf("%-30s %7.2f s  %9.0f rows/s  %.2f of import's speed\n", what, s, rows / s, import_s / s);
  };
  line("jetdb import", import_s);
  line("jetdb sql: INSERT script", insert_s);
  line("jetdb sql: one UPDATE ... WHERE", update_s);
  return 0;
}
