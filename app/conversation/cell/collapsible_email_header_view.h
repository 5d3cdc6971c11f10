// The header at the top of the full-body window: a collapsed view (the from line and an expand
// arrow) and an expanded view (the From, To, Cc and Bcc fields that have contacts beside a collapse
// arrow, then the long date and the read button), laid out with constraints. It starts collapsed;
// every click toggles between the two with fades: the shown view fades out, the other takes its
// place (the header's size change animates) and fades in.
//
// The from line names the recipients however many there are (never "to Everyone") and is fitted
// again to the label's width at each layout. The date is always the long one.
//
// Each step of the toggle is an animation group of the default duration.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/simple_views.h"
#include "app/conversation/cell/abstract_email_header_view.h"
#include "ui/kit/constraint.h"
#include "ui/kit/image_view.h"

namespace kestrun {

class CollapsibleEmailHeaderView : public AbstractEmailHeaderView {
 public:
  explicit CollapsibleEmailHeaderView(const Email& email);

  const std::shared_ptr<KTOpaqueView>& collapsedView() const { return collapsedView_; }
  const std::shared_ptr<KTOpaqueView>& expandedView() const { return expandedView_; }
  const std::shared_ptr<kui::ImageView>& expandButton() const { return expandButton_; }
  const std::shared_ptr<kui::ImageView>& collapseButton() const { return collapseButton_; }
  // The fields with contacts, in the order From, To, Cc, Bcc, and their names in viewDictionary.
  const std::vector<std::string>& visibleFieldNames() const { return visibleFieldNames_; }
  const std::vector<std::shared_ptr<EmailContactListView>>& visibleFieldInstances() const {
    return visibleFieldInstances_;
  }
  const std::vector<kui::ConstraintRef>& collapsedConstraints() const { return collapsedConstraints_; }
  const std::vector<kui::ConstraintRef>& expandedConstraints() const { return expandedConstraints_; }
  // True while collapsed.
  bool state() const { return state_; }

  void toggleWithAnimation();
  void toggleWithoutAnimation();
  // Pins the base expander 16 x 16 to the top right corner.
  void addExpander();

  void layout() override;
  void mouseDown(const kui::Event& event) override;

 protected:
  void populateWithEmail(const Email& email, uint64_t numPeopleOnThread) override;

 private:
  void initializeToggleViews();
  // Pins the collapsed view (or the expanded one) to the header's four edges.
  void addConstraintsForState(bool collapsed);
  // The shown view and the other one.
  const std::shared_ptr<KTOpaqueView>& currentView() const { return state_ ? collapsedView_ : expandedView_; }
  const std::shared_ptr<KTOpaqueView>& otherView() const { return state_ ? expandedView_ : collapsedView_; }
  // Puts the other view in place of the current one, flips the state and lays the header out.
  void swapViews();

  std::shared_ptr<KTOpaqueView> collapsedView_;
  std::shared_ptr<KTOpaqueView> expandedView_;
  std::shared_ptr<kui::ImageView> expandButton_;
  std::shared_ptr<kui::ImageView> collapseButton_;
  std::map<std::string, kui::View*> viewDictionary_;
  std::vector<std::string> visibleFieldNames_;
  std::vector<std::shared_ptr<EmailContactListView>> visibleFieldInstances_;
  std::vector<kui::ConstraintRef> collapsedConstraints_;
  std::vector<kui::ConstraintRef> expandedConstraints_;
  bool state_ = true;
};

}  // namespace kestrun
