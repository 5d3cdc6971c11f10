/*
 * Chooses a banner's text, colour and click action from an item. bannerStringForItem picks the
 * text; fillSelfForItem applies it and remembers the rule's id and state, and a later mouseDown
 * acts on what was remembered, not on the item. Collapsing is a zero-height constraint on the
 * label, which the banner follows once installConstraints has tied their edges together. The help
 * address and the fallback delegate sit in process-wide slots that the banners share.
 */
#include "app/conversation/thread_banner_view.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/app_services.h"
#include "ui/kit/process_slot.h"

namespace kestrun {

namespace {

// The slot is allocated once and not deleted, so the reference stays valid even while static
// objects are destroyed at exit.
kui::ProcessSlot<const std::string>& helpAddressSlot() {
  static auto* slot = new kui::ProcessSlot<const std::string>();
  return *slot;
}

kui::WeakProcessSlot<ThreadBannerViewDelegate>& delegateSlot() {
  static auto* slot = new kui::WeakProcessSlot<ThreadBannerViewDelegate>();
  return *slot;
}

// The rule's text applies while the conversation is still where the rule put it.
bool showsRule(const Item& item) {
  // Applied by the user's rule or by another user's.
  const AutoSwipeState state = item.autoSwipeState();
  // Once the conversation has moved on, the two places differ and the rule no longer counts: put
  // in Later by a rule and then moved to List, it gets the deferral text instead.
  return (state == AutoSwipeState::Active || state == AutoSwipeState::SwipedByOtherUser) &&
         item.autoSwipeItemState() == item.state();
}

bool showsDeferral(const Item& item) {
  return item.state() == ItemState::Later || item.state() == ItemState::List;
}

}  // namespace

void ThreadBannerView::setHelpAddress(std::string address) {
  helpAddressSlot().set(std::make_shared<const std::string>(std::move(address)));
}

std::string ThreadBannerView::helpAddress() {
  // Holding the pointer keeps the string alive while it is copied. Before a first set the slot has
  // none, and that reads as an empty address.
  std::shared_ptr<const std::string> address = helpAddressSlot().get();
  return address ? *address : std::string();
}

void ThreadBannerView::setSharedDelegate(std::weak_ptr<ThreadBannerViewDelegate> delegate) {
  delegateSlot().set(std::move(delegate));
}

std::shared_ptr<ThreadBannerViewDelegate> ThreadBannerView::sharedDelegate() {
  return delegateSlot().get();
}

std::optional<std::string> ThreadBannerView::bannerStringForItem(const Item& item) {
  // A rule that applies settles the choice: if it is absent or has no text the result is none,
  // with no fallback to the deferral text.
  if (showsRule(item)) {
    std::optional<AutoSwipe> rule = item.autoSwipe();
    return rule ? rule->bannerText() : std::nullopt;
  }
  if (showsDeferral(item)) return item.deferralSubtext();
  return std::nullopt;
}

ThreadBannerView::ThreadBannerView(const kui::Rect& frame)
    : kui::View(frame), label_(std::make_shared<KTLabel>()) {
  label_->setFont(PellavineFont::p());
  label_->setEditable(false);
  label_->setSelectable(false);
  label_->setDrawsBackground(false);
  label_->setBezeled(false);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Low horizontal hugging lets the label stretch over the banner's width instead of shrinking to
  // its text.
  label_->setContentHuggingPriority(kui::kLayoutPriorityDefaultLow, kui::Axis::kHorizontal);
  label_->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  label_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kHorizontal);
  label_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  addSubview(label_);
  hideLabelConstraint_ =
      kui::Constraint::size(label_.get(), kui::LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 0);
  // The constraint must exist by now, as this call adds it to the label. The flag starts false, so
  // the call is not skipped.
  setHideLabelConstraintInstalled(true);
}

// With no margins on either axis, the label's height is the banner's. The constructor does not
// call this.
void ThreadBannerView::installConstraints() {
  const KestrunView::Views views = {{"_label", label_.get()}};
  KestrunView::addVisualConstraintViews(*this, "H:|[_label]|", views);
  KestrunView::addVisualConstraintViews(*this, "V:|[_label]|", views);
}

void ThreadBannerView::setHideLabelConstraintInstalled(bool installed) {
  // Keeps adds and removes paired: filling twice in a row with text must not remove a constraint
  // that is already off.
  if (installed == hideLabelConstraintInstalled_) return;
  hideLabelConstraintInstalled_ = installed;
  if (installed) {
    label_->addConstraint(hideLabelConstraint_);
  } else {
    label_->removeConstraint(hideLabelConstraint_);
  }
}

void ThreadBannerView::fillSelfForItem(const Item& item) {
  const std::optional<std::string> text = bannerStringForItem(item);
  // Tests for the absence of a text, not for an empty one: an empty string from the item still
  // opens the banner.
  if (!text) {
    setHideLabelConstraintInstalled(true);
    // A banner may be filled again for another item; without this, a click would still act on the
    // previous item's rule.
    autoSwipeID_.reset();
    autoSwipeState_ = AutoSwipeState::None;
    label_->setStringValue("");
    return;
  }
  setHideLabelConstraintInstalled(false);
  // The same test that bannerStringForItem makes first, so colour and click action match the text
  // shown.
  if (showsRule(item)) {
    std::optional<AutoSwipe> rule = item.autoSwipe();
    autoSwipeID_ = rule ? std::optional<std::string>(rule->autoSwipeID()) : std::nullopt;
    autoSwipeState_ = item.autoSwipeState();
    label_->setTextColor(PellavineColor::textColorForString(item.autoSwipeItemState()));
  } else {
    autoSwipeID_.reset();
    autoSwipeState_ = AutoSwipeState::None;
    // Without a rule, a text comes from Later or List alone, so the other branch means List.
    label_->setTextColor(item.state() == ItemState::Later ? PellavineColor::kestrunDarkYellowColor()
                                                          : PellavineColor::kestrunManillaColor());
  }
  label_->setStringValue(*text);
}

void ThreadBannerView::mouseDown(const kui::Event&) {
  if (autoSwipeState_ == AutoSwipeState::SwipedByOtherUser) {
    const std::string address = helpAddress();
    if (!address.empty()) kui::AppServices::shared()->openURL(address, true);
    return;
  }
  // Deferral texts and collapsed banners end here too, since fillSelfForItem left their state at
  // None.
  if (autoSwipeState_ != AutoSwipeState::Active || !autoSwipeID_) return;
  // The delegate may let the banner go.
  const std::string autoSwipeID = *autoSwipeID_;
  std::shared_ptr<ThreadBannerViewDelegate> delegate = delegate_.lock();
  // An own delegate that has since been destroyed counts as none, so the click goes to the shared
  // one. The local pointer keeps the receiver alive during the call.
  if (!delegate) delegate = sharedDelegate();
  if (delegate) delegate->bannerClickedForAutoSwipeWithID(autoSwipeID);
}

}  // namespace kestrun
