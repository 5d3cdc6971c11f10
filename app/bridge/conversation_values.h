// Value classes of conversations, each over one shared core object that it reads on every call and
// never writes: Item (a conversation in a triage state), Email (one e-mail) and ConvoItem (one row
// of a conversation view, an e-mail or a draft). Core text comes through as it is ("" stays "").
//
// Times: Item's dates keep the fraction of a second (seconds since 1970); Email's createdAt is whole
// seconds, the milliseconds divided as integers; ConvoItem gives the core's milliseconds.
//
// Participants: threadSenders and threadReceivers are the core's objects from address to person
// (keys in shared_values.h); the texts built from them are people_text.h's.
//
// Threads: the main thread, where the views use them; no locks. Email keeps one cache, its parsed
// stylings, shared by its copies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/record_values.h"
#include "app/bridge/shared_values.h"
#include "app/bridge/triage_values.h"
#include "core/model/ks_convo_item.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "jsonette/json.h"
#include "ui/kit/font.h"

namespace kestrun {

class Email;

class Item {
 public:
  explicit Item(std::shared_ptr<KSItem> item) : item_(std::move(item)) {}

  std::string itemID() const { return item_->itemID(); }
  std::string accountID() const { return item_->accountID(); }
  int32_t type() const { return static_cast<int32_t>(item_->type()); }
  ItemState state() const { return item_->state(); }
  // The subject, or "(No Subject)" localized.
  std::string threadSubject() const { return item_->threadSubject(); }
  // Whether the conversation has a subject of its own (threadSubject is then that subject).
  bool hasSubject() const { return !item_->subject().empty(); }
  std::string previewText() const { return item_->previewText(); }
  double threadTimestamp() const;
  double modifiedAt() const;
  double remindAt() const;
  bool threadHasAttachments() const { return item_->threadHasAttachments(); }
  bool threadHasDrafts() const { return item_->threadHasDrafts(); }
  bool threadHasEmails() const { return item_->threadHasEmails(); }
  bool threadRead() const { return item_->threadRead(); }
  bool threadStarred() const { return item_->threadStarred(); }
  bool deferRead() const { return item_->deferRead(); }
  // The number of e-mails.
  int32_t threadCount() const { return item_->threadCount(); }
  // Address -> person; nullopt when the stored text is empty or not JSON.
  std::optional<jsonette::Json> threadSenders() const;
  std::optional<jsonette::Json> threadReceivers() const;
  int32_t deferralType() const { return static_cast<int32_t>(item_->deferralType()); }
  std::string deferralSubtext() const { return item_->deferralSubtext(); }
  int32_t autoSwipeField() const { return static_cast<int32_t>(item_->autoSwipeField()); }
  ItemState autoSwipeItemState() const { return item_->autoSwipeItemState(); }
  AutoSwipeState autoSwipeState() const { return item_->autoSwipeState(); }
  // Kept in memory only; empty until populated.
  std::string searchContents() const { return item_->searchContents(); }
  std::string searchID() const { return item_->searchID(); }
  int32_t searchMatchScore() const { return item_->searchMatchScore(); }
  std::string syncData() const { return item_->syncData(); }
  std::optional<List> list() const;
  std::optional<AutoSwipe> autoSwipe() const;
  // In the core's order.
  std::vector<Email> emails() const;
  bool shouldShowBanner() const { return item_->shouldShowBanner(); }
  // Local search: populate first, then score; the score is read back through searchMatchScore.
  // An item not populated scores as if every text were empty.
  void populateSearchContentsInMemoryProperties() const { item_->populateSearchContentsInMemoryProperties(); }
  void scoreItemForSearchTerms(const std::vector<std::string>& terms) const {
    item_->scoreItemForSearchTerms(terms);
  }

  // Every participant's name, senders and receivers together (a receiver's entry replacing a
  // sender's of the same address).
  std::string allThreadParticipantsString() const;
  // How many people take part: the distinct addresses of the senders and receivers.
  uint64_t numberOfThreadParticipants() const { return allThreadParticipants().size(); }
  // The participants line of an inbox row, fitted to `maxWidth` in `font`: a suggested sender or
  // recipient rule names its person ("From %@", "To %@"); a conversation with drafts names the
  // people other than the account's own ("Draft to ", "Draft to self", "Draft"); otherwise the
  // senders and recipients.
  std::string threadParticipantsWithFont(const kui::Font& font, double maxWidth) const;
  // The addresses by "sent_at" ascending (missing counts 0, ties keep key order), and by case-
  // insensitive comparison.
  static std::vector<std::string> contactsInOrder(const std::optional<jsonette::Json>& people);
  static std::vector<std::string> contactsInAlphabeticalOrder(const std::optional<jsonette::Json>& people);
  std::vector<std::string> sendingEmailAddressesInOrder() const { return contactsInOrder(threadSenders()); }
  std::vector<std::string> recipientEmailAddressesInOrder() const {
    return contactsInOrder(threadReceivers());
  }
  std::vector<std::string> sendingEmailAddressesInAlphabeticalOrder() const {
    return contactsInAlphabeticalOrder(threadSenders());
  }
  std::vector<std::string> recipientEmailAddressesInAlphabeticalOrder() const {
    return contactsInAlphabeticalOrder(threadReceivers());
  }

  const std::shared_ptr<KSItem>& core() const { return item_; }

 private:
  // The senders and receivers by address, a receiver's entry replacing a sender's.
  jsonette::Json::object allThreadParticipants() const;

  std::shared_ptr<KSItem> item_;
};

// Where an e-mail the user sends stands: sending, sent, waiting to send, or failed. The core's
// type, as its rows store it.
using EmailSendState = libkestrun::EmailSendState;

class Email {
 public:
  explicit Email(std::shared_ptr<KSEmail> email) : email_(std::move(email)) {}

  std::string accountID() const { return email_->accountID(); }
  std::string emailID() const { return email_->get_EMAILID(); }
  // The subject, or "(No Subject)" localized.
  std::string emailSubject() const { return email_->emailSubject(); }
  // The two bodies are the core e-mail's own texts, not copies: a body may be tens of megabytes. A
  // reference is valid while the core e-mail lives and that column is not set again. This value and
  // its copies may be the core e-mail's only holders (a lookup's value is): a reference taken from
  // a temporary value is valid only to the end of the full expression.
  // The new part of the e-mail (KSEmail::emailConversation; its fallbacks live on).
  const std::string& emailConversation() const { return email_->emailConversation(); }
  bool conversationIsHTML() const { return email_->get_CONVERSATIONISHTML(); }
  const std::string& fullBody() const { return email_->get_FULLBODY(); }
  bool fullBodyIsHTML() const { return email_->get_FULLBODYISHTML(); }
  bool hasFullBody() const { return email_->get_HASFULLBODY(); }
  bool hasAttachments() const { return email_->get_HASATTACHMENTS(); }
  bool read() const { return email_->get_READ(); }
  bool sent() const { return email_->get_SENT(); }
  bool starred() const { return email_->get_STARRED(); }
  EmailSendState sendState() const { return email_->sendState(); }
  std::string preview() const { return email_->get_PREVIEW(); }
  // Whole seconds since 1970.
  double createdAt() const;
  bool isForward() const { return email_->isForward(); }
  // The stored stylings parsed on the first call (text that does not parse gives an empty array)
  // and the same array ever after, even when the row changes.
  std::shared_ptr<const jsonette::Json::array> parsedServerStylings() const;
  std::optional<Item> parentItem() const;
  // Whether the e-mail lies in a conversation in spam, where nothing of it may reach the network:
  // a remote load would confirm the address to its sender.
  bool isInSpam() const;
  std::optional<Contact> from() const;
  // Without a defined order.
  std::vector<Contact> to() const { return contacts(email_->to()); }
  std::vector<Contact> cc() const { return contacts(email_->cc()); }
  std::vector<Contact> bcc() const { return contacts(email_->bcc()); }
  // The from-label of the e-mail in a conversation of `numPeopleOnThread` people: the sender and
  // its recipients, the user named at most once.
  std::string emailFromLabelWithFont(const kui::Font& font, double maxWidth, int32_t numPeopleOnThread) const;
  std::string generateReplySubject() const { return email_->generateReplySubject(); }
  std::string generateForwardSubject() const { return email_->generateForwardSubject(); }
  // The quoted-reply header, the sender as a mailto link; `plainText` changes nothing.
  std::string generateReplyBodyText(bool plainText) const;
  std::optional<EmailAccount> generateUserResponseFromEmailAccount() const;
  // In the core's order.
  std::vector<Contact> generateToContactsForEmailReply(const std::string& ownAddress) const {
    return contacts(email_->generateToContactsForEmailReply(ownAddress));
  }
  std::vector<Contact> generateCcContactsForEmailReply(const std::string& ownAddress) const {
    return contacts(email_->generateCcContactsForEmailReply(ownAddress));
  }

  const std::shared_ptr<KSEmail>& core() const { return email_; }

 private:
  static std::vector<Contact> contacts(const KSEmail::Contacts& list);

  std::shared_ptr<KSEmail> email_;
  // Filled on the first read; the holder is shared by copies so they return the same array.
  std::shared_ptr<std::shared_ptr<const jsonette::Json::array>> parsedStylings_ =
      std::make_shared<std::shared_ptr<const jsonette::Json::array>>();
};

class ConvoItem {
 public:
  explicit ConvoItem(std::shared_ptr<KSConvoItem> convoItem) : convoItem_(std::move(convoItem)) {}

  // The draft id or the e-mail id.
  std::string convoItemId() const { return convoItem_->convoItemId(); }
  std::string subject() const { return convoItem_->subject(); }
  // The draft's content or the e-mail's conversation text.
  const std::string& conversation() const { return convoItem_->conversation(); }
  // Milliseconds since 1970.
  uint64_t createdAt() const { return convoItem_->createdAt(); }
  uint64_t modifiedAt() const { return convoItem_->modifiedAt(); }
  bool isDraft() const { return convoItem_->type() == KSConvoItem::kDraft; }
  bool isEmail() const { return convoItem_->type() == KSConvoItem::kEmail; }
  // A copy of the draft of a draft row; nothing for an e-mail row.
  std::optional<Draft> getDraft() const;
  // The e-mail of an e-mail row; nothing for a draft row.
  std::optional<Email> getEmail() const;

 private:
  std::shared_ptr<KSConvoItem> convoItem_;
};

}  // namespace kestrun
