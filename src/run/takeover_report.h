// What a takeover did, for the service engineer: which old rows' tuned values reached a new
// row, which did not, and which matched more than one. Kept beside the takeover, written
// once it ends, and never read back by the program.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tolvane {

class TakeoverReport {
 public:
  // machine_type, var_name, offset_or_bitno, then abs_min, abs_max, min, max, pass: as text.
  using RowText = std::array<std::string, 8>;

  explicit TakeoverReport(std::string previous_database) : previous_database_(std::move(previous_database)) {}

  // Gives old row i's values as text; asked only for the rows the report lists.
  using TextOf = std::function<RowText(size_t)>;

  // One entry per old row read, in the old table's order; each starts as not taken over.
  void SetOldRowCount(size_t n) { rows_.assign(n, Row{}); }

  // The query of old row `i` found `count` new rows, of which the first got the values
  // when `taken` is true.
  void SetOutcome(size_t i, long count, bool taken);
  // A new row (by its ID) that some old row's key found.
  void NoteMatchedNewRow(const std::string& id) { matched_new_rows_.insert(id); }
  void SetNewRowCount(long n) { new_rows_ = n; }

  // The report's text: `when` as YYYY-MM-DD HH:MM:SS, `mode` Standalone, Integrated or
  // Silent; lines end with CR LF.
  std::string Render(const std::string& when, const std::string& mode, const TextOf& text_of) const;

 private:
  struct Row {
    long matches = 0;
    bool taken = false;
  };
  std::string previous_database_;
  std::vector<Row> rows_;
  std::unordered_set<std::string> matched_new_rows_;
  long new_rows_ = 0;
};

// Writes the report to the component folder, replacing the last one, in the single-byte
// code page. A report that cannot be written changes nothing else of the run.
void WriteTakeoverReport(const TakeoverReport& report, const TakeoverReport::TextOf& text_of);

}  // namespace tolvane
