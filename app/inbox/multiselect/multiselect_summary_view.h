// What the main window shows in place of the conversation while two or more rows of the inbox
// list are selected: the title "%lu Conversations Selected", the stack of sheets and the toolbar
// whose buttons triage the whole selection, one above the other in the middle of the pane (the
// title's centre 240 points above the pane's, the stack's on it, the toolbar's 200 points below).
//
// Ownership: the view owns its three subviews; the delegate is not owned, its owner clears it
// before it goes. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "app/inbox/multiselect/multi_select_email_stack_view.h"
#include "app/inbox/multiselect/multi_select_toolbar_view.h"

namespace kestrun {

class MultiselectSummaryViewDelegate {
 public:
  // A button of the toolbar was clicked; its gestureClicked and buttonClicked tell which and how.
  virtual void multiselectSummaryDidSelect(KTActionBarView* toolbar) = 0;

 protected:
  ~MultiselectSummaryViewDelegate() = default;
};

class MultiselectSummaryView : public KSView {
 public:
  static constexpr const char* kTitleFormat = "%lu Conversations Selected";
  static constexpr kui::Size kTitleSize{350, 50};
  static constexpr kui::Size kToolbarSize{350, 50};
  static constexpr kui::Size kStackSize{190, 250};
  static constexpr double kTitleAboveCentre = 240;
  static constexpr double kToolbarBelowCentre = 200;

  MultiselectSummaryView() : MultiselectSummaryView(kui::Rect()) {}
  // Flipped, on white; the title in h1, darkest grey, centred.
  explicit MultiselectSummaryView(const kui::Rect& frame);

  MultiselectSummaryViewDelegate* delegate() const { return delegate_; }
  // The toolbar's clicks go to it.
  void setDelegate(MultiselectSummaryViewDelegate* delegate) { delegate_ = delegate; }

  const std::shared_ptr<KTLabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<MultiSelectEmailStackView>& emailStackView() const { return emailStackView_; }
  const std::shared_ptr<MultiSelectToolbarView>& toolbar() const { return toolbar_; }

  // The count to the stack and the title, the place to the toolbar.
  void setSelectionCount(size_t count, ItemContext contextType);
  // Lights the place's button again (after a cancelled picker).
  void resetButtonState() { toolbar_->reset(); }

  void resizeSubviewsWithOldSize(kui::Size oldSize) override;

 private:
  std::shared_ptr<KTLabel> titleLabel_;
  std::shared_ptr<MultiSelectToolbarView> toolbar_;
  std::shared_ptr<MultiSelectEmailStackView> emailStackView_;
  MultiselectSummaryViewDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
