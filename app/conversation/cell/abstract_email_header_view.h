// The base of the headers of an open e-mail: who wrote to whom, when (or how far sending has got),
// the e-mail's read state, and the controls for details and the full-body window. It makes and
// fills the subviews every header shows (the from line, the date, the expander, the To, Cc, Bcc
// and From fields and the read button) and turns the read button into read and unread commands.
// Which of them are attached, and where, is the subclasses' business: EmailHeaderView
// (email_header_view.h) in the conversation, CollapsibleEmailHeaderView
// (collapsible_email_header_view.h) in the full-body window.
//
// The read button: each click flips the flag shown, tells the core (read or unread, no completion:
// the header shows the new state at once and hears nothing of the outcome), records a manual unread
// mark in the height cache (or drops it), shows the matching image and logs the toggle from the
// thread view.
//
// Views are made with std::make_shared. Subviews are owned by the header whether attached or not.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/email_contact_list_view.h"
#include "app/conversation/cell/email_text_label.h"
#include "ui/kit/button.h"
#include "ui/kit/view.h"

namespace kestrun {

class AbstractEmailHeaderView : public kui::View {
 public:
  // The number of people that names the recipients however many there are: the from line never
  // sums them up.
  static constexpr uint64_t kAllPeopleOnThread = 2147483647;

  // Not editable and not selectable labels that pass their clicks on to the header.
  const std::shared_ptr<EmailTextLabel>& fromLabel() const { return fromLabel_; }
  const std::shared_ptr<EmailTextLabel>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<kui::Button>& expanderButton() const { return expanderButton_; }
  const std::shared_ptr<EmailContactListView>& toField() const { return toField_; }
  const std::shared_ptr<EmailContactListView>& ccField() const { return ccField_; }
  const std::shared_ptr<EmailContactListView>& bccField() const { return bccField_; }
  const std::shared_ptr<EmailContactListView>& fromField() const { return fromField_; }
  const std::shared_ptr<kui::Button>& unreadButton() const { return unreadButton_; }
  // The send state's text, or the short date.
  const std::string& shorterDateString() const { return shorterDateString_; }
  const std::string& longerDateString() const { return longerDateString_; }
  bool isRead() const { return isRead_; }
  const std::optional<Email>& email() const { return email_; }

  // The read button's image: "read" while read, else "unread".
  void setUnreadButton();
  // The read button's action: flips the flag and tells the core, the cache and the ledger.
  void toggleUnread(kui::Responder* sender);
  // The e-mail was marked read elsewhere (the conversation's automatic marking).
  void markAsRead();

 protected:
  // Makes the subviews; attaches none.
  AbstractEmailHeaderView();

  // Stores the e-mail and fills every subview from it; the from line names as many of the
  // `numPeopleOnThread` people as fit 350 points.
  virtual void populateWithEmail(const Email& email, uint64_t numPeopleOnThread);
  // The from line of the e-mail fitted to `maxWidth` in the header's default font: the label's font
  // and colour, its first " to " in the darkest grey. A line without " to " keeps one style.
  void populateFromLabelWithEmail(const Email& email, uint64_t numPeopleOnThread, uint64_t maxWidth);
  // The date label shows the long date, or the send state / short date.
  void updateDateUseLong(bool useLong);
  // Keeps the date label's text and sets its alignment.
  void setDateAlignment(kui::TextAlignment alignment);

 private:
  std::shared_ptr<EmailTextLabel> fromLabel_;
  std::shared_ptr<EmailTextLabel> dateLabel_;
  std::shared_ptr<kui::Button> expanderButton_;
  std::shared_ptr<EmailContactListView> toField_;
  std::shared_ptr<EmailContactListView> ccField_;
  std::shared_ptr<EmailContactListView> bccField_;
  std::shared_ptr<EmailContactListView> fromField_;
  std::shared_ptr<kui::Button> unreadButton_;
  std::string shorterDateString_;
  std::string longerDateString_;
  bool isRead_ = false;
  std::optional<Email> email_;
};

}  // namespace kestrun
