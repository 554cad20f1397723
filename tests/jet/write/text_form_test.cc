// The form the writer gives text, against the form Access gave it: every variable Text
// value Access stored in the Jet 4 corpus is, byte for byte, what the writer would store
// for that text in that column (compressed where the column allows it and it is smaller,
// UCS-2 otherwise).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/corpus.h"
#include "jet/base/text.h"
#include "jet/database.h"
#include "jet/page/file.h"
#include "jet/table/row_decoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

TEST(TextForm, AccessStoredTextIsWhatTheWriterStores) {
  TOLVANE_CORPUS_FILE_OR_SKIP(any, "jet4/testV2000.mdb");
  int values = 0, compressed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusDir() + "/jet4")) {
    if (entry.path().extension() != ".mdb") continue;
    const std::string path = entry.path().string();
    auto db = Database::Open(path);
    Pager pager(File::Open(path));
    for (const std::string& name : db->TableNames(true)) {
      const TableDef def = db->GetTableDef(name);
      RowDecoder decoder(pager, def, 1252);
      TableScan scan(pager, def);
      RowLocation at;
      while (scan.Next(at)) {
        decoder.Load(pager.page(at.data_page), at.slot);
        for (size_t i = 0; i < def.fields().size(); ++i) {
          const Field& f = def.fields()[i];
          const uint8_t* data;
          size_t size;
          if (f.type != DataType::kText || f.is_fixed() || !decoder.StoredBytes(i, data, size)) continue;
          Value v;
          decoder.Decode(i, v);
          const std::string stored(reinterpret_cast<const char*>(data), size);
          EXPECT_EQ(ToJet4Text(v.text(), f.compressed_unicode()), stored)
              << entry.path().filename() << " " << name << "." << f.name << ": " << v.text();
          ++values;
          compressed += size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
        }
      }
    }
  }
  EXPECT_GT(values, 1000);
  EXPECT_GT(compressed, 500);
}

}  // namespace
}  // namespace tolvane::jet
