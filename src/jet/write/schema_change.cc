// Schema changes of tables that may hold rows. Not built yet: each refuses, changing nothing.
#include "jet/base/error.h"
#include "jet/write/database_writer.h"

namespace tolvane::jet {
namespace {

[[noreturn]] void NotYet(const std::string& what) {
  throw Error(3251, "Operation is not supported for this type of object.", "DAO.Database", what);
}

}  // namespace

void DatabaseWriter::CreateTable(const std::string& name, const std::vector<Field>&, const std::vector<IndexSpec>&) {
  NotYet("CREATE TABLE with indexes: " + name);
}
void DatabaseWriter::CreateIndex(const std::string& table, const IndexSpec&) { NotYet("CREATE INDEX on " + table); }
void DatabaseWriter::DropIndex(const std::string& table, const std::string&) { NotYet("DROP INDEX on " + table); }
void DatabaseWriter::AddColumn(const std::string& table, const Field&) { NotYet("ADD COLUMN to " + table); }
void DatabaseWriter::DropColumn(const std::string& table, const std::string&) { NotYet("DROP COLUMN of " + table); }

}  // namespace tolvane::jet
