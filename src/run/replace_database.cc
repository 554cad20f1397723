/*
 * Replaces one database file by copying a checked source over it. ReplaceDatabase takes the
 * engine's writer lock on both files, removes a leftover copy beside the destination and runs
 * CheckSource, then releases only the destination's lock and has the platform copy the file.
 * Engine errors from these steps are rethrown as Failure with the same number and source.
 * CheckSource runs the full structure check, and for a template also requires PRESET_DEFS with
 * var_name. RequireNotInUse only probes the writer lock.
 */
#include "run/replace_database.h"

#include <filesystem>
#include <memory>

#include "errors/failure.h"
#include "jet/database.h"
#include "jet/structure.h"
#include "jet/writer_lock.h"
#include "run/engine_options.h"

namespace tolvane {
namespace {

constexpr const char* kSource = "DAO.Database";

std::string Kept(const std::string& destination) { return "; the database '" + destination + "' was not replaced."; }

void CheckSource(const std::string& source, const std::string& destination, ReplaceKind kind) {
  std::vector<std::string> problems;
  {
    jet::Pager pager(jet::File::Open(source, false, EngineOptions()));
    problems = jet::CheckStructure(pager, jet::StructureDepth::kFull);
  }
  if (!problems.empty()) {
    throw Failure(jet::errc::kCannotOpenDatabase, kSource,
                  "The database '" + source + "' is damaged (" + problems.front() + ")" + Kept(destination));
  }
  // A machine copy needs only the structure check.
  if (kind != ReplaceKind::kTemplate) return;
  auto db = jet::Database::Open(source, EngineOptions());
  auto presets = db->FindTable("PRESET_DEFS");
  if (!presets) {
    throw Failure(jet::errc::kItemNotFound, kSource,
                  "The database '" + source + "' has no table PRESET_DEFS" + Kept(destination));
  }
  // Without it no tuned value could be taken over: every one would be lost.
  if (presets->FindField("var_name") < 0) {
    throw Failure(jet::errc::kItemNotFound, kSource,
                  "The table PRESET_DEFS of '" + source + "' has no column var_name" + Kept(destination));
  }
}

}  // namespace

void RequireNotInUse(const std::string& database) {
  try {
    // The lock is taken and dropped at once; only kFileInUse is raised, and any other engine error
    // is swallowed here.
    jet::WriterLock lock(database, EngineOptions());
  } catch (const jet::Error& e) {
    if (e.number() == jet::errc::kFileInUse) throw Failure(e.number(), e.source(), e.what());
  }
}

void ReplaceDatabase(platform::Files& files, const std::string& source, const std::string& destination,
                     ReplaceKind kind) {
  // Declared outside the try so both locks outlive it: the source stays locked through the copy
  // until the function returns.
  std::unique_ptr<jet::WriterLock> source_lock, destination_lock;
  try {
    source_lock = std::make_unique<jet::WriterLock>(source, EngineOptions());
    destination_lock = std::make_unique<jet::WriterLock>(destination, EngineOptions());
    std::error_code ec;
    const std::string leftover = destination + platform::kCopySuffix;
    // The error code keeps a missing leftover from being a failure; the path's bytes are taken as
    // UTF-8.
    std::filesystem::remove(std::filesystem::path(std::u8string(leftover.begin(), leftover.end())), ec);
    CheckSource(source, destination, kind);
  } catch (const jet::Error& e) {
    throw Failure(e.number(), e.source(), e.what());
  }
  // The destination's lock lets the file go before the copy writes over it.
  destination_lock->LetFileGo();
  try {
    files.CopyOver(source, destination);
  } catch (const Failure& f) {
    // The system's own text names no file.
    throw Failure(
        f.number(), f.source(),
        f.description() + ": '" + source + "' cannot be copied over '" + destination + "'" + Kept(destination));
  }
}

}  // namespace tolvane
