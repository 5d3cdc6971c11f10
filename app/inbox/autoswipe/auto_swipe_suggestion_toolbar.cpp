/*
 * The hidden flag decides everything here: both animate calls return early on it, and otherwise
 * change it together with the inherited height constraint.
 */
#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"

#include "app/controls/view_geometry.h"
#include "ui/kit/draw_context.h"

namespace kestrun {

// The base builds itself at full height, so this call folds it.
AutoSwipeSuggestionToolbar::AutoSwipeSuggestionToolbar() : AutoSwipeSuggestionView(true) { animateOut(); }

void AutoSwipeSuggestionToolbar::animateIn() {
  if (!isHidden()) return;
  setHidden(false);
  if (heightConstraint()->constant() != kHeight) heightConstraint()->setConstant(kHeight);
}

void AutoSwipeSuggestionToolbar::animateOut() {
  if (isHidden()) return;
  setHidden(true);
  heightConstraint()->setConstant(0);
}

void AutoSwipeSuggestionToolbar::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  // Filled first, or it would cover the separator.
  context.setFillColor(kui::Color::white());
  context.fillRect(bounds());
  KestrunView::drawBottomSeparator(*this, context);
}

}  // namespace kestrun
