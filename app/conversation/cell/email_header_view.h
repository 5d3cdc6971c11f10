// The header of an open e-mail in the conversation: the header of the expanded cell. Two states:
// compact (ThreadRowStateExpanded: the from line, the short date or send state, the expander) and
// detailed (ThreadRowStateDetailed: the From, To, Cc and Bcc fields, the long date, the read
// button, and the subject when showSubjectLine). It lays itself out by hand for its preferred
// width and switches between the states at once (jumpToState) or with fades (animateToState).
//
// The host shows an e-mail with showEmail, sets the width, asks for the layout and gives the header
// the size returned as its frame at (0, 0). Clicks on the header (and on its labels, which pass
// them on) go to the controller as headerClicked; the expander sends popupClicked.
//
// Any state but 2 or 3 in the layout or in visibleViewsForState is a programming error: they throw
// std::logic_error; attachSubviewsForState attaches nothing for it.
//
// Ownership: the controller (the row) is held weakly. Views are made with std::make_shared.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/controls/settle_layout.h"
#include "app/conversation/cell/abstract_email_header_view.h"
#include "app/conversation/cell/kt_manual_resizing.h"
#include "app/conversation/email_height_cache.h"

namespace kestrun {

class EmailHeaderView : public AbstractEmailHeaderView, public KTManualResizing {
 public:
  EmailHeaderView();
  explicit EmailHeaderView(std::weak_ptr<EmailThreadCellController> controller);

  // Stores the state and the e-mail, fills the subviews and attaches those of the state.
  void showEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread);

  // Nothing for the current state; else switches at once and lets the ancestors lay out again.
  void jumpToState(ThreadRowState state);
  // Nothing for the current state; else fades the views of the current state out, switches, and
  // fades the views of the new one in, each an animation group of the default duration.
  void animateToState(ThreadRowState state);
  // The views that show in a state: the date label and the expander in both.
  std::vector<std::shared_ptr<kui::View>> visibleViewsForState(ThreadRowState state) const;
  // Shows the expander's image.
  void updateExpander();
  // The expander's action: the row opens the e-mail's full body.
  void expanderClicked(kui::Responder* sender);

  ThreadRowState state() const { return state_; }
  ThreadRowState subviewState() const { return subviewState_; }
  std::shared_ptr<EmailThreadCellController> controller() const { return controller_.lock(); }
  void setController(std::weak_ptr<EmailThreadCellController> controller) { controller_ = std::move(controller); }
  const std::shared_ptr<EmailTextLabel>& subjectLabel() const { return subjectLabel_; }
  bool showSubjectLine() const { return showSubjectLine_; }
  void setShowSubjectLine(bool show) { showSubjectLine_ = show; }

  double preferredMaxLayoutWidth() const override { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width) override { preferredMaxLayoutWidth_ = width; }
  kui::Size updateLayoutAndReturnContentSize() override;

  void mouseDown(const kui::Event& event) override;
  // The layout is the host's to ask for: frame changes move nothing.
  void resizeSubviewsWithOldSize(kui::Size /*oldSize*/) override {}
  void resizeWithOldSuperviewSize(kui::Size /*oldSuperviewSize*/) override {}

 protected:
  void populateWithEmail(const Email& email, uint64_t numPeopleOnThread) override;

 private:
  // Attaches the views of the state and, when `removeUnused`, detaches those of the other state.
  void attachSubviewsForState(ThreadRowState state, bool removeUnused);
  void updateDateForState(ThreadRowState state);

  ThreadRowState state_ = ThreadRowStateNone;
  ThreadRowState subviewState_ = ThreadRowStateNone;
  std::weak_ptr<EmailThreadCellController> controller_;
  std::shared_ptr<EmailTextLabel> subjectLabel_ = std::make_shared<EmailTextLabel>();
  bool showSubjectLine_ = false;
  double preferredMaxLayoutWidth_ = 0;
};

}  // namespace kestrun
