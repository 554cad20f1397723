/*
 * Reads the relationships stored in MSysRelationships and, as the hook of the table writers,
 * checks every row insert, update and delete against the enforced ones before the row is written.
 * A new or changed child key must be found in a parent row, either through a physical index on
 * exactly those columns or by scanning and comparing MatchKey strings. A parent change or delete
 * is followed breadth first through the cascades into a Plan, where each reached row appears once,
 * and it is refused with 3200 when a link has no cascade that fits. The returned Cascade opens a
 * ChangeScope when it is built and writes the planned rows in Run, raising applying_ so the hook
 * lets those writes through. Links are loaded again when the schema version or the version of
 * MSysRelationships' definition page moves.
 */
#include "jet/write/relationships.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/base/error.h"
#include "jet/base/names.h"
#include "jet/index/key.h"
#include "jet/index/tree.h"
#include "jet/table/row_decoder.h"
#include "jet/table/row_encoder.h"
#include "jet/table/scan.h"

namespace tolvane::jet {
namespace {

// Never returns: raises 3201, naming the parent table whose row was needed.
[[noreturn]] void RefuseOrphan(const std::string& parent) {
  throw Error(3201, "You cannot add or change a record because a related record is required in table '" + parent + "'.",
              "DAO.Recordset");
}

// Never returns: raises 3200, naming the child table whose rows block the change.
[[noreturn]] void RefuseRelated(const std::string& child) {
  throw Error(3200, "The record cannot be deleted or changed because table '" + child + "' includes related records.",
              "DAO.Recordset");
}

// The values of `fields` made into their columns' types; false when one cannot be (no row
// of that table can hold it).
bool ConvertKey(const TableDef& table, const std::vector<int>& fields, const std::vector<Value>& in,
                std::vector<Value>& out) {
  // When this returns false, `out` may hold part of a key; every caller then refuses or skips
  // without using it.
  out.clear();
  for (size_t k = 0; k < fields.size(); ++k) {
    try {
      // fields[k] pairs with in[k], and `in` usually comes from the other side of a link, so each
      // value is coerced to this table's column type; a coercion Error means no row here can
      // match.
      out.push_back(CoerceToField(table.fields()[fields[k]], in[k]));
    } catch (const Error&) {
      return false;
    }
  }
  return true;
}

// Bytes equal exactly when the values match as the tables' indexes compare them (text
// without case, as a relationship's index look-up finds it); `values` are of the columns'
// types.
std::string MatchKey(const TableDef& table, const std::vector<int>& fields, const std::vector<Value>& values,
                     TextKeyOrder order) {
  // Keyable columns are encoded as the index would compare them; the rest follow a 0xFF byte as
  // marker, length and text, so "ab" becomes "\1" "2:ab" and Null becomes "\0" "0:". The marker
  // keeps Null apart from empty text, and the length keeps ("a","bc") apart from ("ab","c").
  IndexKeyBuilder keys(order);
  std::string other;
  for (size_t k = 0; k < fields.size(); ++k) {
    const DataType type = table.fields()[fields[k]].type;
    const Value& v = values[k];
    if (IsKeyableType(type)) {
      keys.Add(type, v, true);
      continue;
    }
    const std::string text = v.is_null() ? std::string()
                             : (type == DataType::kBinary || type == DataType::kGuid || type == DataType::kLongBinary)
                                 ? std::string(v.bytes())
                                 : v.ToText();
    other += (v.is_null() ? '\0' : '\1') + std::to_string(text.size()) + ':' + text;
  }
  return keys.Take() + '\xFF' + other;
}

// Values in the order of `fields`, so the picks from the two sides of a link line up pair by pair.
std::vector<Value> Pick(const std::vector<Value>& row, const std::vector<int>& fields) {
  std::vector<Value> out;
  for (int f : fields) out.push_back(row[f]);
  return out;
}

// The physical index of `table` on exactly the columns of `fields`, when every one can be
// keyed; -1 when there is none.
int IndexOn(const TableDef& table, const std::vector<int>& fields) {
  // Column order does not matter: fields {A,B} match an index on (B,A). The size check turns down
  // an index that lists one column twice. The first index that matches is used.
  std::set<uint16_t> wanted;
  for (int f : fields) {
    // No index can hold a column that cannot be keyed, so the caller scans instead.
    if (!IsKeyableType(table.fields()[f].type)) return -1;
    wanted.insert(table.fields()[f].col_num);
  }
  const auto& physical = table.physical_indexes();
  for (size_t i = 0; i < physical.size(); ++i) {
    std::set<uint16_t> has;
    for (const IndexColumn& c : physical[i].columns) has.insert(c.col_num);
    if (has == wanted && physical[i].columns.size() == wanted.size()) return static_cast<int>(i);
  }
  return -1;
}

// The row sits in the low 8 bits, the page in the next 32 and the tdef above them; tdef 2, page 5,
// row 3 gives 0x20000000503. Plan uses this to find a row it has already reached.
uint64_t RowKey(uint32_t tdef, RowHome home) { return (uint64_t{tdef} << 40) | (uint64_t{home.page} << 8) | home.row; }

}  // namespace

std::vector<Relationship> ReadRelationships(const Pager& pager, const TableDef& table, uint16_t code_page) {
  // Each of these columns is required; if one is missing the file is reported corrupt, not treated
  // as having no relationships.
  const int name = table.FindField("szRelationship"), flags = table.FindField("grbit");
  const int count = table.FindField("ccolumn"), position = table.FindField("icolumn");
  const int child = table.FindField("szObject"), child_column = table.FindField("szColumn");
  const int parent = table.FindField("szReferencedObject"), parent_column = table.FindField("szReferencedColumn");
  for (int f : {name, flags, count, position, child, child_column, parent, parent_column}) {
    if (f < 0) ThrowCorrupt(pager.path(), "MSysRelationships lacks a column");
  }
  // The rows of one relationship, one per column pair, gathered under its folded name.
  struct Gathered {
    Relationship r;
    int32_t count = 0;
    std::map<int32_t, std::pair<std::string, std::string>> columns;  // by icolumn
    bool broken = false;
  };
  std::vector<Gathered> found;
  std::map<std::string, size_t> by_name;
  RowDecoder decoder(pager, table, code_page);
  TableScan scan(pager, table);
  RowLocation loc;
  std::vector<Value> v(table.fields().size());
  // A row with any of the eight values missing, or of the wrong kind, is skipped and does not mark
  // its relationship broken.
  while (scan.Next(loc)) {
    decoder.Load(pager.page(loc.data_page), loc.slot);
    for (int f : {name, flags, count, position, child, child_column, parent, parent_column}) decoder.Decode(f, v[f]);
    bool whole = true;
    for (int f : {name, child, child_column, parent, parent_column}) whole = whole && v[f].is_text();
    for (int f : {flags, count, position}) whole = whole && !v[f].is_null() && v[f].is_number();
    if (!whole) continue;
    // Names are grouped after FoldName, so rows whose names differ only as folding allows join one
    // relationship; the first row of a group supplies the tables, flags and count.
    auto [it, fresh] = by_name.try_emplace(FoldName(v[name].text()), found.size());
    if (fresh) {
      Gathered g;
      g.r.name = v[name].text();
      g.r.child = v[child].text();
      g.r.parent = v[parent].text();
      g.r.flags = static_cast<int32_t>(v[flags].AsDouble());
      g.count = static_cast<int32_t>(v[count].AsDouble());
      found.push_back(std::move(g));
    }
    Gathered& g = found[it->second];
    // Position icolumn. A later row breaks the group if it names another child or parent, gives
    // another count, or repeats a position already taken.
    const auto at = static_cast<int32_t>(v[position].AsDouble());
    g.broken = g.broken || !SameName(g.r.child, v[child].text()) || !SameName(g.r.parent, v[parent].text()) ||
               g.count != static_cast<int32_t>(v[count].AsDouble()) ||
               !g.columns.try_emplace(at, v[child_column].text(), v[parent_column].text()).second;
  }
  std::vector<Relationship> out;
  for (Gathered& g : found) {
    // A group is kept only when its positions are exactly 0..count-1: count 3 with {0,1,2} is
    // kept, while {0,2,3} has the right size but a maximum of 3 and is dropped.
    if (g.broken || g.count <= 0 || static_cast<int32_t>(g.columns.size()) != g.count ||
        g.columns.begin()->first != 0 || g.columns.rbegin()->first != g.count - 1) {
      continue;
    }
    // The map is ordered by icolumn, so the paired column lists come out in position order.
    for (auto& [at, pair] : g.columns) {
      g.r.child_columns.push_back(pair.first);
      g.r.parent_columns.push_back(pair.second);
    }
    out.push_back(std::move(g.r));
  }
  return out;
}

// An enforced relationship with its tables and columns found.
struct RelationshipKeeper::Link {
  Relationship r;
  uint32_t child_tdef = 0, parent_tdef = 0;
  std::vector<int> child_fields, parent_fields;  // field positions, paired
};

// The rows a change touches: the row changed first, then every row its cascades reach,
// each once, with its values before and after (none after: deleted).
struct RelationshipKeeper::Plan {
  // `before` holds the row's values when it was first reached, and `after` holds the planned
  // values, empty when `removed`.
  struct Row {
    std::string table;
    uint32_t tdef = 0;
    RowHome home;
    std::vector<Value> before, after;
    bool removed = false;
  };
  std::vector<Row> rows;
  // Keyed by RowKey, so a row reached through several links or paths is planned only once.
  std::unordered_map<uint64_t, size_t> index;  // by RowKey
  std::vector<Value> first_after;              // the change's own values, to see a cascade alter them
};

// The cascades of one change: holds the file's change open from before the row change is
// written until the cascades are.
class RelationshipKeeper::Cascade : public RowChangeHook::FollowUp {
 public:
  // The scope opens here. The hook returns this object before the triggering row change is
  // written, so the change and its cascades fall inside one file change.
  Cascade(RelationshipKeeper& keeper, Plan plan)
      : keeper_(keeper), plan_(std::move(plan)), scope_(keeper.session_.pager().file()) {}

  void Run() override {
    // The Leave guard lowers the count again even when a write throws, so later changes are
    // checked again.
    ++keeper_.applying_;
    struct Leave {
      int& n;
      ~Leave() { --n; }
    } leave{keeper_.applying_};
    // Rows start at 1 because row 0 is the change that the caller's writer is making itself.
    for (size_t i = 1; i < plan_.rows.size(); ++i) {
      const Plan::Row& row = plan_.rows[i];
      TableWriter& writer = keeper_.tables_(row.table);
      if (row.removed)
        writer.Delete(row.home);
      else
        writer.Update(row.home, row.after);
    }
    const Plan::Row& first = plan_.rows[0];
    // When a self-referencing cascade reached the changed row, its planned values differ from the
    // caller's, so it is updated once more after the caller's write.
    if (!first.removed && !(first.after == plan_.first_after)) {
      keeper_.tables_(first.table).Update(first.home, first.after);  // a row that refers to itself
    }
    // Reached only after every planned write has succeeded.
    scope_.Done();
  }

 private:
  RelationshipKeeper& keeper_;
  Plan plan_;
  ChangeScope scope_;
};

RelationshipKeeper::RelationshipKeeper(WriteSession& session, TableOf tables)
    : session_(session), tables_(std::move(tables)) {}
RelationshipKeeper::~RelationshipKeeper() = default;

bool RelationshipKeeper::Current() const {
  const SharedPages& shared = session_.pager().shared();
  // relations_tdef_ 0 means the file had no MSysRelationships at the last load, and then only the
  // schema version is compared.
  return loaded_ && schema_version_ == shared.schema_version() &&
         (relations_tdef_ == 0 || relations_version_ == shared.page_version(relations_tdef_));
}

void RelationshipKeeper::Load() {
  links_.clear();
  as_child_.clear();
  as_parent_.clear();
  relations_tdef_ = 0;
  const SharedPages& shared = session_.pager().shared();
  schema_version_ = shared.schema_version();
  // Marked as loaded before the table is looked up, so a file without MSysRelationships counts as
  // loaded with no links and is not read on every change.
  loaded_ = true;
  TableWriter* relations = nullptr;
  try {
    relations = &tables_("MSysRelationships");
  } catch (const Error&) {
    return;  // a file without the table has no relationships
  }
  relations_tdef_ = relations->table().tdef_page();
  relations_version_ = shared.page_version(relations_tdef_);
  // Relationships that are not enforced are dropped, as are those whose tables (caught Error) or
  // columns (-1) cannot be found.
  for (Relationship& r : ReadRelationships(session_.pager(), relations->table(), session_.header().code_page)) {
    if (!r.enforced()) continue;
    Link link;
    try {
      const TableDef& child = tables_(r.child).table();
      const TableDef& parent = tables_(r.parent).table();
      link.child_tdef = child.tdef_page();
      link.parent_tdef = parent.tdef_page();
      for (size_t k = 0; k < r.child_columns.size(); ++k) {
        link.child_fields.push_back(child.FindField(r.child_columns[k]));
        link.parent_fields.push_back(parent.FindField(r.parent_columns[k]));
      }
    } catch (const Error&) {
      continue;  // a table it names is gone: nothing to keep
    }
    // Any -1 means a column name that is no longer found in its table.
    if (std::count(link.child_fields.begin(), link.child_fields.end(), -1) ||
        std::count(link.parent_fields.begin(), link.parent_fields.end(), -1)) {
      continue;
    }
    link.r = std::move(r);
    // Both maps hold indexes into links_; a self-relationship is listed under the same tdef in
    // both.
    as_child_[link.child_tdef].push_back(links_.size());
    as_parent_[link.parent_tdef].push_back(links_.size());
    links_.push_back(std::move(link));
  }
}

namespace {

// The rows of `table` whose `fields` match `key` (values of those columns' types), in
// storage position order. Through an index on exactly those columns unless on the plain
// path; else by a scan.
std::vector<RowHome> MatchingRows(WriteSession& s, const TableDef& table, const std::vector<int>& fields,
                                  const std::vector<Value>& key, bool first_only) {
  const TextKeyOrder order = TextKeyOrderFor(s.header());
  std::vector<RowHome> out;
  // The plain path never uses an index, so rows are always found by the scan.
  const int ix = s.pager().options().plain_path ? -1 : IndexOn(table, fields);
  if (ix >= 0) {
    const PhysicalIndex& index = table.physical_indexes()[ix];
    // KeyOfRow asks by field position; the lambda turns that position back into its place k in
    // `key`.
    const std::string wanted = KeyOfRow(table, index, order, [&](size_t i) -> const Value& {
      return key[std::find(fields.begin(), fields.end(), static_cast<int>(i)) - fields.begin()];
    });
    ReadOnlyIndexStore store(s.pager());
    IndexTree tree(store, IndexPageLayout::For(table.jet_version()), index.root_page, table.tdef_page());
    // ContainsKey settles a missing key without reading the whole tree. For first_only a
    // placeholder home is returned, and callers only test it for emptiness.
    if (!tree.ContainsKey(wanted)) return out;
    if (first_only) return {RowHome{}};
    // Every entry is read and filtered by exact key bytes, which gives all rows sharing the key.
    for (const IndexEntry& e : tree.ReadAll()) {
      if (e.key == wanted) out.push_back({e.page, e.row});
    }
  } else {
    // The key is built once; each scanned row is encoded the same way and compared byte for byte.
    const std::string wanted = MatchKey(table, fields, key, order);
    RowDecoder decoder(s.pager(), table, s.header().code_page);
    TableScan scan(s.pager(), table);
    RowLocation loc;
    std::vector<Value> values(fields.size());
    while (scan.Next(loc)) {
      decoder.Load(s.pager().page(loc.data_page), loc.slot);
      for (size_t k = 0; k < fields.size(); ++k) decoder.Decode(fields[k], values[k]);
      if (MatchKey(table, fields, values, order) != wanted) continue;
      out.push_back({loc.page, loc.row});
      if (first_only) return out;
    }
  }
  // Both paths end sorted by page and then row, so cascades visit children in the same order
  // either way.
  std::sort(out.begin(), out.end(),
            [](RowHome a, RowHome b) { return a.page != b.page ? a.page < b.page : a.row < b.row; });
  return out;
}

}  // namespace

std::unique_ptr<RowChangeHook::FollowUp> RelationshipKeeper::BeforeRowChange(TableWriter& writer, RowHome home,
                                                                             const std::vector<Value>* before,
                                                                             const std::vector<Value>* after) {
  // Writes made by a running Cascade were already checked when it was planned.
  if (applying_ > 0) return nullptr;
  if (!Current()) Load();
  if (links_.empty()) return nullptr;
  const TableDef& changed = writer.table();
  const uint32_t tdef = changed.tdef_page();
  const auto as_child = as_child_.find(tdef);
  const auto as_parent = as_parent_.find(tdef);
  if (as_child == as_child_.end() && as_parent == as_parent_.end()) return nullptr;
  const TextKeyOrder order = TextKeyOrderFor(session_.header());

  // The child's side, of the row changed only: cascaded rows get keys known to be held.
  if (after && as_child != as_child_.end()) {
    for (size_t l : as_child->second) {
      const Link& link = links_[l];
      const std::vector<Value> key = Pick(*after, link.child_fields);
      // A key that is unchanged by MatchKey needs no parent look-up, for example when an update
      // touches only other columns.
      if (before && MatchKey(changed, link.child_fields, Pick(*before, link.child_fields), order) ==
                        MatchKey(changed, link.child_fields, key, order)) {
        continue;
      }
      // A key all Null refers to nothing; one partly Null cannot be held (as Access 2000).
      const auto nulls = std::count_if(key.begin(), key.end(), [](const Value& v) { return v.is_null(); });
      if (static_cast<size_t>(nulls) == key.size()) continue;
      if (nulls > 0) RefuseOrphan(link.r.parent);
      // In a self-relationship, a row whose own parent columns carry its new child key holds
      // itself and needs no other parent row.
      if (link.parent_tdef == tdef && MatchKey(changed, link.parent_fields, Pick(*after, link.parent_fields), order) ==
                                          MatchKey(changed, link.child_fields, key, order)) {
        continue;  // the row is its own parent
      }
      const TableDef& parent = tables_(link.r.parent).table();
      std::vector<Value> parent_key;
      // The key is coerced to the parent's column types; if that fails, no parent row can hold it.
      if (!ConvertKey(parent, link.parent_fields, key, parent_key) ||
          MatchingRows(session_, parent, link.parent_fields, parent_key, true).empty()) {
        RefuseOrphan(link.r.parent);
      }
    }
  }
  // An insert has no parent side, and neither does a table that is parent in no link.
  if (!before || as_parent == as_parent_.end()) return nullptr;

  // The parent's side, followed through the cascades breadth first.
  Plan plan;
  // Row 0 is the change itself; for a delete, `after` is empty and `removed` is set.
  plan.rows.push_back({changed.name(), tdef, home, *before, after ? *after : std::vector<Value>(), !after});
  plan.index[RowKey(tdef, home)] = 0;
  if (after) plan.first_after = *after;
  struct Work {
    size_t row;
    std::vector<Value> was;  // its values before this step; the row holds the new ones
  };
  // A queue that grows while it is walked by index: each entry is a row whose key may have moved,
  // with its values before that step.
  std::vector<Work> work{{0, *before}};
  // Row `home` of `table` deleted (no `assign`) or with `assign` to `fields`.
  auto reach = [&](const Link& link, RowHome at, const std::vector<Value>* assign) {
    const auto found = plan.index.find(RowKey(link.child_tdef, at));
    size_t i;
    if (found != plan.index.end()) {
      i = found->second;
      if (plan.rows[i].removed) return;
    } else {
      // A row reached for the first time starts from its stored values, for both before and after.
      const std::vector<Value> now = tables_(link.r.child).Read(at);
      i = plan.rows.size();
      plan.rows.push_back({link.r.child, link.child_tdef, at, now, now, false});
      plan.index[RowKey(link.child_tdef, at)] = i;
    }
    Plan::Row& row = plan.rows[i];
    // `was` holds the values before this step, which may already be planned values if the row was
    // reached earlier.
    std::vector<Value> was = row.after;
    if (!assign) {
      row.removed = true;
      row.after.clear();
      work.push_back({i, std::move(was)});
      return;
    }
    const TableDef& child = tables_(link.r.child).table();
    std::vector<Value> next = row.after;
    for (size_t k = 0; k < link.child_fields.size(); ++k) next[link.child_fields[k]] = (*assign)[k];
    // The same key assigned again, for example through a second link, changes nothing and spreads
    // no further.
    if (MatchKey(child, link.child_fields, Pick(next, link.child_fields), order) ==
        MatchKey(child, link.child_fields, Pick(was, link.child_fields), order)) {
      return;
    }
    row.after = std::move(next);
    work.push_back({i, std::move(was)});
  };
  for (size_t w = 0; w < work.size(); ++w) {
    const size_t r = work[w].row;
    const auto parent_of = as_parent_.find(plan.rows[r].tdef);
    if (parent_of == as_parent_.end()) continue;
    const TableDef& parent = tables_(plan.rows[r].table).table();
    for (size_t l : parent_of->second) {
      const Link& link = links_[l];
      // The key the row had before this step, since that is what its children still refer to.
      const std::vector<Value> old_key = Pick(work[w].was, link.parent_fields);
      const bool removed = plan.rows[r].removed;
      std::vector<Value> new_key;
      if (!removed) {
        new_key = Pick(plan.rows[r].after, link.parent_fields);
        if (MatchKey(parent, link.parent_fields, old_key, order) ==
            MatchKey(parent, link.parent_fields, new_key, order)) {
          continue;
        }
      }
      // No child refers to a key with any Null part: all-Null child keys refer to nothing, and
      // partly Null ones are refused.
      if (std::any_of(old_key.begin(), old_key.end(), [](const Value& v) { return v.is_null(); })) continue;
      const TableDef& child = tables_(link.r.child).table();
      std::vector<Value> child_key;
      if (!ConvertKey(child, link.child_fields, old_key, child_key)) continue;
      std::vector<RowHome> children = MatchingRows(session_, child, link.child_fields, child_key, false);
      // Children that are already being deleted no longer refer to this parent.
      children.erase(std::remove_if(children.begin(), children.end(),
                                    [&](RowHome h) {
                                      const auto f = plan.index.find(RowKey(link.child_tdef, h));
                                      return f != plan.index.end() && plan.rows[f->second].removed;
                                    }),
                     children.end());
      if (children.empty()) continue;
      std::vector<Value> assign;
      if (removed && (link.r.flags & kRelationCascadeDeletes)) {
        for (RowHome c : children) reach(link, c, nullptr);
        continue;
      }
      if (removed && (link.r.flags & kRelationCascadeNull)) {
        for (int f : link.child_fields) {
          // A Required key cannot be emptied: the children stay, so the parent does.
          if (child.fields()[f].required) RefuseRelated(link.r.child);
          assign.push_back(Value::Null(child.fields()[f].type));
        }
      } else if (!removed && (link.r.flags & kRelationCascadeUpdates)) {
        // Each new key value must fit the child's column type, or the update is refused with 3200.
        if (!ConvertKey(child, link.child_fields, new_key, assign)) RefuseRelated(link.r.child);
      } else {
        // A delete without cascading deletes or nulls, or a key change without cascading updates,
        // is refused while children exist.
        RefuseRelated(link.r.child);
      }
      for (RowHome c : children) reach(link, c, &assign);
    }
  }
  // Nothing was reached and the changed row keeps the caller's values, so no follow-up and no
  // change scope are needed.
  if (plan.rows.size() == 1 && (!after || plan.rows[0].after == plan.first_after)) return nullptr;
  return std::make_unique<Cascade>(*this, std::move(plan));
}

}  // namespace tolvane::jet
