// Value classes over a shared core object: a person (Contact), a mail account (EmailAccount), the
// user's link to a mail account (UserEmailAccountAssoc), a user list (List) and an auto-swipe rule
// (AutoSwipe). Each holds one shared pointer, which keeps the core object alive, and reads it on
// every call, so it sees every later change; it never writes to it. Core text comes through as it
// is ("" stays ""), except where a method says nothing stands for empty.
//
// Contact also names the keys of the participant objects the core writes (address -> person) and
// gives the two words the people texts use for the user.
//
// Threads: where the views use them, the main thread; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/record_values.h"
#include "app/bridge/triage_values.h"
#include "core/foundation/ks_email_account.h"
#include "core/foundation/ks_user_email_account_assoc.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_list.h"
#include "jsonette/json.h"

namespace kestrun {

class Contact {
 public:
  explicit Contact(std::shared_ptr<KSContact> contact) : contact_(std::move(contact)) {}

  // Keys of a person object and attributes of contact tokens.
  static const char* fullDisplayNameKey() { return "full_display_name"; }
  static const char* shortenedDisplayNameKey() { return "short_display_name"; }
  static const char* isCurrentUserKey() { return "is_current_user"; }
  static const char* sentAtKey() { return "sent_at"; }
  static const char* emailAddressKey() { return "email_address"; }
  static const char* contactEmailAddressAttribute() { return "address"; }
  static const char* contactNameAttribute() { return "name"; }
  // "Note to self" and "Me", localized.
  static std::string noteToSelfDisplayText();
  static std::string meShortDisplayName();

  std::string contactID() const { return contact_->contactID(); }
  std::string name() const { return contact_->name(); }
  std::string emailAddress() const { return contact_->emailAddress(); }
  std::string fullDisplayName() const { return contact_->fullDisplayName(); }
  std::string shortDisplayName() const { return contact_->shortDisplayName(); }
  bool isPriorityAccess() const { return contact_->isPriorityAccess(); }
  // The full display name alone when it is the address, else "Name <address>" (localized format).
  std::string formattedNameAndEmail() const;
  // {address: person} as the core describes the contact at `date` (seconds since 1970), the user's
  // own addresses as "Me" and "Note to self"; nullopt when the core's answer does not parse.
  std::optional<jsonette::Json> generateShortenedFromRepresentationWithDate(double date) const;

  const std::shared_ptr<KSContact>& core() const { return contact_; }

 private:
  std::shared_ptr<KSContact> contact_;
};

class EmailAccount {
 public:
  explicit EmailAccount(std::shared_ptr<KSEmailAccount> account) : account_(std::move(account)) {}

  std::string accountID() const { return account_->accountID; }
  std::string emailAddress() const { return account_->emailAddress; }
  // The primary account's id of an alias.
  std::string parentAccountID() const { return account_->parentAccountID; }
  std::string emailName() const { return account_->emailName; }
  std::string emailDescription() const { return account_->emailDescription; }
  // An `EmailAccountType`.
  int32_t emailType() const { return static_cast<int32_t>(account_->emailType); }
  bool authenticated() const { return account_->authenticated; }
  bool isDefault() const { return account_->isDefault; }
  bool hasSpam() const { return account_->hasSpam; }
  bool isPrimary() const { return account_->isPrimary; }
  // The account's name and address, as a draft's sender.
  EmailName emailNameRepresentation() const { return EmailName(account_->emailNameRepresentation()); }

 private:
  std::shared_ptr<KSEmailAccount> account_;
};

class UserEmailAccountAssoc {
 public:
  explicit UserEmailAccountAssoc(std::shared_ptr<KSUserEmailAccountAssoc> assoc) : assoc_(std::move(assoc)) {}

  std::string accountID() const { return assoc_->accountID; }
  std::string emailAddress() const { return assoc_->emailAddress; }
  int32_t emailType() const { return static_cast<int32_t>(assoc_->emailType); }
  bool associated() const { return assoc_->associated; }
  bool autoAuthorize() const { return assoc_->auto_authorize; }

 private:
  std::shared_ptr<KSUserEmailAccountAssoc> assoc_;
};

class List {
 public:
  explicit List(std::shared_ptr<KSList> list) : list_(std::move(list)) {}

  // "list_" followed by the name.
  std::string listID() const { return list_->listID(); }
  std::string name() const { return list_->name(); }
  int32_t listCount() const { return list_->listCount(); }

 private:
  std::shared_ptr<KSList> list_;
};

class AutoSwipe {
 public:
  explicit AutoSwipe(std::shared_ptr<KSAutoSwipe> rule) : rule_(std::move(rule)) {}

  std::string autoSwipeID() const { return rule_->autoSwipeID(); }
  // The person's name for a sender or recipient rule, the stored text of a conversation rule.
  std::string auxiliaryInfo() const { return rule_->auxiliaryInfo(); }
  std::string listName() const { return rule_->listName(); }
  // What the rule matches: the address of a sender or recipient rule.
  std::string value() const { return rule_->value(); }
  int32_t count() const { return rule_->count(); }
  // nullopt when the stored text is empty or not JSON.
  std::optional<jsonette::Json> deferralData() const;
  int32_t deferralType() const { return static_cast<int32_t>(rule_->deferralType()); }
  // 30 conversation, 31 sender, 32 recipient.
  int32_t field() const { return static_cast<int32_t>(rule_->field()); }
  // The item state matching items move to.
  ItemState itemState() const { return rule_->itemState(); }
  // An `AutoSwipeRuleState`.
  int32_t state() const { return static_cast<int32_t>(rule_->state()); }
  // Each nullopt when the core's text is empty.
  std::optional<std::string> formattedToolTipString() const;
  // The tool tip on one line: each line feed a blank.
  std::optional<std::string> toolTipString() const;
  std::optional<std::string> bannerText() const;
  std::optional<std::string> canonicalDescription() const;
  // The person's name alone, and the name with the address.
  std::optional<std::string> shortIdentifierString() const;
  std::optional<std::string> identifierString() const;

 private:
  std::shared_ptr<KSAutoSwipe> rule_;
};

}  // namespace kestrun
