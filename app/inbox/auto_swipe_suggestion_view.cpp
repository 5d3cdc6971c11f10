/*
 * Stores the filled item's id and passes each answer straight to the delegate; without a delegate
 * an answer does nothing. Filling leaves the label's text alone.
 */
#include "app/inbox/auto_swipe_suggestion_view.h"

#include "ui/kit/label.h"

namespace kestrun {

AutoSwipeSuggestionView::AutoSwipeSuggestionView() {
  addSubview(kui::Label::labelWithString("Auto-swipe suggestion"));
}

void AutoSwipeSuggestionView::fillWithItem(const Item& item) { filledItemID_ = item.itemID(); }

void AutoSwipeSuggestionView::acceptSuggestion() {
  if (delegate_) delegate_->autoSwipeSuggestionDidAccept();
}

void AutoSwipeSuggestionView::ignoreSuggestion() {
  if (delegate_) delegate_->autoSwipeSuggestionDidIgnore();
}

}  // namespace kestrun
