// Referential integrity of the relationships Access keeps in MSysRelationships (a row per
// pair of columns: szRelationship, szObject and szColumn of the child table,
// szReferencedObject and szReferencedColumn of the parent table, icolumn of ccolumn, and
// the grbit flags). Every enforced relationship holds on each row change: a child row's key
// is held by a parent row, and a parent row that child rows refer to is neither deleted nor
// given another key unless the relationship cascades deletes (the children are deleted),
// cascades nulls (their keys become Null) or cascades updates (their keys follow). All of
// it is decided before anything is written, and the cascades are one change of the file
// with the row change that caused them.
//
// Errors: 3200 (a parent row with related rows deleted or its key changed, or whose
// children's Required key a cascade would empty), 3201 (a child row's key no parent row
// holds).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/pager.h"
#include "jet/table/definition.h"
#include "jet/write/session.h"
#include "jet/write/table_writer.h"

namespace tolvane::jet {

// grbit of MSysRelationships.
constexpr int32_t kRelationOneToOne = 0x1;
constexpr int32_t kRelationNotEnforced = 0x2;
constexpr int32_t kRelationCascadeUpdates = 0x100;
constexpr int32_t kRelationCascadeDeletes = 0x1000;
constexpr int32_t kRelationCascadeNull = 0x2000;  // on delete: the children's keys become Null

struct Relationship {
  std::string name;
  std::string child, parent;                               // szObject, szReferencedObject
  std::vector<std::string> child_columns, parent_columns;  // paired, in icolumn order
  int32_t flags = 0;

  bool enforced() const { return !(flags & kRelationNotEnforced); }
};

// The relationships stored in MSysRelationships (`table`, its definition). One whose rows
// disagree (a column position missing or given twice, counts that differ) is left out.
std::vector<Relationship> ReadRelationships(const Pager& pager, const TableDef& table, uint16_t code_page);

// Keeps the enforced relationships of one database writer's file, as the hook of its table
// writers. They are read once and read again when the set of tables or MSysRelationships
// changes. A table no relationship names costs one hash look-up per row change.
class RelationshipKeeper : public RowChangeHook {
 public:
  // `tables` gives the writer of a table by name (3078 when there is none).
  using TableOf = std::function<TableWriter&(const std::string& name)>;
  RelationshipKeeper(WriteSession& session, TableOf tables);
  ~RelationshipKeeper() override;

  std::unique_ptr<FollowUp> BeforeRowChange(TableWriter& writer, RowHome home, const std::vector<Value>* before,
                                            const std::vector<Value>* after) override;

 private:
  struct Link;
  struct Plan;
  class Cascade;
  bool Current() const;
  void Load();

  WriteSession& session_;
  TableOf tables_;
  bool loaded_ = false;
  uint64_t schema_version_ = 0;
  uint32_t relations_tdef_ = 0;  // MSysRelationships' definition page; 0 when the file has none
  uint64_t relations_version_ = 0;
  std::vector<Link> links_;
  std::unordered_map<uint32_t, std::vector<size_t>> as_child_, as_parent_;  // links_ by definition page
  int applying_ = 0;  // cascades under way: their rows were decided on already
};

}  // namespace tolvane::jet
