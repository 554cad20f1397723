/*
 * Tests three small helpers: case-insensitive replacement of a placeholder in text, the name list,
 * SQL fragment and count built from the DataBaseAdditionalFields entry of the configuration file,
 * and doubling of quotes for query text. The replacement cases share one TestEnv, while each
 * additional-fields case writes its own configuration in a fresh TestEnv and reads it twice to
 * show the result is rebuilt, not appended. The overflow case checks the error log that TestEnv
 * provides.
 */
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "run/additional_fields.h"
#include "run/dao.h"
#include "run/fixups.h"
#include "settings/program_state.h"

namespace tolvane {
namespace {

// Only the first match is replaced, and case is ignored, so "###MACHINE" matches "###machine"; the
// fourth case shows the inserted text is not searched again.
TEST(ReplaceSearchItem, FirstOccurrenceWithoutRegardToCase) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"Val_###MACHINE_###machine", "###machine", "M1", "Val_M1_###machine"},
      {"no placeholder", "###machine", "M1", "no placeholder"},
      {"", "###machine", "M1", ""},
      {"###Var_Name", "###Var_Name", "###Var_Name###Var_Name", "###Var_Name###Var_Name"},
      {"Speed of ###machine", "###machine", "M1", "Speed of M1"},
      {"ÄÖ###MACHINEü", "###machine", "Straße", "ÄÖStraßeü"},  // positions count characters
      {"x###Machine", "###machine", "", "x"},
  };
  testing::TestEnv env;
  for (const Case& c : cases) EXPECT_EQ(ReplaceSearchItem(c.text, c.search, c.replacement), c.result) << c.text;
}

// The match starts at character 40000, past what a 16-bit position holds, so the helper logs
// Overflow (error 6) and returns an empty string; the queued kYes answers the error box.
TEST(ReplaceSearchItem, MatchBeyond16BitPositionIsReported) {
  testing::TestEnv env({platform::Answer::kYes});
  std::string text(40000, 'a');
  text += "###machine";
  EXPECT_EQ(ReplaceSearchItem(text, "###machine", "M1"), "");
  EXPECT_NE(testing::ReadFile(env.error_log()).find("ReplaceSearchItem (Nr. 6) :Overflow"), std::string::npos);
}

// The list always begins with an empty name and "part"; the entry is split at commas without
// trimming, so " b" and empty names reach the SQL as they are, and count is one less than the
// names, e.g. "a,b" gives four names and count 3.
TEST(AdditionalFields, ListSqlAndCount) {
  struct Case {
    const char* entry;  // nullptr: no entry
    std::vector<std::string> names;
    const char* sql;
  } cases[] = {
      {nullptr, {"", "part"}, ", PRESET_DEFS.part"},
      {"", {"", "part"}, ", PRESET_DEFS.part"},
      {"a,b", {"", "part", "a", "b"}, ", PRESET_DEFS.part, PRESET_DEFS.a, PRESET_DEFS.b"},
      {"a, b", {"", "part", "a", " b"}, ", PRESET_DEFS.part, PRESET_DEFS.a, PRESET_DEFS. b"},
      {"a,", {"", "part", "a", ""}, ", PRESET_DEFS.part, PRESET_DEFS.a, PRESET_DEFS."},
      {"part", {"", "part", "part"}, ", PRESET_DEFS.part, PRESET_DEFS.part"},
      {",,X", {"", "part", "", "", "X"}, ", PRESET_DEFS.part, PRESET_DEFS., PRESET_DEFS., PRESET_DEFS.X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry ? c.entry : "(none)");
    testing::TestEnv env;
    testing::WriteFile(env.cfg(), c.entry ? std::string("[Project]\r\nDataBaseAdditionalFields=") + c.entry + "\r\n"
                                          : std::string("[Project]\r\n"));
    AdditionalFields fields;
    GetAddFields(fields);
    GetAddFields(fields);  // a second call rebuilds, it does not append
    ASSERT_TRUE(fields.names.has_value());
    EXPECT_EQ(*fields.names, c.names);
    EXPECT_EQ(fields.sql, c.sql);
    EXPECT_EQ(fields.count, static_cast<int16_t>(c.names.size() - 1));
  }
}

// Each '"' becomes '""': a"b"" (two then two quotes) turns into a""b"""".
TEST(QueryText, QuotesAreDoubled) {
  EXPECT_EQ(dao::QuoteForQuery("a\"b\"\""), "a\"\"b\"\"\"\"");
  EXPECT_EQ(dao::QuoteForQuery("plain"), "plain");
}

}  // namespace
}  // namespace tolvane
