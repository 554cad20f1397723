// A control of the window, as the language pass walks them.
#pragma once

#include <string>

namespace tolvane {

struct Control {
  std::string name;
  int index = -1;          // array index; -1 for a single control
  std::string class_name;  // "Label", "CommandButton", "CheckBox", "Frame", "ComboBox", ...
  std::string tag;
  int help_number = 0;
  std::string caption;
  std::string tooltip;
  bool enabled = true;
};

}  // namespace tolvane
