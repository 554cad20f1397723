/*
 * Wraps the database engine's tables and recordsets so that each engine call passes through
 * Engine, which turns a jet::Error into a Failure naming the file. Database opens a file and hands
 * out Recordsets that carry the same path for their own failures. A Recordset tracks whether a row
 * is being added or edited and keeps the values set since AddNew or Edit, so Get reads back what
 * was set before Update. Free helpers turn a part value into a pattern index, report an unset
 * handle and quote text for a query literal.
 */
#include "run/dao.h"

#include <cmath>
#include <set>
#include <string>

#include "errors/failure.h"
#include "platform/text.h"
#include "run/engine_options.h"

namespace tolvane::dao {
namespace {

// Runs an engine call on the database at `path`; its failure becomes the program's, on
// that file.
template <class F>
auto Engine(const std::string& path, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const jet::Error& e) {
    // Number, source and text stay the engine's; only the path is added, so a trap reports the
    // file the failure came from.
    throw Failure(e.number(), e.source(), e.what(), path);
  }
}

[[noreturn]] void ItemNotFound() {
  throw Failure(jet::errc::kItemNotFound, "DAO.Fields", jet::errc::kItemNotFoundText);
}

bool IsQuery(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // Leading blanks are skipped and case is ignored, so " select ..." opens a query while a plain
  // table name opens the table.
  return b != std::string::npos && text::Upper(s.substr(b, 6)) == "SELECT";
}

}  // namespace

Recordset::Recordset(std::unique_ptr<jet::Recordset> rs, std::string path)
    : rs_(std::move(rs)), path_(std::move(path)) {}
Recordset::~Recordset() = default;

bool Recordset::IsEOF() const { return rs_->IsEOF(); }

void Recordset::MoveFirst() {
  Engine(path_, [&] { rs_->MoveFirst(); });
}

void Recordset::MoveNext() {
  Engine(path_, [&] { rs_->MoveNext(); });
}

long Recordset::RecordCount() const {
  return Engine(path_, [&] { return rs_->RecordCount(); });
}

int Recordset::FieldCount() const { return rs_->FieldCount(); }

std::string Recordset::FieldName(int i) const {
  return Engine(path_, [&] { return rs_->FieldAt(i).name; });
}

int Recordset::IndexOf(const std::string& name) const {
  const std::string wanted = text::Upper(name);
  if (upper_names_.empty()) {
    // Filled on the first lookup only; later lookups compare against this list, and of two names
    // equal but for case the first wins.
    for (int i = 0; i < rs_->FieldCount(); ++i) upper_names_.push_back(text::Upper(rs_->FieldAt(i).name));
  }
  for (int i = 0; i < static_cast<int>(upper_names_.size()); ++i)
    if (upper_names_[i] == wanted) return i;
  ItemNotFound();
}

Value Recordset::Get(int i) const {
  if (i < 0 || i >= rs_->FieldCount()) ItemNotFound();
  // A field not set since AddNew reads as a Null of its column's type, not as the engine's current
  // row; during Edit an unset field falls through to the engine's value.
  if (mode_ != Mode::kNone) {
    auto it = pending_.find(i);
    if (it != pending_.end()) return it->second;
    if (mode_ == Mode::kAddNew) return Value::Null(rs_->FieldAt(i).type);
  }
  return Engine(path_, [&] { return rs_->ValueAt(i); });
}

Value Recordset::Get(const std::string& name) const { return Get(IndexOf(name)); }

void Recordset::AddNew() {
  Engine(path_, [&] { rs_->AddNew(); });
  // The mode changes only once the engine has begun the new row, so a failed AddNew leaves Get
  // reading the current row.
  mode_ = Mode::kAddNew;
  pending_.clear();
}

void Recordset::Edit() {
  Engine(path_, [&] { rs_->Edit(); });
  mode_ = Mode::kEdit;
  pending_.clear();
}

void Recordset::Set(int i, const Value& v) {
  if (i < 0 || i >= rs_->FieldCount()) ItemNotFound();
  Engine(path_, [&] { rs_->SetValue(i, v); });
  // Recorded only after the engine took the value: a rejected Set throws first, and Get keeps
  // showing the earlier value.
  pending_[i] = v;
}

void Recordset::Set(const std::string& name, const Value& v) { Set(IndexOf(name), v); }

void Recordset::Update() {
  Engine(path_, [&] { rs_->Update(); });
  mode_ = Mode::kNone;
  pending_.clear();
}

std::unique_ptr<Database> Database::Open(const std::string& path) {
  return Engine(path, [&] {
    // Shared and writable where the file allows it; a read-only file (or one in a folder
    // where no lock file can be made) opens for reading and refuses each change (3027)
    // when it is made. A file another process writes (3045) or a damaged one (3049) fails.
    // Another writer is waited for once per file and run: the run opens a file once per
    // row, and a lock held all along would make each row wait.
    static std::set<std::string> waited_for;
    jet::Options options = EngineOptions();
    // After one 3045 on this path, later opens of the same path text fail at once instead of
    // waiting again, e.g. 2000 ms for the first open and 0 for each after it.
    if (waited_for.count(path) != 0) options.lock_wait_ms = 0;
    try {
      return std::unique_ptr<Database>(new Database(jet::Database::OpenWritable(path, options), path));
    } catch (const jet::Error& e) {
      if (e.number() == 3045) waited_for.insert(path);
      throw;
    }
  });
}

Database::~Database() = default;

std::vector<std::string> Database::TableDefNames() const {
  return Engine(path_, [&] { return db_->TableNames(/*include_system=*/true); });
}

std::vector<FieldInfo> Database::TableDefFields(const std::string& table) const {
  return Engine(path_, [&] {
    std::vector<FieldInfo> out;
    const jet::TableDef def = db_->GetTableDef(table);
    for (const jet::Field& f : def.fields()) {
      out.push_back({f.name, f.type, f.size, f.compressed_unicode()});
    }
    return out;
  });
}

void Database::DeleteTable(const std::string& table) {
  Engine(path_, [&] { db_->DeleteTable(table); });
}

void Database::CreateTable(const std::string& table, const std::vector<FieldInfo>& fields) {
  // Checked before the engine is called, so no table is created.
  if (fields.empty()) throw Failure(3264, "DAO.TableDefs", "No field defined--cannot append TableDef or Index.");
  std::vector<jet::Field> columns;
  for (const FieldInfo& f : fields) {
    jet::Field c = jet::MakeField(f.name, f.type, f.size);
    if (f.unicode_compression) c.ext_flags |= 0x01;
    columns.push_back(c);
  }
  Engine(path_, [&] { db_->CreateTable(table, columns); });
}

void Database::RenameColumn(const std::string& table, const std::string& old_name, const std::string& new_name) {
  Engine(path_, [&] { db_->RenameColumn(table, old_name, new_name); });
}

std::unique_ptr<Recordset> Database::OpenRecordset(const std::string& name_or_sql) {
  return Engine(path_, [&] {
    return std::make_unique<Recordset>(IsQuery(name_or_sql) ? db_->OpenQuery(name_or_sql) : db_->OpenTable(name_or_sql),
                                       path_);
  });
}

int PartNumber(const Value& v) {
  if (v.is_null()) throw Failure(94, kRuntimeSource, "Invalid use of Null");
  double d = 0;
  if (v.is_text()) {
    try {
      d = std::stod(v.text());
    } catch (...) {
      throw Failure(err::kTypeMismatch, kRuntimeSource, "Type mismatch");
    }
  } else {
    d = v.AsDouble();
  }
  // For example 2.5 gives 2, 3.5 gives 4, and 0.4 gives 0, which is then out of range.
  const double rounded = std::nearbyint(d);  // half to even, as the original platform rounds
  if (rounded < 1 || rounded > 50) RaiseSubscriptOutOfRange();
  return static_cast<int>(rounded);
}

void ThrowObjectNotSet() { throw Failure(91, kRuntimeSource, "Object variable or With block variable not set"); }

std::string QuoteForQuery(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // For example He said "hi" becomes He said ""hi"".
    if (c == '"') out += '"';
  }
  return out;
}

}  // namespace tolvane::dao
