// Runs the fuzzer's bytes as a query over a small database the engine made itself, and
// reads every value the query shows. The engine's own failures (syntax, unknown names,
// mismatched types) are expected; anything else is a finding. See docs/fuzzing.md.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_util.h"
#include "jet/database.h"

namespace {

using namespace tolvane::jet;

std::unique_ptr<Database> MakeDatabase() {
  const std::string path = tolvane::fuzz::ScratchPath("_query.mdb");
  std::filesystem::remove(path);
  auto db = Database::Create(path);
  db->EnableWriting();
  db->CreateTable(
      "T", {MakeField("id", DataType::kLong), MakeField("name", DataType::kText, 50), MakeField("x", DataType::kDouble),
            MakeField("d", DataType::kDate), MakeField("b", DataType::kBoolean), MakeField("m", DataType::kMemo)});
  db->CreateTable("Empty", {MakeField("a", DataType::kText, 10)});
  auto rs = db->OpenTable("T");
  const char* names[] = {"alpha", "Beta", "", "gamma", "ALPHA"};
  for (int i = 0; i < 5; ++i) {
    rs->AddNew();
    rs->SetValue(0, Value::Long(i - 1));
    if (i != 2) rs->SetValue(1, Value::Text(names[i]));
    rs->SetValue(2, Value::Double(i * 1.5 - 2));
    Value d;
    d.SetDate(36526.25 + i);
    if (i != 3) rs->SetValue(3, d);
    rs->SetValue(4, Value::Boolean(i % 2));
    rs->SetValue(5, Value::Text(std::string(i * 1500, 'm')));
    rs->Update();
  }
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Database> db = MakeDatabase();
  const std::string sql(reinterpret_cast<const char*>(data), size);
  try {
    auto q = db->OpenQuery(sql);
    q->RecordCount();
    for (; !q->IsEOF(); q->MoveNext()) {
      for (int i = 0; i < q->FieldCount(); ++i) q->ValueAt(i).ToText();
    }
  } catch (const Error&) {
  }
  return 0;
}
