/*
 * Builds the engine's shared failures. Each throws an Error whose number, message and source are
 * those callers of the original engine expect, and the caller's detail is kept apart for logs.
 */
#include "jet/base/error.h"

#include <cerrno>

namespace tolvane::jet {

void ThrowCorrupt(const std::string& path, const std::string& detail) {
  throw Error(errc::kCannotOpenDatabase,
              "Cannot open database '" + path +
                  "'.  It may not be a database that your application recognizes, or the "
                  "file may be corrupt.",
              "DAO.Workspace", detail);
}

void ThrowWriteFailed(const std::string& path, const std::string& detail) {
  // errno is read first, before another call can change it. A full disk gives 3026 with the path
  // joined to the detail; any other refused write is reported as a corrupt file (3049).
  if (errno == ENOSPC) throw Error(3026, "Not enough space on disk.", "DAO.Database", path + ": " + detail);
  ThrowCorrupt(path, detail);
}

void ThrowInUse(const std::string& path, const std::string& detail) {
  throw Error(errc::kFileInUse, "Could not use '" + path + "'; file already in use.", "DAO.Workspace", detail);
}

void ThrowUnrecognizedFormat(const std::string& path, const std::string& detail) {
  throw Error(errc::kUnrecognizedFormat, "Unrecognized database format '" + path + "'.", "DAO.Workspace", detail);
}

void ThrowItemNotFound(std::string_view what, std::string_view collection) {
  // The missing name goes into the detail, so the message stays the fixed collection text, and the
  // collection becomes the source.
  throw Error(errc::kItemNotFound, errc::kItemNotFoundText, std::string(collection), std::string(what));
}

// Carries no detail.
void ThrowNoCurrentRecord() { throw Error(errc::kNoCurrentRecord, "No current record.", "DAO.Recordset"); }

void ThrowInputTableNotFound(std::string_view name) {
  throw Error(errc::kInputTableNotFound,
              "The Microsoft Jet database engine cannot find the input table or query '" + std::string(name) +
                  "'.  Make sure it exists and that its name is spelled correctly.",
              "DAO.Database");
}

}  // namespace tolvane::jet
