// One e-mail of the conversation list: a row that shows the e-mail collapsed (a summary card) or
// expanded (header, body, reply buttons) and measures itself into EmailHeightCache.
//
// (Contract for the conversation view controller; the full description of the row follows with
// its implementation.)
//
// Ownership: made with create(), which gives both faces the row as their controller (held
// weakly). The delegate (the conversation view controller) is held weakly.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/kt_manual_resizing.h"
#include "app/conversation/email_height_cache.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailCollapsedView;
class EmailExpandedView;

// What a row tells the conversation view controller.
class EmailThreadRowViewDelegate {
 public:
  // The row's measured height changed; it is already in EmailHeightCache.
  virtual void heightUpdateForRowWithEmailID(const std::string& emailID) = 0;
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

  // The height a row would have before it is laid out: 86 collapsed; expanded HTML the cached
  // web view's page height (or defaultHeightForHTMLEmail) + 100; expanded plain text the text's
  // height at width - 32 + 115.
  static double heightForCellForEmail(const Email& email, bool drawExpanded, double width);
  // 500 for a conversation text longer than 500 characters, else 50.
  static double defaultHeightForHTMLEmail(const Email& email);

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

 private:
  std::shared_ptr<EmailCollapsedView> collapsedView_;
  std::shared_ptr<EmailExpandedView> expandedView_;
  ThreadRowState state_ = ThreadRowStateCollapsed;
  std::optional<Email> email_;
  uint64_t numPeopleOnThread_ = 0;
  std::weak_ptr<EmailThreadRowViewDelegate> delegate_;
};

}  // namespace kestrun
