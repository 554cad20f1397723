#include "jet/write/create_database.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/page/header.h"
#include "jet/table/catalog.h"
#include "jet/write/create_table.h"
#include "jet/write/session.h"
#include "jet/write/table_writer.h"

namespace tolvane::jet {
namespace {

constexpr int32_t kTablesId = 0x0F000001, kDatabasesId = 0x0F000002, kRelationshipsId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x10000000;
constexpr int32_t kSystemFlags = static_cast<int32_t>(0x80000000u);

// Owner and user identifiers of the engine's default (unsecured) workgroup, as the Jet
// engine records them in a database it creates; Access does not check them unless a
// secured workgroup is in use.
const std::string kCreatorSid("\x65\x89", 2);
const std::string kAdminSid("\x64\x8B", 2);
const std::string kAdminsSid("\x65\x8E", 2);
const std::string kUsersSid("\x65\x8B", 2);

// Page 0. The block from 0x18 is RC4-encoded with a fixed key; inside it (Jet 4) the
// password (none: zeros) is masked with the creation date's whole part, which readers check.
std::vector<uint8_t> HeaderPage(double created, int jet) {
  const bool jet3 = jet == 3;
  using H = DatabaseHeaderFormat;
  const H& F = H::For(jet);
  const uint32_t page_size = F.page_size;
  std::vector<uint8_t> p(page_size, 0);
  StartPage(p.data(), PageType::kHeader);
  std::memcpy(p.data() + H::signature, "Standard Jet DB", 16);
  Put32(p.data() + H::version, F.version_value);
  // Fields whose meaning is not known; the engine writes them so.
  for (uint32_t i = 0; i < 6; ++i) Put32(p.data() + H::encoded + 4 * i, i == 0 ? 0x100 : i == 1 ? 0x101 : i);
  Put16(p.data() + H::code_page, 1252);
  if (jet3) {
    p[0x38] = 0x01;
    Put16(p.data() + F.sort_order, 1033);  // General sort order
    Put16(p.data() + 0x56, 0x251E);
    Rc4(kHeaderKey, sizeof kHeaderKey, p.data() + H::encoded, F.encoded_size);
    p[0x600] = 0x01;  // a run the engine fills; no reader depends on it
    for (uint32_t i = 0x601; i < page_size; i += 2) p[i] = 0x01;
    return p;
  }
  const int32_t whole = static_cast<int32_t>(created);
  uint8_t mask[4];
  std::memcpy(mask, &whole, 4);
  for (size_t i = 0; i < F.password_size; ++i) p[H::password + i] = mask[i % 4];
  Put32(p.data() + F.sort_order, 1033);  // General legacy sort order
  std::memcpy(p.data() + H::creation_date, &created, 8);
  Rc4(kHeaderKey, sizeof kHeaderKey, p.data() + H::encoded, F.encoded_size);
  Put32(p.data() + 0x98, 1620);
  std::memcpy(p.data() + 0x9C, "4.0", 4);
  p[0xE00] = 0x01;
  for (uint32_t i = 0xE01; i < page_size; i += 2) p[i] = 0x01;
  return p;
}

// Page 1: the global usage map, one inline map row. Its bits mark free pages; the pages
// past the end of the file count as free, as the engine writes them.
std::vector<uint8_t> GlobalMapPage(uint32_t pages_in_file, int jet) {
  const uint32_t page_size = DatabaseHeaderFormat::For(jet).page_size;
  const uint32_t bitmap = jet == 3 ? 128 : 64;
  std::vector<uint8_t> p(page_size);
  data_page::Init(p.data(), page_size, 0);
  std::vector<uint8_t> row(5 + bitmap, 0);
  for (uint32_t page = pages_in_file; page < bitmap * 8; ++page)
    row[5 + page / 8] |= static_cast<uint8_t>(1u << (page % 8));
  data_page::AddRow(p.data(), page_size, row.data(), row.size());
  return p;
}

// The system tables' 255-byte binaries, stored in 510 bytes.
Field Binary510(const char* name) {
  Field f = MakeField(name, DataType::kBinary, 255);
  f.length = 510;
  return f;
}

TableSpec Objects() {
  TableSpec t;
  t.name = "MSysObjects";
  t.system = true;
  t.fields = {MakeField("Id", DataType::kLong),
              MakeField("ParentId", DataType::kLong),
              MakeField("Name", DataType::kText, 255),
              MakeField("Type", DataType::kInteger),
              MakeField("DateCreate", DataType::kDate),
              MakeField("DateUpdate", DataType::kDate),
              Binary510("Owner"),
              MakeField("Flags", DataType::kLong),
              MakeField("Database", DataType::kMemo),
              MakeField("Connect", DataType::kMemo),
              MakeField("ForeignName", DataType::kText, 255),
              Binary510("RmtInfoShort"),
              MakeField("RmtInfoLong", DataType::kLongBinary),
              MakeField("Lv", DataType::kLongBinary),
              MakeField("LvProp", DataType::kLongBinary),
              MakeField("LvModule", DataType::kLongBinary),
              MakeField("LvExtra", DataType::kLongBinary)};
  t.indexes = {{"Id", {"Id"}, true, true, true}, {"ParentIdName", {"ParentId", "Name"}, false, true, false}};
  return t;
}

TableSpec Aces() {
  TableSpec t;
  t.name = "MSysACEs";
  t.system = true;
  t.fields = {MakeField("ObjectId", DataType::kLong), Binary510("SID"), MakeField("ACM", DataType::kLong),
              MakeField("FInheritable", DataType::kBoolean)};
  t.indexes = {{"ObjectId", {"ObjectId"}, false, false, true}};
  return t;
}

TableSpec Queries(int jet) {
  TableSpec t;
  t.name = "MSysQueries";
  t.system = true;
  t.fields = {MakeField("ObjectId", DataType::kLong),
              MakeField("Attribute", DataType::kByte),
              Binary510("Order"),
              MakeField("Name1", DataType::kText, 255),
              MakeField("Name2", DataType::kText, 255),
              MakeField("Expression", DataType::kMemo),
              MakeField("Flag", DataType::kInteger)};
  if (jet != 3) t.fields.push_back(MakeField("LvExtra", DataType::kLong));
  // Order is binary, a key this engine cannot build: writing a query row fails with 3251
  // rather than break the index (the engine never writes queries).
  t.indexes = {{"ObjectIdAttribute", {"ObjectId", "Attribute", "Order"}, true, true, true}};
  return t;
}

TableSpec Relationships() {
  TableSpec t;
  t.name = "MSysRelationships";
  t.system = true;
  t.fields = {MakeField("szRelationship", DataType::kText, 255),
              MakeField("grbit", DataType::kLong),
              MakeField("ccolumn", DataType::kLong),
              MakeField("icolumn", DataType::kLong),
              MakeField("szObject", DataType::kText, 255),
              MakeField("szColumn", DataType::kText, 255),
              MakeField("szReferencedObject", DataType::kText, 255),
              MakeField("szReferencedColumn", DataType::kText, 255)};
  t.indexes = {{"szObject", {"szObject"}},
               {"szReferencedObject", {"szReferencedObject"}},
               {"szRelationship", {"szRelationship"}}};
  return t;
}

void BuildSystemTables(const std::string& path, double created, int jet, const Options& options);

}  // namespace

void CreateDatabase(const std::string& path, int jet_version, const Options& options) {
  const int jet = jet_version == 3 ? 3 : 4;
  const uint32_t page_size = DatabaseHeaderFormat::For(jet).page_size;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path fs_path(std::u8string(path.begin(), path.end()));
  if (fs::exists(fs_path, ec)) throw Error(3204, "Database already exists.", "DAO.DBEngine", path);
  const double created = OleDateNow();
  // Built under a name of its own and renamed when whole: a kill leaves no half database
  // under `path`. A leftover of such a kill is simply overwritten.
  const std::string work = path + ".tmp-new";
  const fs::path work_path(std::u8string(work.begin(), work.end()));
  {
    std::ofstream out(work_path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error(3044, "'" + path + "' is not a valid path.", "DAO.DBEngine");
    auto header = HeaderPage(created, jet);
    auto map = GlobalMapPage(2, jet);
    out.write(reinterpret_cast<const char*>(header.data()), page_size);
    out.write(reinterpret_cast<const char*>(map.data()), page_size);
    if (!out) throw Error(3044, "'" + path + "' is not a valid path.", "DAO.DBEngine");
  }
  try {
    BuildSystemTables(work, created, jet, options);
    fs::rename(work_path, fs_path);
  } catch (...) {
    fs::remove(work_path, ec);
    throw;
  }
}

namespace {

void BuildSystemTables(const std::string& path, double created, int jet, const Options& options) {
  {
    WriteSession s(path, options);
    // MSysObjects' definition must be page 2: it is the first page added.
    const uint32_t objects = WriteTableDefinition(s, Objects());
    if (objects != 2) ThrowCorrupt(path, "the catalog's definition did not land on page 2");
    const uint32_t aces = WriteTableDefinition(s, Aces());
    const uint32_t queries = WriteTableDefinition(s, Queries(jet));
    const uint32_t relationships = WriteTableDefinition(s, Relationships());

    TableWriter catalog(s, objects, "MSysObjects", true);
    const auto& cf = catalog.table();
    auto row = [&](int32_t id, int32_t parent, const char* name, int16_t type, int32_t flags,
                   const std::string& owner) {
      std::vector<Value> v(cf.fields().size());
      auto set = [&](const char* field) -> Value& { return v[cf.FindField(field)]; };
      set("Id").SetLong(id);
      set("ParentId").SetLong(parent);
      set("Name").SetText(name);
      set("Type").SetInteger(type);
      set("DateCreate").SetDate(created);
      set("DateUpdate").SetDate(created);
      set("Owner").SetBinary(reinterpret_cast<const uint8_t*>(owner.data()), owner.size());
      set("Flags").SetLong(flags);
      catalog.Insert(v);
    };
    row(kTablesId, kContainersParent, "Tables", 3, kSystemFlags, kCreatorSid);
    row(kDatabasesId, kContainersParent, "Databases", 3, kSystemFlags, kCreatorSid);
    row(kRelationshipsId, kContainersParent, "Relationships", 3, kSystemFlags, kCreatorSid);
    row(kMSysDbId, kDatabasesId, "MSysDb", 2, kSystemFlags, kAdminSid);
    row(static_cast<int32_t>(objects), kTablesId, "MSysObjects", 1, kSystemFlags, kCreatorSid);
    row(static_cast<int32_t>(aces), kTablesId, "MSysACEs", 1, kSystemFlags, kCreatorSid);
    row(static_cast<int32_t>(queries), kTablesId, "MSysQueries", 1, kSystemFlags, kCreatorSid);
    row(static_cast<int32_t>(relationships), kTablesId, "MSysRelationships", 1, kSystemFlags, kCreatorSid);
    // Containers Access adds for its own objects.
    int32_t access_id = static_cast<int32_t>(0x80000000u);
    for (const char* name : {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"}) {
      row(access_id++, kContainersParent, name, 3, 0, kAdminSid);
    }

    // Permissions: who may do what with each object (the masks the engine grants by default).
    TableWriter acl(s, aces, "MSysACEs", true);
    const auto& af = acl.table();
    auto ace = [&](int32_t object, const std::string& sid, int32_t mask, bool inheritable) {
      std::vector<Value> v(af.fields().size());
      v[af.FindField("ObjectId")].SetLong(object);
      v[af.FindField("SID")].SetBinary(reinterpret_cast<const uint8_t*>(sid.data()), sid.size());
      v[af.FindField("ACM")].SetLong(mask);
      v[af.FindField("FInheritable")].SetBoolean(inheritable);
      acl.Insert(v);
    };
    for (uint32_t table : {objects, aces, queries}) ace(static_cast<int32_t>(table), kAdminSid, 393216, false);
    ace(static_cast<int32_t>(relationships), kAdminSid, 917504, false);
    ace(kTablesId, kAdminsSid, 983294, true);
    ace(kTablesId, kAdminSid, 393217, false);
    ace(kRelationshipsId, kAdminsSid, 983294, true);
    ace(kRelationshipsId, kAdminSid, 393217, false);
    ace(kDatabasesId, kAdminSid, 393216, false);
    ace(kMSysDbId, kAdminSid, 393230, false);
    ace(kMSysDbId, kUsersSid, 14, false);
    for (uint32_t table : {queries, relationships, objects}) ace(static_cast<int32_t>(table), kUsersSid, 20, false);
    ace(kTablesId, kUsersSid, 1048319, true);
    ace(kRelationshipsId, kUsersSid, 1048575, true);
    // New tables take the Tables container's users: the Admin user gets full rights too.
    ace(kTablesId, kAdminSid, 1048575, true);
    s.Flush();
  }
}

}  // namespace

}  // namespace tolvane::jet
