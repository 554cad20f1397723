// Writing a new table definition: the TDEF (with continuation pages when long), a page of
// usage-map rows (the table's owned and free-space maps, one per index, two per long-value
// column, all inline), and an empty leaf as the root of each index. The catalog row is the
// caller's business (DatabaseWriter::CreateTable; CreateDatabase for the system tables).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/table/definition.h"
#include "jet/write/session.h"

namespace tolvane::jet {

struct IndexSpec {
  std::string name;
  std::vector<std::string> columns;
  bool primary = false;
  bool unique = false;
  bool required = false;           // no column of the key may be null (DISALLOW NULL)
  bool ignore_nulls = false;       // rows whose key is all null are not listed (IGNORE NULL)
  std::vector<bool> descending{};  // per column; empty or short: the rest ascending
};

struct TableSpec {
  std::string name;
  // Name, type, size as DAO reports it (Text in characters); `length`, when set, gives a
  // variable column's stored bytes directly (the system tables' 510-byte binaries).
  std::vector<Field> fields;
  std::vector<IndexSpec> indexes;
  bool system = false;
};

// Checks names and sizes like Access (3125 bad name or size, 3191 a field twice, 3190 no
// or too many fields) and fills in the stored lengths.
// Text lengths are in bytes of the file: two per character in Jet 4, one in Jet 3.
std::vector<Field> ValidateFields(const std::vector<Field>& fields, int jet_version = 4);

// Writes the definition at the end of the file; returns its TDEF page. 3375 for two
// indexes of one name, 3283 for two primary keys.
uint32_t WriteTableDefinition(WriteSession& session, const TableSpec& spec);

// The flags of a physical index's entry.
uint8_t IndexFlags(int jet_version, const IndexSpec& index);

// The LvProp blob of a new table: each column whose `required` is set has its Required
// property; empty when none has.
std::string RequiredProperties(int jet_version, const std::vector<Field>& fields);

// Entries for the schema changes of an existing table (RawDefinition splices them in).
// A column's block (`f` validated); where the next fixed column starts after `f`.
std::vector<uint8_t> ColumnEntry(const Header& header, const Field& f, uint16_t col_num, uint16_t var_index,
                                 uint16_t fixed_offset);
uint16_t NextFixedOffset(uint16_t offset, const Field& f);

// A new index's usage-map row (on `near_map_page` when it has room) and empty root leaf,
// and its three entries.
struct NewIndexEntries {
  RowPointer map;
  uint32_t root = 0;
  std::vector<uint8_t> counts, physical, logical;
};
NewIndexEntries NewIndex(WriteSession& s, uint32_t tdef, uint32_t near_map_page, const IndexSpec& index,
                         const std::vector<uint16_t>& col_nums, uint32_t logical_number, uint32_t physical_number,
                         uint32_t distinct_keys);

// A long-value column's maps (owned, and free-space in Jet 4) and its entry.
std::pair<RowPointer, RowPointer> NewLongValueMaps(WriteSession& s, uint32_t near_map_page);
std::vector<uint8_t> LongValueMapEntry(const Header& header, uint16_t col_num, RowPointer owned, RowPointer free);

}  // namespace tolvane::jet
