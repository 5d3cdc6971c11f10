// One e-mail of the conversation list. The table reuses a row for any e-mail of the conversation:
// displayEmail re-targets it whole. The row shows one of two faces, both its subviews from the
// start: for ThreadRowStateCollapsed (and None) the collapsed card (EmailCollapsedView), for
// Expanded and Detailed the open e-mail (EmailExpandedView: header, body, reply buttons).
//
// Layout: the face is laid out for the row's width less 16 and placed at (0, 0) with the size it
// answers. After every layout the row compares the face's height with the one EmailHeightCache
// holds for the e-mail; when they differ it stores the new one and tells the delegate, which
// re-notes the row's height in the table. The row lays out again when its width changes, when it
// is shown with a width, when it expands, and when its body reports a new height. Before a row is
// laid out, the controller sizes it with heightForCellForEmail.
//
// States: collapsed -> expanded by a click on the card (a 0.25 s cross-fade; the state goes into
// EmailHeightCache so that the e-mail stays open when its row is reused); expanded <-> detailed by
// a single click on the header, 0.2 s after it, so that a double click (which opens the e-mail in
// a window of its own) never toggles the details. The row never collapses an e-mail itself.
//
// Ownership: made with create(), which gives both faces the row as their controller (held
// weakly). The delegate (the conversation view controller) is held weakly. Threads: main thread
// only; the header timer and the animations run on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/kt_manual_resizing.h"
#include "app/conversation/email_height_cache.h"
#include "ui/kit/timer.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailCellView;
class EmailCollapsedView;
class EmailExpandedView;

// What a row tells the conversation view controller.
class EmailThreadRowViewDelegate {
 public:
  // The row's measured height changed; it is already in EmailHeightCache.
  virtual void heightUpdateForRowWithEmailID(const std::string& emailID) = 0;
  // The row's body page reported: it loaded, failed or measured itself, the row laid out after it
  // (its height, when it changed, came first through heightUpdateForRowWithEmailID).
  virtual void bodyReportedForRowWithEmailID(const std::string& /*emailID*/) {}
  virtual void replyFromEmail(const Email& email) = 0;
  virtual void replyAllFromEmail(const Email& email) = 0;
  virtual void forwardFromEmail(const Email& email) = 0;

 protected:
  ~EmailThreadRowViewDelegate() = default;
};

class EmailThreadRowView : public kui::View, public EmailThreadCellController, public KTManualResizing {
 public:
  // A row with both faces, its controller set on each.
  static std::shared_ptr<EmailThreadRowView> create();
  // Only create() can make the key: a row made otherwise would have no faces.
  class Key {
    friend class EmailThreadRowView;
    Key() = default;
  };
  explicit EmailThreadRowView(Key /*key*/) {}

  // The height a row would have before it is laid out: 86 collapsed; expanded HTML the cached
  // web view's bodyHeight() (or defaultHeightForHTMLEmail) + 100; expanded plain text the text's
  // height at width - 32 + 115. bodyHeight(), not the document's height: a cached page that has
  // not reported a height yet is laid out 500 high, so 600 is closer to the row it becomes than
  // the 100 an empty document would give.
  static double heightForCellForEmail(const Email& email, bool drawExpanded, double width);
  // 500 for a conversation text longer than 500 characters, else 50.
  static double defaultHeightForHTMLEmail(const Email& email);
  // The height of the text wrapped at `width` in the body's measuring attributes (font p).
  static double heightForPlainTextConversation(const std::string& text, double width);

  std::shared_ptr<EmailThreadRowViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<EmailThreadRowViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Re-targets the row; cancels a pending header click.
  void displayEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread);
  // The header shows the e-mail as read.
  void markAsRead();

  ThreadRowState state() const { return state_; }
  const std::optional<Email>& email() const { return email_; }
  const std::shared_ptr<EmailCollapsedView>& collapsedView() const { return collapsedView_; }
  const std::shared_ptr<EmailExpandedView>& expandedView() const { return expandedView_; }

  // Passed to the face on show unless the state is collapsed.
  void mouseEntered(const kui::Event& event) override;
  void mouseExited(const kui::Event& event) override;

  // Flips between the compact and the detailed header (expanded and detailed states only).
  void expanderClicked();
  // Whether a single click on the header waits to toggle the details.
  bool headerClickPending() const { return headerExpandTimer_.isValid(); }

  // EmailThreadCellController.
  void collapsedViewClicked() override;
  void headerClicked(const kui::Event& event) override;
  void replyButtonPressed() override;
  void replyAllButtonPressed() override;
  void forwardButtonPressed() override;
  void webviewHeightChanged() override;
  void popupClicked() override;

  // KTManualResizing: lays the row out and answers its frame's size (the table sizes the row).
  kui::Size updateLayoutAndReturnContentSize() override;
  // The width the face is laid out for: the row's width less 16. The row's width is the table's,
  // so a width set here is not kept.
  double preferredMaxLayoutWidth() const override;
  void setPreferredMaxLayoutWidth(double /*width*/) override {}
  // Lays out again when the width changed; the faces do not follow the row's size by themselves.
  void resizeSubviewsWithOldSize(kui::Size oldSize) override;

 private:
  // The face of the state: the collapsed card for None and Collapsed.
  EmailCellView& currentView() const;
  void updateLayout();
  void callDelegate(void (EmailThreadRowViewDelegate::*reply)(const Email&));

  std::shared_ptr<EmailCollapsedView> collapsedView_;
  std::shared_ptr<EmailExpandedView> expandedView_;
  ThreadRowState state_ = ThreadRowStateCollapsed;
  std::optional<Email> email_;
  uint64_t numPeopleOnThread_ = 0;
  std::weak_ptr<EmailThreadRowViewDelegate> delegate_;
  kui::Timer headerExpandTimer_;
  // Counts the displays, so that the end of an expanding fade started for an earlier e-mail
  // leaves the faces alone.
  uint64_t displayCount_ = 0;
};

}  // namespace kestrun
