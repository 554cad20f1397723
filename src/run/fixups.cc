/*
 * Holds the case-insensitive single replacement used to fill placeholders, and two edits to the
 * component database found by GetPathOCXMDB: renaming PRESET_DEFS rows from one naming system's
 * variable name to the other's, and renaming a categorie column. Both edits do nothing when the
 * file does not exist and return early where a step leaves the database or recordset unset.
 */
#include "run/fixups.h"

#include "errors/trap.h"
#include "platform/text.h"
#include "run/dao.h"
#include "settings/file_locations.h"

namespace tolvane {

std::string ReplaceSearchItem(const std::string& text, const std::string& search, const std::string& replacement) {
  std::string result;
  Trap trap("ReplaceSearchItem");
  // Upper-casing keeps the number of characters, so positions carry over to the original.
  size_t found = text::Find(text::Upper(text), text::Upper(search));
  // Find gives a position from 1, or 0 when absent. For example text "x###var_nameY" and search
  // "###Var_Name" give 2, so Left keeps "x", Right keeps 13 - 1 - 11 = 1 character "Y", and
  // replacement "Pump" yields "xPumpY".
  if (found == 0) return text;
  trap.Step([&] {
    const size_t p = static_cast<size_t>(ToInt16(static_cast<long long>(found)));
    const size_t length = text::Length(text), n = text::Length(search);
    result = text::Left(text, p - 1) + replacement + text::Right(text, length - (p - 1) - n);
  });
  return result;
}

void VarNameInQuelleErsetzen(const std::string& visiwin32_name, const std::string& visiwinstudio_name,
                             NamingSystem system) {
  Trap trap("VarNameInQuelleErsetzen");
  std::string path;
  trap.Step([&] { path = GetPathOCXMDB(); });
  if (!Exists(path)) return;
  const bool studio = system == NamingSystem::kVisiWinStudio;
  // A Studio run looks for the VisiWin32 name and writes the Studio name; any other run does the
  // reverse.
  const std::string& look_for = studio ? visiwin32_name : visiwinstudio_name;
  const std::string& new_name = studio ? visiwinstudio_name : visiwin32_name;

  std::unique_ptr<dao::Database> db;
  trap.Step([&] { db = dao::Database::Open(path); });
  if (!db) return;
  std::unique_ptr<dao::Recordset> rs;
  trap.Step([&] {
    rs = dao::Use(db).OpenRecordset("SELECT PRESET_DEFS.* From PRESET_DEFS WHERE (((PRESET_DEFS.Var_Name)=\"" +
                                    dao::QuoteForQuery(look_for) + "\"))");
  });
  if (!rs) return;
  // A cursor whose end cannot be told would loop for ever: such a failure ends the walk.
  while (!trap.Test([&] { return dao::Use(rs).IsEOF(); })) {
    trap.Step([&] { dao::Use(rs).Edit(); });
    trap.Step([&] { dao::Use(rs).Set("var_name", dao::Value::Text(new_name)); });
    trap.Step([&] { dao::Use(rs).Update(); });
    trap.Step([&] { dao::Use(rs).MoveNext(); });
  }
}

void CategorieNachCategoryID() {
  Trap trap("CategorieNachCategoryID");
  std::string path;
  trap.Step([&] { path = GetPathOCXMDB(); });
  if (!Exists(path)) return;
  std::unique_ptr<dao::Database> db;
  trap.Step([&] { db = dao::Database::Open(path); });
  if (!db) return;
  std::vector<dao::FieldInfo> fields;
  trap.Step([&] { fields = dao::Use(db).TableDefFields("PRESET_DEFS"); });
  for (const dao::FieldInfo& f : fields) {
    // Case is ignored, so "Categorie" or "CATEGORIE" is renamed too; a table without such a column
    // is left unchanged.
    if (text::Upper(f.name) == "CATEGORIE")
      trap.Step([&] { dao::Use(db).RenameColumn("PRESET_DEFS", f.name, "category_id"); });
  }
}

}  // namespace tolvane
