// The summary the main window shows in place of the conversation while several rows are selected:
// the count and an action bar that acts on the whole selection. A stand-in until the inbox lands:
// a labelled placeholder with the count's text and a real action bar (its buttons report to the
// summary, which tells its delegate).
//
// Ownership: the view owns its toolbar; the delegate is not owned, its owner clears it before it
// goes. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/action_bar.h"
#include "ui/kit/label.h"
#include "ui/kit/view.h"

namespace kestrun {

class MultiselectSummaryViewDelegate {
 public:
  // A button of the toolbar was clicked; its gestureClicked and buttonClicked tell which and how.
  virtual void multiselectSummaryDidSelect(KTActionBarView* toolbar) = 0;

 protected:
  ~MultiselectSummaryViewDelegate() = default;
};

class MultiselectSummaryView : public kui::View {
 public:
  MultiselectSummaryView();

  MultiselectSummaryViewDelegate* delegate() const { return delegate_; }
  void setDelegate(MultiselectSummaryViewDelegate* delegate) { delegate_ = delegate; }

  // Shows "%lu Conversations Selected" for the count and gives the place to the toolbar.
  void setSelectionCount(size_t count, int32_t contextType);
  size_t selectionCount() const { return count_; }
  int32_t contextType() const { return contextType_; }
  // The text shown.
  std::string title() const { return title_->stringValue(); }

  const std::shared_ptr<KTActionBarView>& toolbar() const { return toolbar_; }
  // Turns every toolbar button back off.
  void resetButtonState();

 private:
  MultiselectSummaryViewDelegate* delegate_ = nullptr;
  std::shared_ptr<kui::Label> title_;
  std::shared_ptr<KTActionBarView> toolbar_;
  size_t count_ = 0;
  int32_t contextType_ = 0;
};

}  // namespace kestrun
