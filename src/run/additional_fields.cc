/*
 * Reads the .cfg entry DataBaseAdditionalFields, splits it at commas behind a leading "part", and
 * turns the names into a count and a SQL column list for PRESET_DEFS; GetAddFields builds on what
 * GetAdditionalFieldsMDB returns.
 */
#include "run/additional_fields.h"

#include "errors/trap.h"
#include "platform/event_pass.h"
#include "settings/file_locations.h"
#include "settings/ini.h"

namespace tolvane {

std::vector<std::string> GetAdditionalFieldsMDB() {
  Trap trap("GetAdditionalFieldsMDB");
  std::vector<std::string> list{std::string()};
  std::string value;
  trap.Step([&] { value = LoadIniString("Project", "DataBaseAdditionalFields", GetCFGPath(), false); });
  // For example "type,unit" becomes "part,type,unit" and the list "", "part", "type", "unit"; an
  // empty entry gives just "", "part".
  std::string rest = value.empty() ? "part" : "part," + value;
  for (;;) {
    DoEvents();
    size_t comma = rest.find(',');
    if (comma == std::string::npos) {
      list.push_back(rest);
      break;
    }
    list.push_back(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
  }
  return list;
}

void GetAddFields(AdditionalFields& fields) {
  Trap trap("GetAddFields");
  trap.Step([&] { fields.names = GetAdditionalFieldsMDB(); });
  if (!fields.names) return;
  std::string sql;
  const std::vector<std::string>& names = *fields.names;
  for (size_t i = 1; i < names.size(); ++i) sql += ", PRESET_DEFS." + names[i];
  fields.sql = sql;
  trap.Step([&] { fields.count = ToInt16(static_cast<long long>(names.size()) - 1); });
}

}  // namespace tolvane
