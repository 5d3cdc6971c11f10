/*
 * Both animate calls record their name, then go through setShown, which keeps the flag, the frame
 * height and the intrinsic height in step.
 */
#include "app/inbox/auto_swipe_suggestion_toolbar.h"

namespace kestrun {

void AutoSwipeSuggestionToolbar::animateIn() {
  calls_.push_back("animateIn");
  setShown(true);
}

void AutoSwipeSuggestionToolbar::animateOut() {
  calls_.push_back("animateOut");
  setShown(false);
}

kui::Size AutoSwipeSuggestionToolbar::intrinsicContentSize() const {
  return {kui::kNoIntrinsicMetric, shown_ ? kHeight : 0};
}

void AutoSwipeSuggestionToolbar::setShown(bool shown) {
  // Set before the invalidation, since intrinsicContentSize reads it.
  shown_ = shown;
  setFrameSize({frame().size.width, shown ? kHeight : 0});
  invalidateIntrinsicContentSize();
}

}  // namespace kestrun
