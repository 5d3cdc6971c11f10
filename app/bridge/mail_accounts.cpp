// The user's mail accounts and their aliases: the changes that go to the server, the lists and
// lookups of the account manager, the device's limits and the texts of the failure alerts.
#include <limits>
#include <utility>

#include "app/bridge/lib_kestrun.h"

namespace kestrun {
namespace {

using libkestrun::EmailAccountType;

// Copies the core's list into values, one per entry and in the same order. The list is a pointer
// that may be null, and both null and an empty list come out as an empty vector, so callers cannot
// tell the two apart.
std::vector<EmailAccount> accountsOf(const libkestrun::EmailAccountList& accounts) {
  std::vector<EmailAccount> result;
  if (!accounts) return result;
  result.reserve(accounts->size());
  for (const auto& account : *accounts) result.emplace_back(account);
  return result;
}

// Turns a null pointer into nullopt, so that a present EmailAccount wraps a real object. The
// pointer comes by value and is moved on, which saves a copy.
std::optional<EmailAccount> accountOrNothing(std::shared_ptr<KSEmailAccount> account) {
  if (!account) return std::nullopt;
  return EmailAccount(std::move(account));
}

// Dereferencing yields a copy of the whole vector, so callers can change their ids without
// reaching the one the pointer shares. A null pointer gives an empty vector.
std::vector<std::string> idsOf(const std::shared_ptr<std::vector<std::string>>& ids) {
  return ids ? *ids : std::vector<std::string>();
}

}  // namespace

// Hands the address, token and type to the core together with two callbacks. Both blocks are moved
// into their wrappers, so the lambda can run only once with usable blocks. The changes down to
// removeAliasForAccount use the same pair of wrappers; nothing is returned, and the result comes
// through the blocks.
void Api::addEmailAccountForEmail(const std::string& address, const std::string& passToken, int32_t emailType,
                                  AccountSuccessBlock successBlock, AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // emailType has to be a number of EmailAccountType already, as the cast changes only the type.
    // harnvikLocale() is evaluated at this call, so the core gets what it returns at the moment
    // the account is added.
    return core.add_email_account(address, passToken, static_cast<EmailAccountType>(emailType),
                                  harnvikLocale(),
                                  cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                  cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::reauthorizeEmailAccountForEmail(const std::string& address, const std::string& passToken,
                                          int32_t emailType, AccountSuccessBlock successBlock,
                                          AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // Unlike addEmailAccountForEmail, no locale goes with this request; the address and not an
    // account id names the account.
    return core.reauthorize_email_account(address, passToken, static_cast<EmailAccountType>(emailType),
                                          cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                          cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::associateEmailAccountWithID(const std::string& accountID, AccountSuccessBlock successBlock,
                                      AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.associate_email_account(accountID,
                                        cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                        cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::updateEmailAccountForAccount(const std::string& accountID, const std::string& name,
                                       const std::string& description, AccountSuccessBlock successBlock,
                                       AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // name and description go over together, and neither is optional in the signature. All three
    // leading arguments are strings, so a change in their order would still compile.
    return core.update_email_account(accountID, name, description,
                                     cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                     cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::removeEmailAccount(const std::string& accountID, bool fromAllDevices,
                             AccountSuccessBlock successBlock, AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.remove_email_account(accountID, fromAllDevices,
                                     cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                     cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::addAliasForAccount(const std::string& accountID, const std::string& address,
                             AccountSuccessBlock successBlock, AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The account id comes first and the alias address second, both as strings, so a swap would
    // compile; removeAliasForAccount keeps the same order.
    return core.add_alias(accountID, address,
                          cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                          cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::removeAliasForAccount(const std::string& accountID, const std::string& address,
                                AccountSuccessBlock successBlock, AccountFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.remove_alias(accountID, address,
                             cAccountSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                             cAccountFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

void Api::setAutoAuthEnabled(bool enabled, const std::string& accountID, UserSuccessBlock successBlock,
                             UserFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    // The switch comes before the id here, and the result comes through user blocks rather than
    // account blocks, so the wrappers differ from those of the methods above.
    return core.set_auto_auth_enabled_for_account(
        enabled, accountID, cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
        cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

std::vector<EmailAccount> Api::allPrimaryEmailAccounts() {
  // The list from withCore is a temporary that lives until the whole return expression is done, so
  // accountsOf can take it by reference. The next three account lists go the same way.
  return accountsOf(
      withCore(__func__, [&](libkestrun::Api& core) { return core.all_primary_email_accounts(); }));
}

std::vector<EmailAccount> Api::allUniqueEmailAccounts() {
  return accountsOf(
      withCore(__func__, [&](libkestrun::Api& core) { return core.all_unique_email_accounts(); }));
}

std::vector<EmailAccount> Api::allEmailAccountsForPrimaryAccountID(const std::string& primaryID) {
  return accountsOf(withCore(__func__, [&](libkestrun::Api& core) {
    return core.all_email_accounts_for_primary_account_id(primaryID);
  }));
}

std::vector<EmailAccount> Api::allSecondaryEmailAccountsForPrimaryAccountID(const std::string& primaryID) {
  return accountsOf(withCore(__func__, [&](libkestrun::Api& core) {
    return core.all_secondary_email_accounts_for_primary_account_id(primaryID);
  }));
}

std::vector<std::string> Api::allAccountIDs() {
  // idsOf copies, so the result is a snapshot: ids the core adds later do not appear in it.
  return idsOf(withCore(__func__, [&](libkestrun::Api& core) { return core.all_account_ids(); }));
}

std::vector<std::string> Api::allPrimaryAccountIDs() {
  return idsOf(withCore(__func__, [&](libkestrun::Api& core) { return core.all_primary_account_ids(); }));
}

std::optional<EmailAccount> Api::emailAccountWithID(const std::string& accountID) {
  return accountOrNothing(
      withCore(__func__, [&](libkestrun::Api& core) { return core.email_account_with_id(accountID); }));
}

std::string Api::accountIDForEmailAddress(const std::string& address) {
  // Returns a plain string, so there is no separate value for an address without an account;
  // getPrimaryAccountIDForEmailAddress returns an optional and can say so.
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.account_id_for_email_address(address); });
}

std::optional<std::string> Api::getPrimaryAccountIDForEmailAddress(const std::string& address) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_primary_account_id_for_email_address(address);
  });
}

bool Api::hasAccounts() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.has_accounts(); });
}

int64_t Api::getNumberOfSecondaryAccountsForPrimaryAccount(const std::string& primaryID) {
  // Kept as uint32_t so that the answer with every bit set can be recognised before the number is
  // widened. In an int64_t it would be 4294967295, a large but ordinary count.
  const uint32_t count = withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_number_of_secondary_accounts_for_primary_account(primaryID);
  });
  // The core answers with every bit set for an id that names no primary account.
  if (count == std::numeric_limits<uint32_t>::max()) return -1;
  // Widening from uint32_t keeps the value, so 3 stays 3, and 0 means a primary account without
  // secondaries. Only the -1 above is negative, which lets callers test for less than zero.
  return count;
}

std::vector<UserEmailAccountAssoc> Api::allEmailAccountAssociations() {
  std::vector<UserEmailAccountAssoc> result;
  // The pointer is kept in a local so that the associations stay alive during the loop. A
  // range-for over a dereferenced temporary would, before C++23, lose the pointer before the first
  // pass.
  const std::shared_ptr<libkestrun::EmailAccountAssociations> associations =
      withCore(__func__, [&](libkestrun::Api& core) { return core.all_email_account_associations(); });
  if (!associations) return result;
  result.reserve(associations->size());
  for (const auto& association : *associations) result.emplace_back(association);
  return result;
}

std::optional<UserEmailAccountAssoc> Api::associatedEmailAccountForAccountID(const std::string& accountID) {
  std::shared_ptr<KSUserEmailAccountAssoc> association = withCore(__func__, [&](libkestrun::Api& core) {
    return core.associated_email_account_for_account_id(accountID);
  });
  // Same rule as accountOrNothing, which cannot serve here because it takes a KSEmailAccount
  // pointer: a null association becomes nullopt.
  if (!association) return std::nullopt;
  return UserEmailAccountAssoc(std::move(association));
}

bool Api::hasAssociatedAccounts() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.has_associated_accounts(); });
}

std::optional<EmailAccount> Api::getDefaultEmailAccount() {
  return accountOrNothing(
      withCore(__func__, [&](libkestrun::Api& core) { return core.get_default_email_account(); }));
}

void Api::setDefaultEmailAccount(const std::string& accountID) {
  // The method takes no block and returns nothing, so callers get no word from it on whether the
  // core accepted the id.
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_default_email_account(accountID); });
}

bool Api::canAddANewAccount() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.can_add_a_new_account(); });
}

bool Api::canAddSecondaryToPrimaryAccount(const std::string& primaryID) {
  return withCore(
      __func__, [&](libkestrun::Api& core) { return core.can_add_secondary_to_primary_account(primaryID); });
}

bool Api::isValidDescription(const std::string& description, const std::string& accountID) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    // The description is judged together with the account id, description first; both are strings
    // and a swap would compile.
    return core.is_valid_description_for_account(description, accountID);
  });
}

int64_t Api::getEmailCountForAccount(const std::string& accountID) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.get_email_count_for_account(accountID); });
}

int64_t Api::getNumberOfDeferredEmails() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_number_of_deferred_emails(); });
}

std::string Api::getTitleForAccountType(int32_t emailType) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_title_for_account_type(static_cast<EmailAccountType>(emailType));
  });
}

std::string Api::getAlertTitleForAccountAddError(KSAccountActionErrorType error) {
  // The error goes over without a cast, unlike the int account types. Title and message are
  // separate calls, so an alert needs both with the same error value. The add, delete and edit
  // methods each ask a different core function, so the pair has to come from the action that
  // failed.
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.get_alert_title_for_account_add_error(error); });
}

std::string Api::getAlertMessageForAccountAddError(KSAccountActionErrorType error) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.get_alert_message_for_account_add_error(error); });
}

std::string Api::getAlertTitleForAccountDeleteError(KSAccountActionErrorType error) {
  return withCore(
      __func__, [&](libkestrun::Api& core) { return core.get_alert_title_for_account_delete_error(error); });
}

std::string Api::getAlertMessageForAccountDeleteError(KSAccountActionErrorType error) {
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.get_alert_message_for_account_delete_error(error);
  });
}

std::string Api::getAlertTitleForAccountEditError(KSAccountActionErrorType error) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.get_alert_title_for_account_edit_error(error); });
}

std::string Api::getAlertMessageForAccountEditError(KSAccountActionErrorType error) {
  return withCore(
      __func__, [&](libkestrun::Api& core) { return core.get_alert_message_for_account_edit_error(error); });
}

std::string Api::getAlertTitleForMissingSpam() {
  // Unlike the texts above, this title and its message do not depend on an error value.
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_alert_title_for_missing_spam(); });
}

std::string Api::getAlertMessageForMissingSpam() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_alert_message_for_missing_spam(); });
}

}  // namespace kestrun
