// The bar above the conversation that offers the shown item's auto-swipe suggestion, with the
// ignore button (auto_swipe_suggestion_view.h). The main window controller makes one, is its
// delegate and fills it for each conversation it shows.
//
// Showing: the bar is either shown at its full height, 64 points, or hidden and 0 points high,
// and it switches at once: its own height constraint changes, with no animation, so the window's
// layout moves the conversation below it in one step. A new bar starts hidden and flat; showing a
// shown bar or hiding a hidden one changes nothing. It draws a white background with a separator
// line along its bottom edge.
//
// Ownership: made with std::make_shared. Threads: main thread only.
#pragma once

#include "app/inbox/autoswipe/auto_swipe_suggestion_view.h"

namespace kestrun {

class AutoSwipeSuggestionToolbar : public AutoSwipeSuggestionView {
 public:
  AutoSwipeSuggestionToolbar();

  void animateIn();
  void animateOut();

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
};

}  // namespace kestrun
