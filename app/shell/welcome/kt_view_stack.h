// The steps the welcome window has shown, the last one on top, so that a step's Cancel can go back
// to the step before it.
//
// Ownership: the stack holds its views. Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class KTViewStack {
 public:
  using Views = std::vector<std::shared_ptr<kui::View>>;

  // Empties the stack.
  void reset() { stack_.clear(); }
  void push(std::shared_ptr<kui::View> view) { stack_.push_back(std::move(view)); }
  // Takes the top view off and returns it; null when the stack is empty.
  std::shared_ptr<kui::View> pop();
  // The top view, left on the stack; null when the stack is empty.
  std::shared_ptr<kui::View> topView() const { return stack_.empty() ? nullptr : stack_.back(); }

  const Views& stack() const { return stack_; }
  void setStack(Views stack) { stack_ = std::move(stack); }

 private:
  Views stack_;
};

}  // namespace kestrun
