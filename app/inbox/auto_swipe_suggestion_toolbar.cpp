#include "app/inbox/auto_swipe_suggestion_toolbar.h"

namespace kestrun {

void AutoSwipeSuggestionToolbar::animateIn() {
  calls_.push_back("animateIn");
  shown_ = true;
  setFrameSize({frame().size.width, kHeight});
}

void AutoSwipeSuggestionToolbar::animateOut() {
  calls_.push_back("animateOut");
  shown_ = false;
  setFrameSize({frame().size.width, 0});
}

}  // namespace kestrun
