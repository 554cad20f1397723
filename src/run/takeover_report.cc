/*
 * Builds the takeover report's text and writes it. Render counts taken and multiply matched old
 * rows, then lists the rows not taken over and those that matched more than once. It asks text_of
 * only for listed rows. WriteTakeoverReport stamps the local time and the mode, converts to CP1252
 * and writes the file, ignoring any failure.
 */
#include "run/takeover_report.h"

#include "errors/trap.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/file_locations.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

constexpr const char* kEnd = "\r\n";

// Silent wins over integrated when both hold.
std::string ModeName() {
  if (State().silent()) return "Silent";
  return State().integrated() ? "Integrated" : "Standalone";
}

}  // namespace

void TakeoverReport::SetOutcome(size_t i, long count, bool taken) {
  // An index past SetOldRowCount's count is dropped.
  if (i >= rows_.size()) return;
  rows_[i].matches = count;
  rows_[i].taken = taken;
}

std::string TakeoverReport::Render(const std::string& when, const std::string& mode, const TextOf& text_of) const {
  size_t taken = 0, duplicated = 0;
  for (const Row& r : rows_) {
    taken += r.taken ? 1 : 0;
    duplicated += r.matches > 1 ? 1 : 0;
  }
  // New rows minus distinct matched IDs: 120 new rows with 118 IDs found gives 2; a negative
  // result is shown as 0.
  const long without_old = new_rows_ - static_cast<long>(matched_new_rows_.size());
  std::string out = "Takeover of " + when + ", " + mode + kEnd;
  out += "Previous database: " + previous_database_ + kEnd;
  out += "Old rows read: " + std::to_string(rows_.size()) + kEnd;
  out += "Taken over: " + std::to_string(taken) + kEnd;
  // Cannot underflow: taken counts only entries of rows_.
  out += "Not taken over: " + std::to_string(rows_.size() - taken) + kEnd;
  out += "Matched more than one new row: " + std::to_string(duplicated) + kEnd;
  out += "New rows without an old row: " + std::to_string(without_old < 0 ? 0 : without_old) + kEnd;
  out += kEnd;
  out += std::string("Not taken over") + kEnd;
  out += std::string("machine_type\tvar_name\toffset_or_bitno\tabs_min\tabs_max\tmin\tmax\tpass") + kEnd;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].taken) continue;
    const RowText text = text_of(i);
    std::string line = text[0];
    for (size_t k = 1; k < text.size(); ++k) line += "\t" + text[k];
    out += line + kEnd;
  }
  out += kEnd;
  out += std::string("Matched more than one new row") + kEnd;
  out += std::string("machine_type\tvar_name\toffset_or_bitno\tnew rows") + kEnd;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].matches <= 1) continue;
    const RowText text = text_of(i);
    // Only the three key values are listed, then the number of new rows found.
    out += text[0] + "\t" + text[1] + "\t" + text[2] + "\t" + std::to_string(rows_[i].matches) + kEnd;
  }
  return out;
}

void WriteTakeoverReport(const TakeoverReport& report, const TakeoverReport::TextOf& text_of) {
  Trap::Ignore([&] {
    const std::string text = text::ToCp1252(report.Render(platform::LocalTimeText(), ModeName(), text_of));
    platform::Current().files->WriteAll(GetPathTakeoverReport(), text);
  });
}

}  // namespace tolvane
