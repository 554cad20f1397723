// Names of tables, columns and indexes as Access treats them: compared without regard to
// case (letters of ASCII and Latin-1), and refused when Access would refuse them.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::jet {

// The form two names share when they are the same name: letters folded as text compares
// them (FoldCase).
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

// Access's rules for object names: 1 to 64 characters, no leading blank, no control
// characters and none of . ! ` [ ]. Fails with 3125; `what` ("table name") is the detail.
void CheckName(const std::string& name, std::string_view what = {});

}  // namespace tolvane::jet
