// A view for the real-window tests of the keyboard: it takes the keyboard and notes the keys
// pressed in it.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/event.h"
#include "ui/kit/view.h"

namespace kui::testing {

class KeyRecorder : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  bool keyDown(const Event& event) override {
    keys.push_back(event.charactersIgnoringModifiers);
    return true;
  }
  std::vector<std::string> keys;  // the characters of each key, in order
};

}  // namespace kui::testing
