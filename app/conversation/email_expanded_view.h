// The open e-mail of a conversation row: its header (EmailHeaderView), its body and three buttons,
// reply, reply to all and forward, that show while the mouse is over the e-mail. An HTML body is an
// EmailBodyWebView taken from EmailWebViewCache (or made and stored there), so that a page loads
// once per conversation display and moves with its e-mail between rows; a plain-text body is an
// EmailBodyTextView made for each e-mail. The view holds one body at a time.
//
// Layout (updateLayoutAndReturnContentSize), W the preferred width, y downwards:
//   header      (0, 0) at the size it answers for W
//   HTML body   (26, header bottom + 16, W - 48, bodyHeight + 25)
//   plain body  (26, header bottom + 16, W - 48) as high as its text
//   buttons     reply at x = W - 100, reply to all W - 67, forward W - 34, all at y = b - 30,
//               where b = the body's bottom + 24
//   the view    (ceil W, ceil b)
// Drawing: a 1-point rounded outline (radius 4) in the border colour, and a 1-point line of the
// same colour under the header, 16 points in from either side.
//
// The row is the controller of the view and of its header (held weakly): the buttons and the
// body's height changes reach it. A mail link in the body ("mailto:" in any letter case, or the
// bare address the plain body finds in its text) goes to the process's ComposeWindowOpener.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/kt_button.h"
#include "app/conversation/cell/email_cell_view.h"
#include "app/conversation/cell/email_header_view.h"
#include "app/conversation/email_body_view_delegate.h"
#include "app/conversation/email_height_cache.h"

namespace kestrun {

class EmailBodyTextView;
class EmailBodyWebView;

class EmailExpandedView : public EmailCellView, public EmailBodyViewDelegate {
 public:
  explicit EmailExpandedView(std::weak_ptr<EmailThreadCellController> controller);

  // Shows the e-mail in the state (expanded or detailed): its body in a web view or a text view,
  // the header, the buttons hidden at once.
  void showEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread);
  // The header switches to the state without animation.
  void jumpToState(ThreadRowState state);
  // The header shows the e-mail as read.
  void markAsRead();

  // The body views of the e-mail on display; the other one is null.
  void createAndReplaceBodyWebView();
  void createAndReplaceBodyTextView();
  // Whether the body web view is this view's subview: the cache moves a page into the row that
  // shows its e-mail now, and the row it left keeps only a stale reference. Public for
  // EmailRowPreloader (main thread), which drops its rows by this and releases their bodies.
  bool holdsBodyWebView() const;
  // Lets go of the body web view. When it is this view's subview, its loading stops and this view
  // is no longer its delegate; a page stopped before it finished stays in the cache and loads again
  // at its next display. A view the cache has moved into another row is that row's to stop: this
  // view only forgets it.
  void releaseBody();

  // The buttons fade in or out (the default animation).
  void showReplyButtons();
  void hideReplyButtons();
  void mouseEntered(const kui::Event& event) override;
  void mouseExited(const kui::Event& event) override;

  // The action of the three buttons: the matching command of the controller; any other sender
  // is ignored.
  void replyButtonPressed(kui::Responder* sender);

  // EmailBodyViewDelegate. A "mailto:" link (any letter case; passed on with the scheme in lower
  // case) opens a compose window filled from it, a bare address one addressed to it; anything
  // else is logged and dropped.
  void handleEmailURLClicked(const std::string& url) override;
  void handleHeightChange() override;

  kui::Size updateLayoutAndReturnContentSize() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

  ThreadRowState state() const { return state_; }
  const std::optional<Email>& email() const { return email_; }
  const std::shared_ptr<EmailHeaderView>& headerView() const { return headerView_; }
  const std::shared_ptr<EmailBodyWebView>& bodyWebView() const { return bodyWebView_; }
  const std::shared_ptr<EmailBodyTextView>& bodyTextView() const { return bodyTextView_; }
  const std::shared_ptr<KTButton>& replyButton() const { return replyButton_; }
  const std::shared_ptr<KTButton>& replyAllButton() const { return replyAllButton_; }
  const std::shared_ptr<KTButton>& forwardButton() const { return forwardButton_; }

 private:
  std::shared_ptr<KTButton> makeButton(const char* imageName);
  std::array<KTButton*, 3> replyButtons() const {
    return {replyButton_.get(), replyAllButton_.get(), forwardButton_.get()};
  }
  // At once, a running fade included.
  void setReplyButtonsAlpha(double alpha);
  void fadeReplyButtons(double alpha);

  std::shared_ptr<EmailHeaderView> headerView_;
  std::shared_ptr<EmailBodyTextView> bodyTextView_;
  std::shared_ptr<EmailBodyWebView> bodyWebView_;
  ThreadRowState state_ = ThreadRowStateNone;
  std::optional<Email> email_;
  std::shared_ptr<KTButton> replyButton_;
  std::shared_ptr<KTButton> replyAllButton_;
  std::shared_ptr<KTButton> forwardButton_;
};

}  // namespace kestrun
