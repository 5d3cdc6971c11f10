// Accounts: the device's mail accounts, their aliases and the user's account associations. Change
// operations run on the core thread through the account manager, the user manager or the
// controller; read-outs answer at once on the caller's thread.
#include <utility>

#include "core/api/api.h"
#include "core/api/api_core.h"
#include "core/locales/texts.h"
#include "platform/localization/localization.h"

namespace libkestrun {

// Forwards account requests to the managers behind core_ and holds no account data itself. The
// operations that take completions capture their arguments by value and hand them to post, so a
// read made straight after such a call may still show the state before it. Those tasks also
// capture this, so the Api object must outlive whatever is queued. The remaining methods call a
// manager directly and return its answer, without checking or caching it here. Account data comes
// from the account manager, the user's associations from the user manager and the default account
// from the preference manager.
void Api::set_auto_auth_enabled_for_account(bool enabled, const std::string& account_id,
                                            UserActionSuccess success, UserActionFailure failure) {
  post([this, enabled, account_id, success, failure] {
    core_->managers.user_manager->setAutoAuthEnabledForAccount(enabled, account_id, success, failure);
  });
}

void Api::add_email_account(const std::string& address, const std::string& pass_token, EmailAccountType type,
                            const std::string& locale, AccountSuccess success, AccountFailure failure) {
  // The new account is the user's before the caller hears of it.
  AccountSuccess associated = [this, success](std::string account_id) {
    // Runs only on the success path: failure is handed over unwrapped, so a failed add leaves no
    // association from here. A success handler that looks up the association for this id is called
    // after this step, not before it.
    core_->managers.user_manager->addEmailAccountAssociation(account_id);
    // The caller may pass an empty completion. The wrapper itself is never empty, so the
    // association above is made in that case too.
    if (success) success(account_id);
  };
  // The wrapper is a local variable and the strings are references to the caller's, so the task
  // takes copies of them that last until it runs.
  post([this, address, pass_token, type, locale, associated, failure] {
    core_->managers.account_manager->addEmailAccount(address, pass_token, type, locale, associated, failure);
  });
}

// Success goes to the account manager unwrapped, so unlike add_email_account this adds no step of
// its own that records the association with the user manager.
void Api::associate_email_account(const std::string& account_id, AccountSuccess success,
                                  AccountFailure failure) {
  post([this, account_id, success, failure] {
    core_->managers.account_manager->associateEmailAccount(account_id, success, failure);
  });
}

// Identifies the account by address and type, not by account id, and passes success on unwrapped,
// so no association is added here as it is for a new account.
void Api::reauthorize_email_account(const std::string& address, const std::string& pass_token,
                                    EmailAccountType type, AccountSuccess success, AccountFailure failure) {
  post([this, address, pass_token, type, success, failure] {
    core_->managers.account_manager->reauthorizeEmailAccount(address, pass_token, type, success, failure);
  });
}

// Carries both fields in one task with one completion. Calling the two single-field variants below
// instead queues two tasks, each with its own success or failure, so one may succeed while the
// other fails.
void Api::update_email_account(const std::string& account_id, const std::string& name,
                               const std::string& description, AccountSuccess success,
                               AccountFailure failure) {
  post([this, account_id, name, description, success, failure] {
    core_->managers.account_manager->updateEmailAccount(account_id, name, description, success, failure);
  });
}

void Api::update_email_account_name(const std::string& account_id, const std::string& name,
                                    AccountSuccess success, AccountFailure failure) {
  post([this, account_id, name, success, failure] {
    core_->managers.account_manager->updateEmailAccountName(account_id, name, success, failure);
  });
}

void Api::update_email_account_description(const std::string& account_id, const std::string& description,
                                           AccountSuccess success, AccountFailure failure) {
  post([this, account_id, description, success, failure] {
    core_->managers.account_manager->updateEmailAccountDescription(account_id, description, success, failure);
  });
}

void Api::remove_email_account(const std::string& account_id, bool from_all_devices, AccountSuccess success,
                               AccountFailure failure) {
  post([this, account_id, from_all_devices, success, failure] {
    // Removal goes through the controller, whereas the other account changes here call the account
    // manager directly.
    core_->controller.remove_email_account(account_id, from_all_devices, success, failure);
  });
}

void Api::add_alias(const std::string& account_id, const std::string& address, AccountSuccess success,
                    AccountFailure failure) {
  post([this, account_id, address, success, failure] {
    core_->managers.account_manager->addEmailAlias(account_id, address, success, failure);
  });
}

void Api::remove_alias(const std::string& account_id, const std::string& address, AccountSuccess success,
                       AccountFailure failure) {
  post([this, account_id, address, success, failure] {
    core_->managers.account_manager->removeEmailAlias(account_id, address, success, failure);
  });
}

// Hands on the user manager's shared pointer without copying the associations here, so don't treat
// the result as a private snapshot.
std::shared_ptr<EmailAccountAssociations> Api::all_email_account_associations() {
  return core_->managers.user_manager->emailAccountAssociations();
}

std::shared_ptr<KSUserEmailAccountAssoc> Api::associated_email_account_for_account_id(
    const std::string& account_id) {
  return core_->managers.user_manager->associatedEmailAccountForAccountID(account_id);
}

bool Api::has_associated_accounts() { return core_->managers.user_manager->hasAssociatedAccounts(); }

EmailAccountList Api::all_primary_email_accounts() {
  return core_->managers.account_manager->allPrimaryEmailAccounts();
}

EmailAccountList Api::all_unique_email_accounts() {
  return core_->managers.account_manager->allUniqueEmailAccounts();
}

EmailAccountList Api::all_email_accounts_for_primary_account_id(const std::string& primary_id) {
  return core_->managers.account_manager->allEmailAccountsForPrimaryAccountID(primary_id);
}

EmailAccountList Api::all_secondary_email_accounts_for_primary_account_id(const std::string& primary_id) {
  return core_->managers.account_manager->allSecondaryEmailAccountsForPrimaryAccountID(primary_id);
}

std::shared_ptr<std::vector<std::string>> Api::all_account_ids() {
  return core_->managers.account_manager->allAccountIDs();
}

std::shared_ptr<std::vector<std::string>> Api::all_primary_account_ids() {
  return core_->managers.account_manager->allPrimaryAccountIDs();
}

std::shared_ptr<KSEmailAccount> Api::email_account_with_id(const std::string& account_id) {
  return core_->managers.account_manager->emailAccountWithID(account_id);
}

std::string Api::account_id_for_email_address(const std::string& address) {
  return core_->managers.account_manager->accountIDForEmailAddress(address);
}

std::string Api::email_address_for_account_id(const std::string& account_id) {
  return core_->managers.account_manager->emailAddressForAccountID(account_id);
}

// The optional lets a caller tell "no primary account" from an id, which the plain strings of the
// two lookups above can't express separately.
std::optional<std::string> Api::get_primary_account_id_for_email_address(const std::string& address) {
  return core_->managers.account_manager->getPrimaryAccountIDForEmailAddress(address);
}

std::shared_ptr<KSEmailAccount> Api::get_default_email_account() {
  return core_->managers.pref_manager->getDefaultAccount();
}

// Calls the preference manager directly, with no post and no completion, so the call has been made
// by the time this returns.
void Api::set_default_email_account(const std::string& account_id) {
  core_->managers.pref_manager->setDefaultAccount(account_id);
}

bool Api::has_accounts() { return core_->managers.account_manager->hasAccounts(); }

bool Api::has_email_address(const std::string& address) {
  return core_->managers.account_manager->hasEmailAddress(address);
}

// The count is unsigned, so test it before subtracting: with 0 secondary accounts, count - 1u
// gives 4294967295, not -1.
uint32_t Api::get_number_of_secondary_accounts_for_primary_account(const std::string& primary_id) {
  return core_->managers.account_manager->getNumberOfSecondaryAccountsForPrimaryAccount(primary_id);
}

// A query only: add_email_account doesn't consult it, so a caller that wants the limit respected
// up front has to ask first.
bool Api::can_add_a_new_account() { return core_->managers.account_manager->canAddANewAccount(); }

// Like the check above, this is separate from the change itself: add_alias forwards its request
// without calling it.
bool Api::can_add_secondary_to_primary_account(const std::string& primary_id) {
  return core_->managers.account_manager->canAddSecondaryToPrimaryAccount(primary_id);
}

// Takes the description first and the account id second, the reverse of
// update_email_account_description. Both are strings, so swapped arguments still compile.
bool Api::is_valid_description_for_account(const std::string& description, const std::string& account_id) {
  return core_->managers.account_manager->isValidDescription(description, account_id);
}

// Add, delete and edit errors share one enum but have separate title and message lookups, so pick
// the pair that matches the operation that failed.
std::string Api::get_alert_title_for_account_add_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertTitleForAccountAddError(error);
}

std::string Api::get_alert_message_for_account_add_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertMessageForAccountAddError(error);
}

std::string Api::get_alert_title_for_account_delete_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertTitleForAccountDeleteError(error);
}

std::string Api::get_alert_message_for_account_delete_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertMessageForAccountDeleteError(error);
}

std::string Api::get_alert_title_for_account_edit_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertTitleForAccountEditError(error);
}

std::string Api::get_alert_message_for_account_edit_error(AccountActionErrorType error) {
  return core_->managers.account_manager->getAlertMessageForAccountEditError(error);
}

// Called on the class rather than through core_, so this text and the message below need no
// manager instance.
std::string Api::get_alert_title_for_missing_spam() {
  return AccountStatusManager::getAlertTitleForMissingSpam();
}

std::string Api::get_alert_message_for_missing_spam() {
  return AccountStatusManager::getAlertMessageForMissingSpam();
}

std::string Api::get_title_for_account_type(EmailAccountType type) {
  // There is no default case, which lets compilers that check enum switches warn when a new
  // account type has no name here.
  switch (type) {
    case EmailAccountType::Gmail:
      return LOCALIZED_STRING(text::kGmail, "Name of the Gmail mail account");
    case EmailAccountType::ICloud:
      return LOCALIZED_STRING(text::kICloud, "Name of the iCloud mail account");
    case EmailAccountType::Office365:
      return LOCALIZED_STRING(text::kOffice365, "Name of the Office365 mail account");
    case EmailAccountType::Outlook:
      return LOCALIZED_STRING(text::kOutlook, "Name of the Outlook mail account");
    case EmailAccountType::Exchange:
      return LOCALIZED_STRING(text::kExchange, "Name of the Exchange mail account");
    case EmailAccountType::Yahoo:
      return LOCALIZED_STRING(text::kYahoo, "Name of the Yahoo! mail account");
  }
  // Reached by any value without a case above, so callers must be ready for an empty title.
  return "";
}

}  // namespace libkestrun
