// The banner above a conversation's subject: one line that says why the conversation is where it
// is. In order of precedence: the text of the auto-swipe rule that put it there (while it still is
// where the rule put it), in the colour of that place; the deferral text of a deferred (dark
// yellow) or listed (manilla) conversation; or nothing, and the banner collapses to no height.
//
// A click on the banner of the user's own rule asks the delegate to open that rule; one on the
// banner of another user's rule opens the help page (the process-wide help address, which the
// shell sets at launch; an empty one makes the click do nothing). Other clicks do nothing.
//
// A banner without a delegate of its own asks the process-wide one (sharedDelegate) at the click;
// the shell registers the main window controller there. Both delegates are held weakly.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/labels.h"
#include "ui/kit/constraint.h"
#include "ui/kit/view.h"

namespace kestrun {

class ThreadBannerViewDelegate {
 public:
  virtual void bannerClickedForAutoSwipeWithID(const std::string& autoSwipeID) = 0;

 protected:
  ~ThreadBannerViewDelegate() = default;
};

class ThreadBannerView : public kui::View {
 public:
  // The page a click on another user's rule opens; empty for none.
  static void setHelpAddress(std::string address);
  static std::string helpAddress();
  static void setSharedDelegate(std::weak_ptr<ThreadBannerViewDelegate> delegate);
  static std::shared_ptr<ThreadBannerViewDelegate> sharedDelegate();

  // The text the banner shows for the item, by the precedence above; none for nothing.
  static std::optional<std::string> bannerStringForItem(const Item& item);

  ThreadBannerView() : ThreadBannerView(kui::Rect()) {}
  // Builds the label, empty and collapsed.
  explicit ThreadBannerView(const kui::Rect& frame);

  // Shows the item's text in its colour, or collapses the banner.
  void fillSelfForItem(const Item& item);
  // The label fills the banner.
  void installConstraints();

  const std::shared_ptr<KTLabel>& label() const { return label_; }
  bool collapsed() const { return hideLabelConstraintInstalled_; }
  const std::optional<std::string>& autoSwipeID() const { return autoSwipeID_; }
  AutoSwipeState autoSwipeState() const { return autoSwipeState_; }
  std::shared_ptr<ThreadBannerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ThreadBannerViewDelegate> delegate) { delegate_ = std::move(delegate); }

  void mouseDown(const kui::Event& event) override;

 private:
  void setHideLabelConstraintInstalled(bool installed);

  std::shared_ptr<KTLabel> label_;
  kui::ConstraintRef hideLabelConstraint_;
  bool hideLabelConstraintInstalled_ = false;
  std::optional<std::string> autoSwipeID_;
  AutoSwipeState autoSwipeState_ = AutoSwipeState::None;
  std::weak_ptr<ThreadBannerViewDelegate> delegate_;
};

}  // namespace kestrun
