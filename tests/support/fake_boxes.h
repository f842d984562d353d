// A message-box port that records every box and answers from a script (an OK box is answered
// OK, a question No, when the script is empty).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm::test {

struct ShownBox {
  std::string text, caption;
  BoxIcon icon;
  BoxButtons buttons;
  bool topmost;
};

class FakeBoxes : public MessageBoxPort {
 public:
  BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                 BoxButtons buttons, bool topmost) override {
    shown.push_back({text, caption, icon, buttons, topmost});
    if (during) during(shown.back());
    if (answers.empty()) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
    BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<ShownBox> shown;
  std::deque<BoxAnswer> answers;
  std::function<void(const ShownBox&)> during;  // runs while the box is up
};

}  // namespace brsm::test
