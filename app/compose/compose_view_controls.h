// The bar at the bottom of the compose view: the attach button on the left, the send button on
// the right and, when asked for, the discard button just left of send (its key equivalent is
// Escape). Each click goes to the delegate, the compose view. The bar draws only its top separator.
//
// Layout, by constraints (installConstraints, which the compose view calls from its own):
//   attach: 4 from the left, 16 from the top and from the bottom
//   send:   4 from the right, 16 from the top and from the bottom
//   discard: its right edge at send's left edge + 16, centred vertically on send
// so the bar is as high as its buttons plus 32. The send picture leaves its left 16 points clear
// for the discard button's right end. On a resize the buttons are first put where they belong
// (resizeSubviewsWithOldSize) until the next layout pass places them by the constraints.
//
// The bar is not flipped: it draws from its bottom edge up, and its separator lies along the top.
//
// The delegate is not owned; the compose view, which owns the bar, clears it before it goes.
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/kt_button.h"
#include "ui/kit/view.h"

namespace kestrun {

class ComposeViewControlsDelegate {
 public:
  virtual void dismissComposeViewHandler() = 0;
  virtual void sendEmailHandler() = 0;
  virtual void fileChooserHandler() = 0;

 protected:
  ~ComposeViewControlsDelegate() = default;
};

class ComposeViewControls : public kui::View {
 public:
  static constexpr double kButtonInset = 16;       // above and below the buttons
  static constexpr double kSideInset = 4;          // left of attach, right of send
  static constexpr double kDiscardOverlap = 16;    // discard's right end over send's clear strip
  static constexpr const char* kSendAction = "sendButtonHandler:";
  static constexpr const char* kAttachAction = "attachButtonHandler:";
  static constexpr const char* kDismissAction = "dismissButtonHandler:";

  // The buttons, sized to their pictures; the discard button only when `showDismissButton`.
  ComposeViewControls(const kui::Rect& frame, bool showDismissButton);

  void installConstraints();

  // Whether the compose view is ready to send: the send button's enabled state (enabled at first).
  bool isEnabledForSend() const { return sendButton_->isEnabled(); }
  void setEnabledForSend(bool enabled) { sendButton_->setEnabled(enabled); }

  // The buttons' actions: each tells the delegate.
  void sendButtonHandler(kui::Responder* sender);
  void attachButtonHandler(kui::Responder* sender);
  void dismissButtonHandler(kui::Responder* sender);

  ComposeViewControlsDelegate* delegate() const { return delegate_; }
  void setDelegate(ComposeViewControlsDelegate* delegate) { delegate_ = delegate; }

  bool showDismissButton() const { return showDismissButton_; }
  const std::shared_ptr<KTButton>& sendButton() const { return sendButton_; }
  const std::shared_ptr<KTButton>& attachButton() const { return attachButton_; }
  // Null when the bar has no discard button.
  const std::shared_ptr<KTButton>& dismissButton() const { return dismissButton_; }

  bool isFlipped() const override { return false; }
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  // In the bar's unflipped terms: attach at (4, 20), send at (width - its width, 16), discard at
  // (send's left - its width - 8, 16), each origin its bottom left corner.
  void resizeSubviewsWithOldSize(kui::Size oldSize) override;

 private:
  std::shared_ptr<KTButton> makeButton(const char* imageName, const char* alternateImageName, const char* action);

  std::shared_ptr<KTButton> sendButton_;
  std::shared_ptr<KTButton> attachButton_;
  std::shared_ptr<KTButton> dismissButton_;
  bool showDismissButton_;
  ComposeViewControlsDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
