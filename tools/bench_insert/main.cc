// bench_insert [TEMPLATE.mdb] [ROWS]: copies an empty Jet 4 database (by default the
// corpus' empty.mdb), creates a table of 15 columns (numbers, dates, Booleans, texts and a
// memo) and inserts ROWS rows (100000 by default) one by one through the writer, each in
// the file when its insert returns. Prints rows per second, then checks every index.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../engine_environment.h"
#include "jet/base/error.h"
#include "jet/check.h"
#include "jet/write/database_writer.h"

using namespace tolvane::jet;

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // An empty first argument also falls back to the corpus template, so a row count can be given
  // without naming a file.
  std::string source = argc > 1 && *argv[1] ? argv[1] : std::string(TOLVANE_BENCH_CORPUS) + "/jet4/empty.mdb";
  // std::stol throws on a non-numeric count; the std::exception handler below reports it.
  long rows = argc > 2 ? std::stol(argv[2]) : 100000;
  fs::path target = fs::temp_directory_path() / "bench_insert.mdb";
  try {
    // Overwriting replaces the file left by an earlier run, so each run starts from the empty
    // template.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    // Sets the copy's permissions to owner read and write, so the writer can open it even when the
    // template file is read-only.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // TOLVANE_JET_NO_JOURNAL=1 measures the inserts without the journal.
    DatabaseWriter db(target.string(), tolvane::ToolEngineOptions());
    std::vector<Field> fields = {MakeField("ID", DataType::kLong),       MakeField("Code", DataType::kText, 20),
                                 MakeField("Name", DataType::kText, 60), MakeField("Count", DataType::kInteger),
                                 MakeField("Total", DataType::kLong),    MakeField("Price", DataType::kCurrency),
                                 MakeField("Ratio", DataType::kDouble),  MakeField("Weight", DataType::kSingle),
                                 MakeField("Created", DataType::kDate),  MakeField("Active", DataType::kBoolean),
                                 MakeField("Flags", DataType::kByte),    MakeField("Category", DataType::kText, 30),
                                 MakeField("Comment", DataType::kMemo),  MakeField("Updated", DataType::kDate),
                                 MakeField("Owner", DataType::kText, 40)};
    // Only the first column carries this flag; each row below passes a null for it rather than an
    // ID.
    fields[0].flags |= kColumnAutoNumber;
    db.CreateTable("Bench", fields);
    TableWriter& table = db.Table("Bench");
    // One vector of values is reused for every row; each slot is set again on every pass, so
    // nothing carries over from the previous row.
    std::vector<Value> values(fields.size());
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rows; ++i) {
      values[0].SetNull(DataType::kLong);
      // i % 9973 repeats the codes: rows 0 and 9973 both get "C0".
      values[1].SetText("C" + std::to_string(i % 9973));
      values[2].SetText("Row number " + std::to_string(i) + " of the benchmark");
      values[3].SetInteger(static_cast<int16_t>(i % 30000));
      values[4].SetLong(static_cast<int32_t>(i * 7));
      values[5].SetCurrency(i * 125);
      values[6].SetDouble(i / 3.0);
      values[7].SetSingle(static_cast<float>(i) / 7.0f);
      // i / 1440.0 moves the date forward by one whole unit every 1440 rows.
      values[8].SetDate(45000.0 + i / 1440.0);
      values[9].SetBoolean(i % 2 == 0);
      values[10].SetByte(static_cast<uint8_t>(i % 256));
      values[11].SetText(i % 3 == 0 ? "alpha" : "beta");
      // Every tenth row (0, 10, 20…) gets a memo; the other rows leave it null.
      if (i % 10 == 0)
        values[12].SetText("memo " + std::to_string(i), DataType::kMemo);
      else
        values[12].SetNull(DataType::kMemo);
      values[13].SetDate(45000.5);
      values[14].SetText("owner" + std::to_string(i % 17));
      table.Insert(values);
    }
    // The time covers only the insert loop, not the copy, the table creation or the index check.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld rows of %zu columns in %.2f s: %.0f rows/s (file %s, %ju bytes)\n", rows, fields.size(), seconds,
                rows / seconds, target.c_str(), static_cast<uintmax_t>(fs::file_size(target)));
    IndexCheckResult check = CheckAllIndexes(target.string(), true);
    std::printf("index check: %d indexes, %d entries, %zu problems\n", check.indexes_checked, check.entries_checked,
                check.problems.size());
    for (const auto& p : check.problems) std::printf("  %s\n", p.c_str());
    // Any index problem makes the exit code 1, even though the inserts succeeded.
    return check.problems.empty() ? 0 : 1;
  } catch (const Error& e) {
    std::fprintf(stderr, "bench_insert: error %d: %s (%s)\n", e.number(), e.what(), e.detail().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_insert: %s\n", e.what());
    return 1;
  }
}
