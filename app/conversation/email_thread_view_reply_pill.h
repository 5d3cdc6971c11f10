// The reply pill: the white, rounded, shadowed pill of three buttons (reply, reply to all,
// forward, left to right) that floats over the bottom centre of the conversation pane. Its owner
// places it, shows it and hides it; the pill is 128 x 32 by its own constraints.
//
// The buttons answer Command-R, Shift-Command-R and Shift-Command-F and show those shortcuts while
// the main window shows its hotkeys. The pill is their target: a click, or the shortcut, tells the
// delegate with the button as the sender; without a delegate nothing happens.
//
// Its layer casts the shadow: black at 0.25, two points below, blurred over 6, around the pill's
// rounded outline.
//
// Ownership: the pill owns its buttons; the delegate is not owned and its owner clears it before it
// goes. Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/discoverable_button.h"
#include "ui/kit/color.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailThreadViewReplyPillDelegate {
 public:
  virtual void replyButtonPressed(kui::Responder* sender) = 0;
  virtual void replyAllButtonPressed(kui::Responder* sender) = 0;
  virtual void forwardButtonPressed(kui::Responder* sender) = 0;

 protected:
  ~EmailThreadViewReplyPillDelegate() = default;
};

class EmailThreadViewReplyPill : public kui::View {
 public:
  static constexpr double kWidth = 128;
  static constexpr double kHeight = 32;
  static constexpr double kButtonWidth = 36;
  static constexpr double kButtonHeight = 28;
  static constexpr double kCornerRadius = 16;

  EmailThreadViewReplyPill() : EmailThreadViewReplyPill(kui::Rect()) {}
  explicit EmailThreadViewReplyPill(const kui::Rect& frame);

  const std::shared_ptr<KTDiscoverableButton>& replyButton() const { return replyButton_; }
  const std::shared_ptr<KTDiscoverableButton>& replyAllButton() const { return replyAllButton_; }
  const std::shared_ptr<KTDiscoverableButton>& forwardButton() const { return forwardButton_; }

  EmailThreadViewReplyPillDelegate* delegate() const { return delegate_; }
  void setDelegate(EmailThreadViewReplyPillDelegate* delegate) { delegate_ = delegate; }

  // The rounded outline on the bounds inset by 0.5, filled white and stroked in the palette's
  // medium light grey.
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  void setupReplyButtons();
  std::shared_ptr<KTDiscoverableButton> createAndAddButtonWithImage(const char* imageName);

  std::shared_ptr<KTDiscoverableButton> replyButton_;
  std::shared_ptr<KTDiscoverableButton> replyAllButton_;
  std::shared_ptr<KTDiscoverableButton> forwardButton_;
  EmailThreadViewReplyPillDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
