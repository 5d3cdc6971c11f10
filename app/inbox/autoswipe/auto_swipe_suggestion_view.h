// The offer of an item's auto-swipe suggestion: an icon of the state the rule would give, the rule's
// description, an "Auto-swipe" button and, when asked for, a button that ignores the suggestion.
// The content of the bar above the conversation (auto_swipe_suggestion_toolbar.h) and of the
// popover at a row (auto_swipe_suggestion_popover.h); the delegate hears the user's answer.
//
// Size and layout: the view is always made 596 by 64 points (the popover then gives it its fitting
// size) and lays its subviews out by constraints, all centred vertically: 16 points, the 32-point
// icon column, 16, the description, 16, the accept button, then 8, the ignore button and 8, or
// without the ignore button 16 to the edge. With the ignore button the description takes what
// room there is (it hugs at 250); without it the description is at most kMaximumDescriptionWidth
// wide and hugs its text at 750. The icon and the buttons hug at 1000, so when room runs short the
// description shrinks first.
//
// Filling (fillWithItem) keeps the item's suggestion (field, item state, rule state, id), logs that
// the suggestion was tapped, shows the rule's one-line description and gives the icon and the
// accept button the colours of the suggested state: later yellow with the clock, archive green
// with the check, trash red with the bin, a list manilla with the list icon, each button darker
// while pressed; any other state shows no icon and keeps the button's colours. A click on the
// accept button logs that a rule was created, then tells the delegate; the ignore button tells
// the delegate.
//
// Ownership: made with std::make_shared. The delegate is not owned; its owner clears it before it
// goes. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/kt_button.h"
#include "app/controls/labels.h"
#include "app/controls/rounded_button.h"
#include "ui/kit/constraint.h"
#include "ui/kit/image_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class AutoSwipeSuggestionViewDelegate {
 public:
  virtual void autoSwipeSuggestionDidAccept() = 0;
  virtual void autoSwipeSuggestionDidIgnore() = 0;

 protected:
  ~AutoSwipeSuggestionViewDelegate() = default;
};

class AutoSwipeSuggestionView : public kui::View {
 public:
  static constexpr double kWidth = 596;
  static constexpr double kHeight = 64;
  static constexpr double kMaximumDescriptionWidth = 480;
  static constexpr const char* kAcceptTitle = "Auto-swipe";

  // 596 by 64, showing the check icon, with the ignore button when asked for.
  explicit AutoSwipeSuggestionView(bool showIgnoreButton);

  AutoSwipeSuggestionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AutoSwipeSuggestionViewDelegate* delegate) { delegate_ = delegate; }

  // Shows the item's suggestion (see above).
  void fillWithItem(const Item& item);
  // A click on the accept button, as the user's.
  void clickAcceptButton();
  // The buttons' actions.
  void didAcceptSuggestion();
  void didIgnoreSuggestion();

  // The suggestion last filled in: an `AutoSwipeField`, the state the rule would give and the
  // suggestion's `AutoSwipeRuleState`; 0, None and "" before the first filling.
  int32_t autoSwipeField() const { return autoSwipeField_; }
  ItemState autoSwipeItemState() const { return autoSwipeItemState_; }
  AutoSwipeState autoSwipeState() const { return autoSwipeState_; }
  const std::string& itemID() const { return itemID_; }

  const std::shared_ptr<kui::ImageView>& autoswipeIconView() const { return autoswipeIconView_; }
  const std::shared_ptr<KTLabel>& descriptionLabel() const { return descriptionLabel_; }
  const std::shared_ptr<KTRoundedButton>& acceptButton() const { return acceptButton_; }
  // Null without the ignore button.
  const std::shared_ptr<KTButton>& ignoreButton() const { return ignoreButton_; }

  // The view takes no keyboard unless told to: in the main window a click on the bar leaves the
  // keyboard where it is, while the popover's bubble gives it the keys.
  bool acceptsFirstResponder() const override { return acceptsFirstResponder_; }
  void setAcceptsFirstResponder(bool accepts) { acceptsFirstResponder_ = accepts; }

 protected:
  // The view's own height, kHeight; the bar folds itself by its constant.
  const kui::ConstraintRef& heightConstraint() const { return heightConstraint_; }

 private:
  AutoSwipeSuggestionViewDelegate* delegate_ = nullptr;
  std::shared_ptr<kui::ImageView> autoswipeIconView_;
  std::shared_ptr<KTLabel> descriptionLabel_;
  std::shared_ptr<KTRoundedButton> acceptButton_;
  std::shared_ptr<KTButton> ignoreButton_;
  kui::ConstraintRef heightConstraint_;
  int32_t autoSwipeField_ = 0;
  ItemState autoSwipeItemState_ = ItemState::None;
  AutoSwipeState autoSwipeState_ = AutoSwipeState::None;
  std::string itemID_;
  bool acceptsFirstResponder_ = false;
};

}  // namespace kestrun
