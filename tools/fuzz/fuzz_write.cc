// Writes into the fuzzer's bytes opened as a database: a row inserted, updated and
// deleted in each table, a table created, a column renamed, a table dropped; then reads
// the result as a reader would. A damaged file may refuse any of these with the engine's
// failure; a crash, a sanitizer report or a hang is a finding. See docs/fuzzing.md.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "jet/table/scan.h"
#include "jet/write/database_writer.h"
#include "jet/write/table_writer.h"

namespace {

using namespace tolvane::jet;

Value ValueFor(const Field& f) {
  Value v;
  switch (f.type) {
    case DataType::kBoolean:
      v.SetBoolean(true);
      break;
    case DataType::kByte:
      v.SetByte(7);
      break;
    case DataType::kInteger:
      v.SetInteger(-7);
      break;
    case DataType::kLong:
      v.SetLong(70000);
      break;
    case DataType::kCurrency:
      v.SetCurrency(12345);
      break;
    case DataType::kSingle:
      v.SetSingle(1.5f);
      break;
    case DataType::kDouble:
      v.SetDouble(-2.25);
      break;
    case DataType::kDate:
      v.SetDate(40000.5);
      break;
    case DataType::kText:
      v.SetText("w");
      break;
    case DataType::kMemo:
      v.SetText(std::string(5000, 'm'), DataType::kMemo);
      break;
    default:
      v.SetNull(f.type);
      break;
  }
  return v;
}

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const Error&) {
  }
}

void WriteInto(const std::string& path) {
  DatabaseWriter db(path);
  std::vector<std::string> tables;
  for (const CatalogEntry& e : db.Catalog()) {
    if (e.is_table() && !e.is_system()) tables.push_back(e.name);
  }
  for (const std::string& name : tables) {
    Try([&] {
      TableWriter& t = db.Table(name);
      std::vector<Value> values;
      for (const Field& f : t.table().fields()) values.push_back(ValueFor(f));
      const RowHome added = t.Insert(values);
      std::vector<RowHome> homes;
      TableScan scan(db.session().pager(), t.table());
      for (RowLocation at; homes.size() < 2 && scan.Next(at);) homes.push_back({at.page, at.row});
      if (!homes.empty()) {
        std::vector<Value> row = t.Read(homes[0]);
        if (!row.empty()) row.back() = values.back();
        t.Update(homes[0], row);
      }
      if (homes.size() > 1) t.Delete(homes[1]);
      t.Delete(added);
    });
  }
  Try([&] {
    Field a, b;
    a.name = "n";
    a.type = DataType::kLong;
    b.name = "t";
    b.type = DataType::kText;
    b.size = 20;
    db.CreateTable("Fuzzed", {a, b});
  });
  if (!tables.empty()) {
    Try([&] {
      const TableDef& def = db.Table(tables.front()).table();
      if (!def.fields().empty()) db.RenameColumn(tables.front(), def.fields().front().name, "renamed");
    });
    Try([&] { db.DeleteTable(tables.back()); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tolvane::fuzz::ScratchPath("_write.mdb");
  if (!tolvane::fuzz::WriteFile(path, data, size)) return 0;
  Try([&] { WriteInto(path); });
  tolvane::fuzz::ReadEverything(path);
  return 0;
}
