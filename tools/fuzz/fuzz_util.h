// What the fuzz targets share: a file of this process's own to hand the engine the
// fuzzer's bytes, since the engine reads files, not memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace tolvane::fuzz {

inline std::string ScratchPath(const std::string& suffix) {
  return (std::filesystem::temp_directory_path() / ("tolvane_fuzz_" + std::to_string(getpid()) + suffix)).string();
}

// False when the file cannot be written (the input is then skipped).
inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace tolvane::fuzz

#include "jet/check.h"
#include "jet/database.h"

namespace tolvane::fuzz {

// Reads everything a reader of the file can: each table's definition (properties
// included), every value of every row (long values included), a sorted query and the
// index check. The engine's own failures are expected on damaged files.
inline void ReadEverything(const std::string& path) {
  using namespace tolvane::jet;
  try {
    auto db = Database::Open(path);
    for (const auto& name : db->TableNames(true)) {
      try {
        db->GetTableDef(name);
        auto rs = db->OpenTable(name);
        rs->RecordCount();
        for (; !rs->IsEOF(); rs->MoveNext()) {
          for (int i = 0; i < rs->FieldCount(); ++i) {
            try {
              rs->ValueAt(i).ToText();
            } catch (const Error&) {
            }
          }
        }
      } catch (const Error&) {
      }
    }
    const auto names = db->TableNames();
    if (!names.empty() && !db->GetTableDef(names[0]).fields().empty()) {
      const std::string& t = names[0];
      auto q = db->OpenQuery("SELECT * FROM [" + t + "] ORDER BY [" + t + "].[" +
                             db->GetTableDef(t).fields().at(0).name + "]");
      for (; !q->IsEOF(); q->MoveNext()) q->ValueAt(0);
    }
  } catch (const Error&) {
  }
  try {
    CheckAllIndexes(path, true);
  } catch (const Error&) {
  }
}

}  // namespace tolvane::fuzz
