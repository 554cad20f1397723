// Scripted message boxes: answers from a list, and a record of what was shown. When the
// list is used up, a box takes its default button, as the terminal's boxes do at the end
// of their input.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tolvane::testing {

class ScriptedDialogs : public platform::Dialogs {
 public:
  explicit ScriptedDialogs(std::vector<platform::Answer> answers = {}) : answers_(std::move(answers)) {}

  platform::Answer Show(const platform::MessageBox& box) override {
    shown.push_back(box);
    if (next_ < answers_.size()) return answers_[next_++];
    if (box.buttons == platform::Buttons::kOk) return platform::Answer::kOk;
    return box.default_button == 0 ? platform::Answer::kYes : platform::Answer::kNo;
  }

  std::vector<platform::MessageBox> shown;

 private:
  std::vector<platform::Answer> answers_;
  size_t next_ = 0;
};

}  // namespace tolvane::testing
