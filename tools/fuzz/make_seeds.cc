// Writes the fuzz targets' starting inputs into a folder: databases this engine made
// (for the open and write targets), queries over the query target's database, and INI
// texts. Nothing else seeds them.
//
//   fuzz_seeds OUT   ->  OUT/open, OUT/write, OUT/query, OUT/ini
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "jet/database.h"

namespace fs = std::filesystem;
using namespace tolvane::jet;

namespace {

// Writes in binary mode so that the \r\n line ends and byte order marks of the INI texts reach the
// file byte for byte; the stream is a temporary, so the file is closed when the statement ends.
void Save(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A table of every simple type with a few rows, one with a long memo on pages of its own.
void FillDatabase(Database& db) {
  // Writing is enabled before the first table is made, as the query target does with its own
  // database.
  db.EnableWriting();
  db.CreateTable("Values", {MakeField("id", DataType::kLong), MakeField("name", DataType::kText, 40),
                            MakeField("flag", DataType::kBoolean), MakeField("small", DataType::kInteger),
                            MakeField("price", DataType::kCurrency), MakeField("x", DataType::kDouble),
                            MakeField("when", DataType::kDate), MakeField("note", DataType::kMemo)});
  auto rs = db.OpenTable("Values");
  // Four rows; column 4 (price) is never given a value, so it stays unset in every row.
  for (int i = 0; i < 4; ++i) {
    rs->AddNew();
    rs->SetValue(0, Value::Long(i));
    rs->SetValue(1, Value::Text("row " + std::to_string(i)));
    rs->SetValue(2, Value::Boolean(i % 2));
    rs->SetValue(3, Value::Long(i * 100));
    rs->SetValue(5, Value::Double(i / 3.0));
    Value d;
    d.SetDate(40000.5 + i);
    rs->SetValue(6, d);
    // Row 3 gets a 6000-character memo, the long one the comment above speaks of; the other rows
    // get 20 characters.
    rs->SetValue(7, Value::Text(std::string(i == 3 ? 6000 : 20, 'n')));
    rs->Update();
  }
}

// ASCII text as UTF-16LE after a byte order mark.
std::string Utf16(const std::string& bom, const std::string& ascii) {
  std::string out = bom;
  // Each character is followed by a zero byte, which is its little-endian UTF-16 code unit when it
  // is below 128: "[S" becomes '[', 0, 'S', 0.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
    return 2;
  }
  const fs::path out = argv[1];
  // The four target folders are made first; create_directories does not fail when a folder already
  // exists.
  for (const char* d : {"open", "write", "query", "ini"}) fs::create_directories(out / d);
  try {
    const fs::path empty = out / "open" / "empty.mdb";
    // A seed left from an earlier run is removed so that Create makes the file anew.
    fs::remove(empty);
    // The returned database is a temporary, dropped at the end of the statement, which leaves only
    // the empty file.
    Database::Create(empty.string());
    const fs::path filled = out / "open" / "filled.mdb";
    fs::remove(filled);
    FillDatabase(*Database::Create(filled.string()));
    const fs::path changed = out / "open" / "changed.mdb";
    fs::remove(changed);
    {
      // The block closes this database before the three files are copied below.
      auto db = Database::Create(changed.string());
      FillDatabase(*db);
      // A table is created and another dropped, and a column renamed, so this seed's catalog shows
      // the results of these changes.
      db->CreateTable("Other", {MakeField("a", DataType::kText, 10)});
      db->CreateTable("Gone", {MakeField("a", DataType::kLong)});
      db->RenameColumn("Values", "name", "label");
      db->DeleteTable("Gone");
    }
    // The write target starts from the same three databases as the open target.
    for (const fs::path& f : {empty, filled, changed})
      fs::copy_file(f, out / "write" / f.filename(), fs::copy_options::overwrite_existing);
  } catch (const Error& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }

  // These name T and Empty, the tables the query target creates; they are only saved here, not
  // run.
  const std::vector<std::string> queries = {
      "SELECT * FROM T",
      "SELECT T.id, T.name FROM T WHERE (((T.name)='alpha')) ORDER BY T.id DESC;",
      "SELECT id FROM T WHERE x >= -1.5 AND NOT b OR d IS NULL ORDER BY name, x",
      "SELECT [T].* FROM [T] WHERE m IS NOT NULL AND id <> 2",
      "SELECT a FROM Empty WHERE a = 'x' OR a < \"y\" ORDER BY a ASC",
      "SELECT name FROM T WHERE (id = 1 OR (id = 2 AND b = True)) AND name > 'B'",
  };
  for (size_t i = 0; i < queries.size(); ++i) Save(out / "query" / ("q" + std::to_string(i)), queries[i]);

  // Cover CRLF and LF line ends, the same section in two cases, a comment, a hex and a negative
  // number, a UTF-8 byte order mark with multi-byte UTF-8, UTF-16LE, and an empty section name and
  // key.
  const std::vector<std::string> inis = {
      "[S]\r\nk=value\r\nKey = \"quoted\" \r\n\r\n[Settings]\r\nk=0x10\r\n",
      "; comment\n[s]\nK=-12\nk=TRUE\n[S]\nk=2\n",
      "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9t\xC3\xA9\r\n",
      Utf16("\xFF\xFE", "[S]\r\nk=1\r\n"),
      "[Settings]\nKey=70000\nk='x'\n[]\n=empty\n",
  };
  for (size_t i = 0; i < inis.size(); ++i) Save(out / "ini" / ("i" + std::to_string(i) + ".ini"), inis[i]);
  return 0;
}
