/*
 * Builds both views of the header once, in the constructor, and from then on swaps which of them
 * is a subview. Construction fills the labels and fields from the e-mail, distributes them over
 * the two views with their inner constraints, then attaches the collapsed view. A click runs
 * toggleWithAnimation, whose fades surround swapViews. state_ tells which view is shown;
 * currentView and otherView read it, so their answers change places as soon as swapViews flips it.
 * layout refits the from line to the width the constraints gave its label.
 */
#include "app/conversation/cell/collapsible_email_header_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/controls/named_images.h"
#include "ui/kit/transaction.h"
#include "ui/kit/visual_format.h"

namespace kestrun {
namespace {

std::shared_ptr<kui::ImageView> makeArrow(const std::string& imageName) {
  auto arrow = std::make_shared<kui::ImageView>();
  arrow->setImage(PellavineImage::cachedImageNamed(imageName));
  arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
  return arrow;
}

void append(std::vector<kui::ConstraintRef>& to, const std::vector<kui::ConstraintRef>& constraints) {
  to.insert(to.end(), constraints.begin(), constraints.end());
}

}  // namespace

CollapsibleEmailHeaderView::CollapsibleEmailHeaderView(const Email& email)
    : expandButton_(makeArrow("arrow_expand")), collapseButton_(makeArrow("arrow_collapse")) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The fields must be filled before initializeToggleViews, which reads hasContact to choose the
  // rows. A virtual call made in a constructor stops at this class, so it is the override below
  // that runs.
  populateWithEmail(email, kAllPeopleOnThread);
  initializeToggleViews();
  addSubview(collapsedView_);
  addConstraintsForState(true);
  state_ = true;
}

void CollapsibleEmailHeaderView::populateWithEmail(const Email& email, uint64_t numPeopleOnThread) {
  AbstractEmailHeaderView::populateWithEmail(email, numPeopleOnThread);
  updateDateUseLong(true);
  setDateAlignment(kui::TextAlignment::kLeft);
}

void CollapsibleEmailHeaderView::initializeToggleViews() {
  collapsedView_ = std::make_shared<KTOpaqueView>();
  expandedView_ = std::make_shared<KTOpaqueView>();
  collapsedView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  expandedView_->setTranslatesAutoresizingMaskIntoConstraints(false);

  // The keys are the names used in the format strings, and those in visibleFieldNames_ must match
  // them. The pointers own nothing: the header's shared pointers keep the views alive.
  viewDictionary_ = {
      {"fromLabel", fromLabel().get()},         {"dateLabel", dateLabel().get()},
      {"toField", toField().get()},             {"ccField", ccField().get()},
      {"bccField", bccField().get()},           {"fromField", fromField().get()},
      {"expandButton", expandButton_.get()},    {"collapseButton", collapseButton_.get()},
      {"unreadButton", unreadButton().get()},
  };
  // This order is also the order of the rows from top to bottom. The choice of rows is made here
  // once; a field that gains a contact later gets no row.
  const std::pair<const char*, std::shared_ptr<EmailContactListView>> fields[] = {
      {"fromField", fromField()}, {"toField", toField()}, {"ccField", ccField()}, {"bccField", bccField()}};
  for (const auto& [name, field] : fields) {
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (!field->hasContact()) continue;
    visibleFieldNames_.push_back(name);
    visibleFieldInstances_.push_back(field);
  }

  collapsedView_->addSubview(fromLabel());
  collapsedView_->addSubview(expandButton_);
  append(collapsedConstraints_, collapsedView_->addVisualConstraints("|[fromLabel]-[expandButton(==16)]|",
                                                                     kui::kAlignAllTop, {}, viewDictionary_));
  // The from line alone sets the height of the collapsed view, 16 points; the arrow is only
  // aligned to its top.
  append(collapsedConstraints_, collapsedView_->addVisualConstraints("V:|[fromLabel(==16)]|", 0, {}, viewDictionary_));

  for (const std::shared_ptr<EmailContactListView>& field : visibleFieldInstances_) expandedView_->addSubview(field);
  expandedView_->addSubview(dateLabel());
  expandedView_->addSubview(collapseButton_);
  expandedView_->addSubview(unreadButton());
  // Collects one vertical chain while the loop adds each row's horizontal constraints. With
  // contacts in From and To only, it ends as "V:|[fromField]-[toField]-[dateLabel(==16)]|".
  std::string chain = "V:|";
  for (size_t i = 0; i < visibleFieldNames_.size(); ++i) {
    const std::string& name = visibleFieldNames_[i];
    EmailContactListView& field = *visibleFieldInstances_[i];
    // Placed by the constraints below, not by their frames.
    field.titleLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
    field.contactLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Both labels resist being squeezed below the height of their text when the rows compete for
    // room.
    field.contactLabel()->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
    field.titleLabel()->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
    // The first visible row shares its width with the collapse arrow, whichever field that is; the
    // later rows run to the right edge.
    const std::string row = i == 0 ? "|[" + name + "]-[collapseButton(==16)]|" : "|[" + name + "]|";
    append(expandedConstraints_, expandedView_->addVisualConstraints(row, kui::kAlignAllTop, {}, viewDictionary_));
    chain += "[" + name + "]-";

    // Each field has a dictionary of its own, so the same two names serve in every row.
    const std::map<std::string, kui::View*> inside = {{"label", field.titleLabel().get()},
                                                      {"content", field.contactLabel().get()}};
    append(expandedConstraints_, field.addVisualConstraints("|[label(==50)]-[content]|", kui::kAlignAllTop, {}, inside));
    append(expandedConstraints_, field.addVisualConstraints("V:|[label]", 0, {}, inside));
    // The names are pinned at top and bottom and so give the field its height; the title is pinned
    // at the top only.
    append(expandedConstraints_, field.addVisualConstraints("V:|[content]|", 0, {}, inside));
  }
  chain += "[dateLabel(==16)]|";
  append(expandedConstraints_, expandedView_->addVisualConstraints(chain, 0, {}, viewDictionary_));
  append(expandedConstraints_, expandedView_->addVisualConstraints("|[dateLabel]-[unreadButton(==16)]|",
                                                                   kui::kAlignAllCenterY, {}, viewDictionary_));
}

void CollapsibleEmailHeaderView::addConstraintsForState(bool collapsed) {
  // The view named here must already be a subview of the header, so callers attach it first.
  const std::map<std::string, kui::View*> views = {
      {"view", collapsed ? collapsedView_.get() : expandedView_.get()}};
  addVisualConstraints("|[view]|", 0, {}, views);
  addVisualConstraints("V:|[view]|", 0, {}, views);
}

void CollapsibleEmailHeaderView::layout() {
  // The base layout comes first because it gives the from label the width read below.
  kui::View::layout();
  if (!email()) return;
  // Converting a negative double to an unsigned integer is undefined, hence the floor at 0. The
  // cast drops the fraction: a label 200.7 wide gets a line fitted to 200, not to more than it
  // has.
  const double width = std::max(0.0, fromLabel()->frame().width());
  populateFromLabelWithEmail(*email(), kAllPeopleOnThread, static_cast<uint64_t>(width));
}

void CollapsibleEmailHeaderView::mouseDown(const kui::Event& /*event*/) { toggleWithAnimation(); }

void CollapsibleEmailHeaderView::swapViews() {
  // Held: the replacement releases the header's reference to the view shown.
  const std::shared_ptr<KTOpaqueView> current = currentView();
  // Both views are looked up before state_ flips, and the constraints are added after it, when
  // state_ stands for the view just put in.
  replaceSubview(current.get(), otherView());
  state_ = !state_;
  addConstraintsForState(state_);
  // The header's height follows its content: the view that places it lays it out again.
  invalidateIntrinsicContentSize();
  kui::View* host = superview() != nullptr ? superview() : this;
  host->setNeedsLayout();
  // The layout is forced now so that, when toggleWithAnimation calls this, the new size is set
  // inside its animation group.
  host->layoutSubtreeIfNeeded();
}

void CollapsibleEmailHeaderView::toggleWithAnimation() {
  // The completions run later, when the header may be gone, so they hold it weakly and stop if it
  // is.
  std::weak_ptr<kui::View> weak = weak_from_this();
  kui::runAnimationGroup([this](kui::Transaction&) { currentView()->setAlpha(0); }, [weak] {
    std::shared_ptr<kui::View> view = weak.lock();
    if (!view) return;
    auto& header = static_cast<CollapsibleEmailHeaderView&>(*view);
    {
      kui::Transaction atOnce;
      // The incoming view has to be transparent before it is attached; with actions disabled this
      // change does not start a fade of its own.
      atOnce.setDisableActions(true);
      header.otherView()->setAlpha(0);
    }
    // The swap animates the header's change of size.
    kui::runAnimationGroup([&header](kui::Transaction&) { header.swapViews(); },
                           [weak] {
                             std::shared_ptr<kui::View> swapped = weak.lock();
                             if (!swapped) return;
                             kui::runAnimationGroup(
                                 [&swapped](kui::Transaction&) {
                                   // swapViews has flipped state_, so currentView is now the view
                                   // that came in, still at alpha 0.
                                   static_cast<CollapsibleEmailHeaderView&>(*swapped).currentView()->setAlpha(1);
                                 },
                                 nullptr);
                           });
  });
}

void CollapsibleEmailHeaderView::toggleWithoutAnimation() { swapViews(); }

void CollapsibleEmailHeaderView::addExpander() {
  // The button is a child of the header and not of either toggled view, so it stays in place when
  // swapViews exchanges them.
  addSubview(expanderButton());
  const std::map<std::string, kui::View*> views = {{"expanderButton", expanderButton().get()}};
  addVisualConstraints("[expanderButton(==16)]|", 0, {}, views);
  addVisualConstraints("V:|[expanderButton(==16)]", 0, {}, views);
}

}  // namespace kestrun
