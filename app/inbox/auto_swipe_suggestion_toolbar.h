// The strip above the conversation that offers the selected item's auto-swipe suggestion. A
// stand-in until the inbox lands: its height (frame and intrinsic height, for the window's layout)
// is kHeight while shown and 0 while hidden, at once without animation; every call is recorded in
// calls().
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/inbox/auto_swipe_suggestion_view.h"

namespace kestrun {

class AutoSwipeSuggestionToolbar : public AutoSwipeSuggestionView {
 public:
  static constexpr double kHeight = 44;

  // Shows / hides the strip.
  void animateIn();
  void animateOut();
  bool isShown() const { return shown_; }

  kui::Size intrinsicContentSize() const override;

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  void setShown(bool shown);

  bool shown_ = false;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
