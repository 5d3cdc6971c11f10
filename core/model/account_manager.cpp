/*
 * Forwards free functions to the process's one AccountManager, so that callers need no pointer to
 * it. account_manager_set_instance installs the manager, and the other public functions each look
 * it up anew, so two calls in a row may reach different managers. Plain queries and commands go
 * through accountManagerInstance.call, and those that return a list or set turn a null answer into
 * an empty one. Requests that report through callbacks fetch the manager with manager_or_fail
 * instead, because without a manager they must still answer their caller.
 */
#include "core/model/account_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {

// Visible in this file only, and written only by account_manager_set_instance. A request made
// before a manager is installed ends in its failure callback.
ProcessInstance<AccountManager> accountManagerInstance;

// Callers walk these answers: without a manager there is no account, not no answer.
template <class T>
std::shared_ptr<T> or_empty(std::shared_ptr<T> answer) {
  return answer ? answer : std::make_shared<T>();
}

// The instance, or empty after failing the request: a caller waits for one of its callbacks.
std::shared_ptr<AccountManager> manager_or_fail(const AccountFailure& failure) {
  // The shared_ptr keeps this manager alive until the caller's request has returned, even if
  // another one is installed meanwhile.
  std::shared_ptr<AccountManager> manager = accountManagerInstance.get();
  // Runs on the calling thread, before the request function returns. A caller must therefore be
  // ready for the callback during its own call, for example by not holding a lock that the
  // callback takes. An empty failure is skipped, since calling an empty std::function throws; such
  // a caller learns nothing.
  if (!manager && failure) failure(AccountActionErrorType::NoConnection);
  return manager;
}

}  // namespace

// `setter` is handed on as a bare address and is not dereferenced here.
void account_manager_set_instance(std::shared_ptr<AccountManager> manager, const void* setter) {
  accountManagerInstance.set(std::move(manager), setter);
}

std::string account_manager_get_device_id() {
  return accountManagerInstance.call(&AccountManager::getDeviceId);
}

EmailAccountList account_manager_all_email_accounts() {
  return or_empty(accountManagerInstance.call(&AccountManager::allEmailAccounts));
}

EmailAccountList account_manager_all_primary_email_accounts() {
  return or_empty(accountManagerInstance.call(&AccountManager::allPrimaryEmailAccounts));
}

// An empty list does not tell an unknown primary id from a missing answer, as or_empty gives the
// same result for a null pointer.
EmailAccountList account_manager_all_email_accounts_for_primary_account_id(const std::string& primaryID) {
  return or_empty(
      accountManagerInstance.call(&AccountManager::allEmailAccountsForPrimaryAccountID, primaryID));
}

EmailAccountList account_manager_all_secondary_email_accounts_for_primary_account_id(
    const std::string& primaryID) {
  return or_empty(
      accountManagerInstance.call(&AccountManager::allSecondaryEmailAccountsForPrimaryAccountID, primaryID));
}

std::shared_ptr<std::vector<std::string>> account_manager_all_account_ids() {
  return or_empty(accountManagerInstance.call(&AccountManager::allAccountIDs));
}

std::shared_ptr<std::vector<std::string>> account_manager_all_primary_account_ids() {
  return or_empty(accountManagerInstance.call(&AccountManager::allPrimaryAccountIDs));
}

bool account_manager_has_accounts() { return accountManagerInstance.call(&AccountManager::hasAccounts); }

bool account_manager_has_email_address(const std::string& address) {
  return accountManagerInstance.call(&AccountManager::hasEmailAddress, address);
}

bool account_manager_is_address_of_primary_account(const std::string& address, const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::isAddressOfPrimaryAccount, address, primaryID);
}

std::string account_manager_email_address_for_account_id(const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::emailAddressForAccountID, accountID);
}

std::string account_manager_account_id_for_email_address(const std::string& address) {
  return accountManagerInstance.call(&AccountManager::accountIDForEmailAddress, address);
}

std::string account_manager_account_id_for_email_address_in_primary_account(const std::string& address,
                                                                            const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::accountIDForEmailAddressInPrimaryAccount, address,
                                     primaryID);
}

// The optional can tell "no value" from an empty id, which the plain string of
// account_manager_account_id_for_email_address cannot. Check it before use.
std::optional<std::string> account_manager_get_primary_account_id_for_email_address(
    const std::string& address) {
  return accountManagerInstance.call(&AccountManager::getPrimaryAccountIDForEmailAddress, address);
}

std::string account_manager_primary_account_id_for_account_id(const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::primaryAccountIDForAccountID, accountID);
}

// The raw pointer is passed on as it comes: no reference is taken or released here, and a null is
// not replaced as it is for the lists. Callers must check it before walking it.
json_t* account_manager_aliases_json_for_account(const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::aliasesJsonForAccount, primaryID);
}

json_t* account_manager_alias_json(const std::string& address) {
  return accountManagerInstance.call(&AccountManager::aliasJson, address);
}

// Here or_empty makes an empty unordered_set, so a membership test on the result needs no null
// check.
std::shared_ptr<std::unordered_set<std::string>> account_manager_addresses_for_primary_account(
    const std::string& primaryID) {
  return or_empty(accountManagerInstance.call(&AccountManager::addressesForPrimaryAccount, primaryID));
}

json_t* account_manager_account_json(const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::accountJson, accountID);
}

bool account_manager_is_account_authenticated(const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::isAccountAuthenticated, accountID);
}

std::string account_manager_first_account_id() {
  return accountManagerInstance.call(&AccountManager::firstAccountID);
}

std::string account_manager_first_authenticated_account_id() {
  return accountManagerInstance.call(&AccountManager::firstAuthenticatedAccountID);
}

// Not wrapped in or_empty, which would turn a null into a blank account that looks real. A null
// pointer reaches the caller, who must check it; the same holds for the other functions that
// return a single account.
std::shared_ptr<KSEmailAccount> account_manager_email_account_with_id(const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::emailAccountWithID, accountID);
}

std::shared_ptr<KSEmailAccount> account_manager_secondary_account_with_address(const std::string& address,
                                                                               const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::secondaryAccountWithAddress, address, primaryID);
}

// The answer holds only for the moment of the call. A later add looks the manager up again and
// reports its own outcome, so this check does not replace handling the failure callback.
bool account_manager_can_add_a_new_account() {
  return accountManagerInstance.call(&AccountManager::canAddANewAccount);
}

bool account_manager_can_add_secondary_to_primary_account(const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::canAddSecondaryToPrimaryAccount, primaryID);
}

uint32_t account_manager_get_number_of_secondary_accounts_for_primary_account(const std::string& primaryID) {
  return accountManagerInstance.call(&AccountManager::getNumberOfSecondaryAccountsForPrimaryAccount,
                                     primaryID);
}

std::shared_ptr<KSEmailAccount> account_manager_get_default_account() {
  return accountManagerInstance.call(&AccountManager::getDefaultAccount);
}

bool account_manager_is_valid_description(const std::string& description, const std::string& accountID) {
  return accountManagerInstance.call(&AccountManager::isValidDescription, description, accountID);
}

// Returns nothing and takes no callback, so the caller is not told whether the change was made.
// The same goes for the signature, invalidate, authorized and remove-locally calls.
void account_manager_set_default_account(const std::string& accountID) {
  accountManagerInstance.call(&AccountManager::setDefaultAccount, accountID);
}

void account_manager_set_email_signature(const std::string& accountID, const std::string& signature) {
  accountManagerInstance.call(&AccountManager::setEmailSignature, accountID, signature);
}

void account_manager_add_email_account(const std::string& address, const std::string& passToken,
                                       EmailAccountType type, const std::string& locale,
                                       AccountSuccess success, AccountFailure failure) {
  // manager_or_fail takes failure by const reference, so the callback is still whole when it is
  // moved into the manager below. Moving it any earlier would leave nothing to report with.
  // Without a manager, success is dropped uncalled.
  if (auto manager = manager_or_fail(failure)) {
    manager->addEmailAccount(address, passToken, type, locale, std::move(success), std::move(failure));
  }
}

void account_manager_reauthorize_email_account(const std::string& address, const std::string& passToken,
                                               EmailAccountType type, AccountSuccess success,
                                               AccountFailure failure) {
  if (auto manager = manager_or_fail(failure)) {
    // Both callbacks are given away here, so neither may be used after this call. From here on it
    // is the manager that has to report the outcome.
    manager->reauthorizeEmailAccount(address, passToken, type, std::move(success), std::move(failure));
  }
}

void account_manager_update_email_account(const std::string& accountID, const std::string& name,
                                          const std::string& description, AccountSuccess success,
                                          AccountFailure failure) {
  if (auto manager = manager_or_fail(failure)) {
    manager->updateEmailAccount(accountID, name, description, std::move(success), std::move(failure));
  }
}

void account_manager_add_email_alias(const std::string& primaryID, const std::string& address,
                                     AccountSuccess success, AccountFailure failure) {
  // Same pattern as for whole accounts: a missing manager gives NoConnection, the code that also
  // stands for a lost connection, so the callback cannot tell the two apart.
  if (auto manager = manager_or_fail(failure)) {
    manager->addEmailAlias(primaryID, address, std::move(success), std::move(failure));
  }
}

void account_manager_remove_email_alias(const std::string& primaryID, const std::string& address,
                                        AccountSuccess success, AccountFailure failure) {
  if (auto manager = manager_or_fail(failure)) {
    manager->removeEmailAlias(primaryID, address, std::move(success), std::move(failure));
  }
}

void account_manager_invalidate_account(const std::string& accountID) {
  accountManagerInstance.call(&AccountManager::invalidateAccount, accountID);
}

// `aliases` is forwarded as a raw pointer with its reference count untouched here, so who releases
// it is a matter between the caller and handleAccountAuthorized.
void account_manager_handle_account_authorized(const std::string& accountID, const std::string& name,
                                               const std::string& description, json_t* aliases) {
  accountManagerInstance.call(&AccountManager::handleAccountAuthorized, accountID, name, description,
                              aliases);
}

void account_manager_remove_account_locally(const std::string& accountID) {
  accountManagerInstance.call(&AccountManager::removeAccountLocally, accountID);
}

// Takes the code that an AccountFailure callback received. The add, delete and edit functions
// accept the same enum, so the compiler cannot catch a mix-up: the caller must pick the title and
// message of the operation that failed.
std::string account_manager_get_alert_title_for_account_add_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertTitleForAccountAddError, error);
}

std::string account_manager_get_alert_message_for_account_add_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertMessageForAccountAddError, error);
}

std::string account_manager_get_alert_title_for_account_delete_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertTitleForAccountDeleteError, error);
}

std::string account_manager_get_alert_message_for_account_delete_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertMessageForAccountDeleteError, error);
}

std::string account_manager_get_alert_title_for_account_edit_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertTitleForAccountEditError, error);
}

std::string account_manager_get_alert_message_for_account_edit_error(AccountActionErrorType error) {
  return accountManagerInstance.call(&AccountManager::getAlertMessageForAccountEditError, error);
}

}  // namespace libkestrun
