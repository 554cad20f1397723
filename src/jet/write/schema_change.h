// What every change to a database's set of tables or to a table's definition holds while
// it runs (DatabaseWriter's operations).
#pragma once

#include "jet/page/page_cache.h"
#include "jet/write/session.h"

namespace tolvane::jet {

// Marks the set of tables changed when a change to it ends, done or failed halfway, so that
// what was parsed from the catalog and definitions is read again.
class SchemaChange {
 public:
  SchemaChange(WriteSession& s, int& depth) : s_(s), depth_(depth) { ++depth_; }
  ~SchemaChange() {
    --depth_;
    s_.pager().shared().SchemaChanged();
  }
  SchemaChange(const SchemaChange&) = delete;
  SchemaChange& operator=(const SchemaChange&) = delete;

 private:
  WriteSession& s_;
  int& depth_;
};

}  // namespace tolvane::jet
