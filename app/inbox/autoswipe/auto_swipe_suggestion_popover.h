// The auto-swipe suggestion of one row in a picker bubble (picker_popover.h): the suggestion view
// without its ignore button. The main window controller makes one for each click on a row's
// suggestion pill, fills it with the row's item and presents it at the pill. Once filled, the view
// takes its fitting size, so the bubble is as wide as the icon, the description (at most
// kMaximumDescriptionWidth) and the button need.
//
// Keys: Return and Space click the accept button. Escape closes the bubble as cancelled, as in
// every picker. Any other key closes it as cancelled and then goes to the window the bubble hangs
// from, which handles it as it handles its own keys (a triage key triages the selection there).
// The bubble is closed first so that its cancellation, which puts back a row the delegate was
// animating, cannot undo what the key starts.
//
// Accepting: the bubble closes as completed 0.2 seconds after the acceptance, and 0.4 seconds
// after it the delegate hears popoverDidHandleAutoSwipeSuggetion(true, the item's id), which it
// takes to accept the suggestion and swipe the row; the delegate thus hears popoverDidComplete
// first. The delayed work holds the popover, which lives until then though no one else holds it;
// a delegate gone meanwhile was forgotten by the popover (PickerPopover::forgetDelegate) and hears
// nothing. A presentation has one result: after the acceptance the accept button is off, every
// key is swallowed, further acceptances do nothing (no second rule event is logged either), and a
// bubble closed otherwise before its 0.2 seconds (the list scrolled, a click elsewhere) closes as
// completed, not cancelled; the acceptance is still reported at 0.4 seconds.
//
// Ownership: made with std::make_shared, like every picker. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/event.h"
#include "ui/kit/responder.h"

namespace kestrun {

class AutoSwipeSuggestionPopover : public PickerPopover,
                                   public kui::Responder,
                                   public AutoSwipeSuggestionViewDelegate {
 public:
  static constexpr double kDismissDelay = 0.2;
  static constexpr double kReportDelay = 0.4;

  // Builds the view (no ignore button) with the popover as its delegate; the view takes the
  // keyboard in the bubble and passes the keys it does not use to the popover.
  AutoSwipeSuggestionPopover();
  ~AutoSwipeSuggestionPopover() override;

  std::shared_ptr<kui::View> pickerView() override { return view_; }
  const std::shared_ptr<AutoSwipeSuggestionView>& suggestionView() const { return view_; }

  // Keeps the item's id, fills the view with the item and gives the view its fitting size.
  void fillWithItem(const Item& item);
  const std::string& itemID() const { return itemID_; }

  // The keys that reach the bubble (see above); always handled.
  bool keyDown(const kui::Event& event) override;
  // After the acceptance every dismissal ends the presentation as completed.
  void dismissPopoverCanceled(bool cancelled) override;

  void autoSwipeSuggestionDidAccept() override;
  // Nothing: the view has no ignore button.
  void autoSwipeSuggestionDidIgnore() override {}

 private:
  std::shared_ptr<AutoSwipeSuggestionView> view_;
  std::string itemID_;
  bool accepted_ = false;
};

}  // namespace kestrun
