// The operations that change accounts with the server's consent, the import of server account
// documents, and what the server reports about accounts.
//
// A request checks its arguments and the records (taking the lock for each look-up on its own, so
// records may change before the reply), sends one request through the account server client, and
// its reply looks the records up again. A server account document is a jansson object with
// "account_id", "data" (the address), "name", "description", "type" and "aliases" ([{"address"}]).
#include <algorithm>
#include <set>

#include "brelt/uuid.h"
#include "core/accounts/account_manager_impl.h"
#include "core/services/sanity.h"
#include "core/sync/server_client.h"

namespace libkestrun {

using jsonette::Json;
using FailureCode = KSServerClientAccountModifyFailureType;

namespace {

// The choice between the two request forms of the account server client. Refused is decided
// locally: addEmailAccount and reauthorizeEmailAccount report InvalidRequest for it and send
// nothing.
enum class Credential { AccessCode, Password, Refused };

// Gmail, Office365 and Outlook sign in with an access code, iCloud and Yahoo! with a password;
// Exchange and every number outside the known kinds cannot be added.
Credential credentialFor(EmailAccountType type) {
  switch (type) {
    case EmailAccountType::Gmail:
    case EmailAccountType::Office365:
    case EmailAccountType::Outlook:
      return Credential::AccessCode;
    case EmailAccountType::ICloud:
    case EmailAccountType::Yahoo:
      return Credential::Password;
    default:
      return Credential::Refused;
  }
}

// A null document, a missing key and a value that is not a string all come out as "", since
// jansson returns null for each of them. Callers therefore test for empty instead of checking the
// document's shape first. The result is a copy, so it may outlive the document.
std::string stringMember(json_t* document, const char* key) {
  const char* value = json_string_value(json_object_get(document, key));
  return value ? value : "";
}

// Adapts the caller's failure callback to the client's failure code. Because the requests here go
// through it, the trace written for a time-out happens once, in toAccountActionErrorType, and not
// in each operation.
internal::AccountRequestFailure mapped(AccountFailure failure) {
  return [failure = std::move(failure)](FailureCode code) { failure(toAccountActionErrorType(code)); };
}

}  // namespace

AccountActionErrorType toAccountActionErrorType(FailureCode code) {
  switch (code) {
    case FailureCode::Refused:
      return AccountActionErrorType::RejectedByProvider;
    case FailureCode::ImapFoldersDisabled:
      return AccountActionErrorType::ImapFoldersDisabled;
    case FailureCode::Timeout:
      // A request the server never answered is worth a look at the trace.
      sanity::log("AccountManager timeout");
      sanity::upload();
      return AccountActionErrorType::TimedOut;
    case FailureCode::NoSuchAccount:
      return AccountActionErrorType::NoSuchAccount;
    // Codes without a case of their own, including ones added to the enum later, reach the user as
    // a plain rejection.
    default:
      return AccountActionErrorType::Rejected;
  }
}

// The checks run in order and the first that fails decides the error, so an address already
// present is reported as AlreadyAdded even when the device is full or offline. A null failure
// callback ends the call silently, because there is nobody to report to. Nothing is stored until
// the server replies.
void AccountManagerImpl::addEmailAccount(const std::string& address, const std::string& passToken,
                                         EmailAccountType type, const std::string& locale,
                                         AccountSuccess success, AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (_accountExists("", address)) return failure(AccountActionErrorType::AlreadyAdded);
  if (!canAddANewAccount()) return failure(AccountActionErrorType::AccountLimitReached);
  if (!internal::server_client_is_connected()) return failure(AccountActionErrorType::NoConnection);
  const Credential credential = credentialFor(type);
  if (credential == Credential::Refused) return failure(AccountActionErrorType::InvalidRequest);

  // The success and failure callbacks are copied because both outcomes stay open after sending:
  // mapped(failure) serves a failed request, while _accountAdded needs failure as well for a reply
  // that names no account.
  auto reply = [self = shared_from_this(), success, failure](json_t* document) {
    self->_accountAdded(document, success, failure);
  };
  if (credential == Credential::AccessCode) {
    // The address is not sent here. It served the duplicate check above, and the stored address
    // comes from the "data" member of the reply, so the two can differ if the user signed in to
    // another mailbox.
    internal::account_server_client_add_email_account_with_access_code(passToken, type, locale, reply,
                                                                       mapped(failure));
  } else {
    internal::account_server_client_add_email_account_with_password(address, passToken, type, locale, reply,
                                                                    mapped(failure));
  }
}

// Takes an account by its server id, without a credential. There is no check for an id already
// stored: in that case _accountFromDoc replaces the record and carries its local state over.
void AccountManagerImpl::associateEmailAccount(const std::string& accountID, AccountSuccess success,
                                               AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (!canAddANewAccount()) return failure(AccountActionErrorType::AccountLimitReached);
  if (!internal::server_client_is_connected()) return failure(AccountActionErrorType::NoConnection);
  internal::account_server_client_associate_account(
      accountID,
      [self = shared_from_this(), success, failure](json_t* document) {
        self->_accountAdded(document, success, failure);
      },
      mapped(failure));
}

// Common end of addEmailAccount and associateEmailAccount, run when the reply arrives. The lock
// covers only the import; the callbacks run after it is released because they may call back into
// the manager, whose mutex is not recursive.
void AccountManagerImpl::_accountAdded(json_t* document, const AccountSuccess& success,
                                       const AccountFailure& failure) {
  std::string accountID;
  {
    Guard lock(_mutex);
    accountID = _accountFromDoc(lock, document, true);
  }
  // A reply that names no account cannot be stored; the add did not happen as far as we know.
  if (accountID.empty()) return failure(AccountActionErrorType::Rejected);
  post(kAddedNotification, Json(accountID));
  success(accountID);
}

// Renews the credentials of a stored account. The address is used to find the primary account, and
// the request then names that account by id, so it does not depend on the address afterwards.
void AccountManagerImpl::reauthorizeEmailAccount(const std::string& address, const std::string& passToken,
                                                 EmailAccountType type, AccountSuccess success,
                                                 AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (!_accountExists("", address)) return failure(AccountActionErrorType::NoSuchAccount);
  // An empty token is answered locally with the same error that a refusal by the provider gives,
  // so the caller can ask the user to sign in again without a round trip.
  if (passToken.empty()) return failure(AccountActionErrorType::RejectedByProvider);
  const std::optional<std::string> primaryID = getPrimaryAccountIDForEmailAddress(address);
  // The test of primaryID also guards the dereference below: this is a second look-up under its
  // own lock, and the account may have gone since _accountExists found it.
  if (!internal::server_client_is_connected() || !primaryID) {
    return failure(AccountActionErrorType::NoConnection);
  }
  const Credential credential = credentialFor(type);
  if (credential == Credential::Refused) return failure(AccountActionErrorType::InvalidRequest);

  const std::string accountID = *primaryID;
  auto reply = [self = shared_from_this(), accountID, success](json_t*) {
    {
      Guard lock(self->_mutex);
      // The record is looked up again by id since it may have been replaced or removed while the
      // request ran. The flag and the entry in _authenticatedAccountIDs must change together,
      // under one lock, or the index would disagree with the records.
      if (Record record = self->_findAccount(lock, accountID, false)) {
        record->authenticated = true;
        self->_authenticatedAccountIDs.insert(accountID);
        self->saveAccounts(lock);
      }
    }
    self->post(kModifiedNotification, Json(accountID));
    success(accountID);
  };
  if (credential == Credential::AccessCode) {
    internal::account_server_client_reauthorize_email_account_with_access_code(accountID, passToken, reply,
                                                                               mapped(failure));
  } else {
    internal::account_server_client_reauthorize_email_account_with_password(accountID, passToken, reply,
                                                                            mapped(failure));
  }
}

// Sets both texts at once; updateEmailAccountName and updateEmailAccountDescription come through
// here with the other text filled in. The id must be that of a primary record, since
// _accountExists does not accept an alias's id. Local records change only once the server has
// agreed.
void AccountManagerImpl::updateEmailAccount(const std::string& accountID, const std::string& name,
                                            const std::string& description, AccountSuccess success,
                                            AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (!_accountExists(accountID, "")) return failure(AccountActionErrorType::NoSuchAccount);
  if (!internal::server_client_is_connected()) return failure(AccountActionErrorType::NoConnection);
  internal::account_server_client_update_email_account(
      accountID, name, description,
      [self = shared_from_this(), accountID, name, description, success](json_t*) {
        {
          Guard lock(self->_mutex);
          if (Record record = self->_findAccount(lock, accountID, false)) {
            record->emailName = name;
            record->emailDescription = description;
            // Aliases carry copies of their primary account's name and description, made in
            // _createSecondaryAccount, so they have to be rewritten here or they would go on
            // showing the old texts.
            for (const auto& [id, alias] : self->_accounts) {
              if (!alias->isPrimary && alias->parentAccountID == accountID) {
                alias->emailName = name;
                alias->emailDescription = description;
              }
            }
            self->saveAccounts(lock);
          }
        }
        self->post(kModifiedNotification, Json(accountID));
        success(accountID);
      },
      mapped(failure));
}

// The update request carries name and description together, so the stored description is read
// first and sent back unchanged. Sending an empty one instead would erase it on the server and,
// through the reply, in the records.
void AccountManagerImpl::updateEmailAccountName(const std::string& accountID, const std::string& name,
                                                AccountSuccess success, AccountFailure failure) {
  if (!failure) return;
  std::string description;
  {
    Guard lock(_mutex);
    Record record = _findAccount(lock, accountID, false);
    if (!record) return failure(AccountActionErrorType::NoSuchAccount);
    description = record->emailDescription;
  }
  updateEmailAccount(accountID, name, description, std::move(success), std::move(failure));
}

// Counterpart of updateEmailAccountName: the stored name is sent along with the new description so
// that it survives the update.
void AccountManagerImpl::updateEmailAccountDescription(const std::string& accountID,
                                                       const std::string& description, AccountSuccess success,
                                                       AccountFailure failure) {
  if (!failure) return;
  std::string name;
  {
    Guard lock(_mutex);
    Record record = _findAccount(lock, accountID, false);
    if (!record) return failure(AccountActionErrorType::NoSuchAccount);
    name = record->emailName;
  }
  updateEmailAccount(accountID, name, description, std::move(success), std::move(failure));
}

// The server is told the address only; the alias record and its id are made on this device when
// the reply comes. An empty address counts as nothing to do and succeeds without a request.
void AccountManagerImpl::addEmailAlias(const std::string& primaryID, const std::string& address,
                                       AccountSuccess success, AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (!_accountExists(primaryID, "")) return failure(AccountActionErrorType::NoSuchAccount);
  if (secondaryAccountWithAddress(address, primaryID)) return failure(AccountActionErrorType::AlreadyAdded);
  if (address.empty()) return success(primaryID);
  if (!internal::server_client_is_connected()) return failure(AccountActionErrorType::NoConnection);
  internal::account_server_client_add_alias_to_email_account(
      primaryID, address,
      [self = shared_from_this(), primaryID, address, success](json_t*) {
        {
          // The server's AUTH notice with the new alias list may have come first and made it.
          Guard lock(self->_mutex);
          const auto* aliases = self->_aliasesOf(lock, primaryID);
          const bool known =
              aliases && std::any_of(aliases->begin(), aliases->end(),
                                     [&](const Record& alias) { return alias->emailAddress == address; });
          // Without the test for a known alias, the same address would get a second record with
          // another id. If the primary account has been removed in the meantime,
          // _createSecondaryAccount stores nothing.
          if (!known) self->_createSecondaryAccount(lock, primaryID, address);
          self->saveAccounts(lock);
        }
        self->post(kAddedNotification, Json(primaryID));
        success(primaryID);
      },
      mapped(failure));
}

// Removes the alias by address, which is how the server knows it. The alias is searched again in
// the reply, because a new alias list from the server may already have dropped it; then no removal
// is posted, but the caller still gets success.
void AccountManagerImpl::removeEmailAlias(const std::string& primaryID, const std::string& address,
                                          AccountSuccess success, AccountFailure failure) {
  if (!failure) return;
  if (!success) return failure(AccountActionErrorType::InvalidRequest);
  if (!_accountExists(primaryID, "")) return failure(AccountActionErrorType::NoSuchAccount);
  if (!secondaryAccountWithAddress(address, primaryID)) return failure(AccountActionErrorType::NoSuchAccount);
  if (address.empty()) return success(primaryID);
  if (!internal::server_client_is_connected()) return failure(AccountActionErrorType::NoConnection);
  internal::account_server_client_remove_alias_from_email_account(
      primaryID, address,
      [self = shared_from_this(), primaryID, address, success](json_t*) {
        bool removed = false;
        {
          Guard lock(self->_mutex);
          if (const auto* aliases = self->_aliasesOf(lock, primaryID)) {
            for (const Record& alias : *aliases) {
              if (alias->emailAddress != address) continue;
              // The copy keeps the record alive while _removeAccount takes it out of the very set
              // being walked. That erasure invalidates the loop's reference and iterator, so the
              // break must follow before the loop advances.
              self->_removeAccount(lock, Record(alias));
              removed = true;
              break;
            }
          }
          self->saveAccounts(lock);
        }
        // A null payload, as for the aliases an authorisation drops: the primary account stays, and
        // its id would tell the user manager that the primary was removed (it then marks the
        // account not associated, and automatic authorisation fails until the next user state).
        if (removed) self->post(kRemovedNotification, Json());
        success(primaryID);
      },
      mapped(failure));
}

// Applies the server's word that an account is authorised. An empty name or description means no
// news and leaves the stored text alone. An unknown id is ignored, and the store is written only
// if a record changed, so repeated notices cost no write.
void AccountManagerImpl::handleAccountAuthorized(const std::string& accountID, const std::string& name,
                                                 const std::string& description, json_t* aliases) {
  Guard lock(_mutex);
  Record record = _findAccount(lock, accountID, false);
  if (!record) return;
  bool changed = false;
  if (!record->authenticated) {
    record->authenticated = true;
    changed = true;
  }
  _authenticatedAccountIDs.insert(accountID);
  if (!name.empty() && name != record->emailName) {
    record->emailName = name;
    changed = true;
  }
  if (!description.empty() && description != record->emailDescription) {
    record->emailDescription = description;
    changed = true;
  }
  // Kept as a statement of its own: written as `changed || _updateAliases(...)`, the short circuit
  // would skip the alias update whenever the name or the flag had changed.
  const bool aliasesChanged = _updateAliases(lock, aliases, accountID);
  if (changed || aliasesChanged) saveAccounts(lock);
}

// Marks the account's credentials as no longer valid but keeps the record. The notification
// carries the address, not the id, and is posted even if the account was already marked; an
// unknown id posts nothing, which is why the address is optional and not merely empty.
void AccountManagerImpl::invalidateAccount(const std::string& accountID) {
  if (accountID.empty()) return;
  std::optional<std::string> address;
  {
    Guard lock(_mutex);
    if (Record record = _findAccount(lock, accountID, false)) {
      address = record->emailAddress;
      if (record->authenticated) {
        record->authenticated = false;
        saveAccounts(lock);
      }
    }
    _authenticatedAccountIDs.erase(accountID);
  }
  if (address) post(kInvalidatedNotification, Json(*address));
}

// Forgets an account on this device without asking the server. A primary account takes its aliases
// with it. The notification carries the id given, even when no record had it.
void AccountManagerImpl::removeAccountLocally(const std::string& accountID) {
  {
    Guard lock(_mutex);
    if (Record record = _findAccount(lock, accountID, false)) {
      if (record->isPrimary) {
        // The aliases are collected first because _removeAccount erases from _accounts, which
        // would invalidate the iterator of the walk.
        std::vector<Record> aliases;
        for (const auto& [id, other] : _accounts) {
          if (!other->isPrimary && other->parentAccountID == accountID) aliases.push_back(other);
        }
        for (const Record& alias : aliases) _removeAccount(lock, alias);
      }
      _removeAccount(lock, record);
    }
    saveAccounts(lock);
  }
  post(kRemovedNotification, Json(accountID));
}

// Imports one account from a user state document. Known accounts are also announced with the added
// notification, so its receivers must expect ids they have seen. The result is empty when the
// document names no account.
std::string AccountManagerImpl::updateFromStateDoc(json_t* document) {
  std::string accountID;
  {
    Guard lock(_mutex);
    accountID = _accountFromDoc(lock, document, false);
  }
  if (!accountID.empty()) post(kAddedNotification, Json(accountID));
  return accountID;
}

// Looks by id if one is given and ignores the address; otherwise looks by address. Two empty
// arguments give false. It locks for itself, so it must not be called under the lock, and the
// guard covers only the first branch because getPrimaryAccountIDForEmailAddress is a public
// operation that locks too.
bool AccountManagerImpl::_accountExists(const std::string& accountID, const std::string& address) {
  if (!accountID.empty()) {
    Guard lock(_mutex);
    return _findAccount(lock, accountID, true) != nullptr;
  }
  if (!address.empty()) return getPrimaryAccountIDForEmailAddress(address).has_value();
  return false;
}

// Builds a fresh record and puts it in place of any stored one under the same id. The order is:
// carry over local state, take the old record out of the indexes, file the new one, settle the
// default, match the aliases, save. A document without an id changes nothing.
std::string AccountManagerImpl::_accountFromDoc(const Guard& lock, json_t* document,
                                                bool confirmsCredentials) {
  const std::string accountID = stringMember(document, "account_id");
  if (accountID.empty()) return "";
  auto record = std::make_shared<KSEmailAccount>();
  record->accountID = accountID;
  record->emailAddress = stringMember(document, "data");
  record->emailName = stringMember(document, "name");
  record->emailDescription = stringMember(document, "description");
  json_t* type = json_object_get(document, "type");
  // A missing or non-integer type leaves the record's initial value. The number is cast without a
  // range check, so emailType may hold a value that no enumerator names.
  if (json_is_integer(type)) record->emailType = static_cast<EmailAccountType>(json_integer_value(type));
  record->authenticated = true;
  record->isPrimary = true;
  if (record->emailName.empty()) record->emailName = record->emailAddress;

  // Every user state document carries the accounts again: what only this device knows of an
  // account (its signature, its spam flag, being the default, the server's refusal of its
  // credentials) stays with it. The server sends the state after any change of the user's settings
  // or accounts, so taking its word on credentials would hide a revocation from the user.
  if (Record previous = _findAccount(lock, accountID, false)) {
    record->emailSignature = previous->emailSignature;
    record->hasSpam = previous->hasSpam;
    record->isDefault = previous->isDefault;
    if (!confirmsCredentials) record->authenticated = previous->authenticated;
    // The default is held by pointer, so it must move to the new record; otherwise _defaultAccount
    // would go on naming one that is no longer in _accounts.
    if (previous == _defaultAccount) _defaultAccount = record;
    // _addresses counts records, and _fileRecord will count the new one. For an unchanged address
    // the count goes from 1 to 0 and back to 1; without this step it would reach 2 and the address
    // would still seem in use after the account is removed.
    _forgetAddress(lock, previous->emailAddress);
    // A primary account's entry keeps its aliases.
    if (!previous->isPrimary) _removeFromPrimaryMap(lock, previous);
    _accounts.erase(accountID);
  }
  _fileRecord(lock, record);
  if (record->authenticated) _authenticatedAccountIDs.insert(accountID);
  if (!_defaultAccount) {
    _defaultAccount = record;
    record->isDefault = true;
  }
  // A document without an "aliases" array leaves the stored aliases as they are, while an empty
  // array removes them all. The result is not needed, as the save follows in either case.
  _updateAliases(lock, json_object_get(document, "aliases"), accountID);
  saveAccounts(lock);
  return accountID;
}

// Makes the stored aliases match the server's list by address. With a and b stored and a list of
// b, c, c and an empty address, wanted is {b, c}: c is created once, a is removed, and b keeps its
// record, id and local settings. Returns whether anything changed; saving is left to the caller.
bool AccountManagerImpl::_updateAliases(const Guard& lock, json_t* aliases, const std::string& primaryID) {
  if (!json_is_array(aliases)) return false;
  const auto* current = _aliasesOf(lock, primaryID);
  if (!current) return false;

  std::set<std::string> wanted;
  size_t index;
  json_t* element;
  json_array_foreach(aliases, index, element) {
    // An alias without an address could never be told from the others.
    const std::string address = stringMember(element, "address");
    if (!address.empty()) wanted.insert(address);
  }
  std::unordered_set<std::string> have;
  // Both lists are completed before any record is created or removed, because those steps change
  // the set that current points to.
  std::vector<Record> stale;
  for (const Record& alias : *current) {
    have.insert(alias->emailAddress);
    if (!wanted.count(alias->emailAddress)) stale.push_back(alias);
  }

  bool created = false;
  for (const std::string& address : wanted) {
    if (have.count(address)) continue;
    _createSecondaryAccount(lock, primaryID, address);
    created = true;
  }
  for (const Record& alias : stale) _removeAccount(lock, alias);

  // At most one notification of each kind goes out, however many aliases changed, and its null
  // payload names no account.
  if (created) post(kAddedNotification, Json());
  if (!stale.empty()) post(kRemovedNotification, Json());
  return created || !stale.empty();
}

// The server lists aliases by address alone, so the id is generated here and means nothing outside
// this device. Without a stored primary account the result is empty and nothing is filed. The
// caller must make sure that the address is new to the account, and must save.
std::string AccountManagerImpl::_createSecondaryAccount(const Guard& lock, const std::string& primaryID,
                                                        const std::string& address) {
  Record primary = _findAccount(lock, primaryID, true);
  if (!primary) return "";
  auto alias = std::make_shared<KSEmailAccount>();
  alias->accountID = brelt::generate_uuid_lower();
  alias->emailAddress = address;
  alias->emailName = primary->emailName;
  alias->emailDescription = primary->emailDescription;
  alias->parentAccountID = primaryID;
  _fileRecord(lock, alias);
  return alias->accountID;
}

}  // namespace libkestrun
