/*
 * Keeps the user's ids, the device secret and the account associations in one JSON document in the
 * store; getters read it anew on each call, and an edit rewrites the whole document. Server
 * replies enter through updateFromStateDoc, local account changes through the two observers.
 * Registering and linking first store the reply, then set harnvik_, then call notifyCredentials,
 * because the credentials handed to listeners are built from both. The Harnvik credentials are
 * held only in memory, so a linked user has to supply them again through useHarnvikCredentials
 * after a restart.
 */
#include "core/accounts/user_manager_impl.h"

#include <set>
#include <utility>

#include "core/foundation/json_conversion.h"
#include "core/services/sanity.h"
#include "core/sync/server_client.h"

namespace libkestrun {

const char* const kUserDocKey = "pellavine.user.manager.user_doc";
// A second copy of the secret outside the user document, so that a damaged document can be
// repaired by _restoreDeviceSecretFromBackup.
const char* const kDeviceSecretBackupKey = "pellavine.user.manager.device_secret";

namespace {

const char kAssociationsMember[] = "email_account_assocs";

// Explicit ranges keep the test independent of the locale and correct for negative char values,
// which isalnum does not accept.
bool isAsciiAlphanumericOrDash(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty passes because a device that is not registered has neither id nor secret.
bool isEmptyOrUuid(const std::string& text) { return text.empty() || isUuidLike(text); }

// What the trace may say about a secret: it is uploaded, so never its characters.
std::string describeSecret(const std::string& secret) {
  return "<" + std::to_string(secret.size()) + " characters, " + (isUuidLike(secret) ? "" : "not ") +
         "UUID-like>";
}

std::string stringMember(const jsonette::Json& object, const char* key) { return object[key].string_value(); }

// Builds new objects on each call, so a change to one has no effect until the list is written
// back. Elements that are not objects are left out, and so vanish at the next write.
EmailAccountAssociations associationsOf(const jsonette::Json& member) {
  EmailAccountAssociations associations;
  for (const jsonette::Json& element : member.array_items()) {
    if (element.is_object()) associations.push_back(std::make_shared<KSUserEmailAccountAssoc>(element));
  }
  return associations;
}

jsonette::Json jsonOf(const EmailAccountAssociations& associations) {
  jsonette::Json::array elements;
  elements.reserve(associations.size());
  for (const auto& association : associations) elements.push_back(association->to_json());
  return jsonette::Json(std::move(elements));
}

// Applies the callback rules shared by the operations with callbacks; false when the operation
// must stop.
bool callbacksUsable(const UserActionSuccess& success, const UserActionFailure& failure) {
  if (!failure) return false;
  if (!success) {
    failure(UserActionErrorType::NoSuccessCallback);
    return false;
  }
  return true;
}

}  // namespace

// Only a timeout has a side effect, a log upload; a type without a case of its own becomes Failed.
UserActionErrorType toUserActionErrorType(KSServerClientUserModifyFailureType failure) {
  switch (failure) {
    case KSServerClientUserModifyFailureType::Refused:
      return UserActionErrorType::Refused;
    case KSServerClientUserModifyFailureType::TimedOut:
      sanity::log("UserManager timeout");
      sanity::upload();
      return UserActionErrorType::TimedOut;
    case KSServerClientUserModifyFailureType::RegistrationRefused:
      return UserActionErrorType::RegistrationRefused;
    default:
      return UserActionErrorType::Failed;
  }
}

// Tests length and characters only, not where the dashes stand: 36 times "z" passes, 35 hex digits
// do not.
bool isUuidLike(const std::string& text) { return text.size() == 36 && isAlphanumericOrDash(text); }

// Empty text passes, which _checkUserDoc relies on for a user id not yet set.
bool isAlphanumericOrDash(const std::string& text) {
  for (char c : text) {
    if (!isAsciiAlphanumericOrDash(c)) return false;
  }
  return true;
}

// Both handlers use a plain `this`, so their subscriptions are kept in members and must not
// outlive the manager.
UserManagerImpl::UserManagerImpl(std::shared_ptr<NotificationCenter> center, std::shared_ptr<KvStore> store,
                                 AccountManager& accounts)
    : accounts_(accounts), center_(std::move(center)), store_(store) {
  // A null payload reads as the empty id, which matches no association the server created.
  accountAdded_ =
      center_->observe(kAccountAddedLocally, [this](const std::string&, const jsonette::Json& id) {
        // Marks only an entry already in the list; an unknown id adds nothing, though the list is
        // stored again.
        EmailAccountAssociations associations = associationsOf(_userDocField(kAssociationsMember));
        for (const auto& association : associations) {
          if (association->accountID == id.string_value()) association->associated = true;
        }
        storeAssociations(associations);
      });
  accountRemoved_ =
      center_->observe(kAccountRemovedLocally, [this](const std::string&, const jsonette::Json& id) {
        removeEmailAccountAssociation(id.string_value());
      });
}

UserManagerImpl::~UserManagerImpl() { sanity::log("Destroying user manager"); }

// Gives an empty object when nothing is stored, so that updateFromStateDoc can build the first
// document. _setUserDocFields, by contrast, creates none.
jsonette::Json::object UserManagerImpl::storedDocument() {
  std::optional<jsonette::Json> document = store_.get_json(kUserDocKey);
  return document ? document->object_items() : jsonette::Json::object{};
}

jsonette::Json UserManagerImpl::_userDocField(const std::string& key) {
  std::optional<jsonette::Json> document = store_.get_json(kUserDocKey);
  return document ? (*document)[key] : jsonette::Json();
}

// Reads, changes and rewrites the whole document, so the other members are kept. Without a
// document it does nothing: a lone field must not create one that has no ids.
void UserManagerImpl::_setUserDocFields(const std::string& key, const jsonette::Json& value) {
  std::optional<jsonette::Json> document = store_.get_json(kUserDocKey);
  if (!document || !document->is_object()) return;
  jsonette::Json::object members = document->object_items();
  members[key] = value;
  store_.set_json(kUserDocKey, jsonette::Json(std::move(members)));
}

std::string UserManagerImpl::getDeviceId() { return _userDocField("device_id").string_value(); }
std::string UserManagerImpl::getUserId() { return _userDocField("user_id").string_value(); }
std::string UserManagerImpl::getDeviceSecret() { return _userDocField("device_secret").string_value(); }
bool UserManagerImpl::hasDesktopApp() { return _userDocField("has_desktop").bool_value(); }
bool UserManagerImpl::hasMobileApp() { return _userDocField("has_mobile").bool_value(); }

bool UserManagerImpl::deviceIsRegistered() {
  return !getUserId().empty() && !getDeviceId().empty() && !getDeviceSecret().empty();
}

// A leading dash marks a user without a Harnvik link: "-12" is not linked, "12" is. The empty test
// is needed because an empty id has no leading dash and would count as linked.
bool UserManagerImpl::isHarnvikLinked() {
  std::string userID = getUserId();
  return !userID.empty() && userID[0] != '-';
}

// True means corrupt. Empty fields pass, so a device before registration is not reported.
bool UserManagerImpl::_checkUserDoc(const std::string& context) {
  std::string deviceID = getDeviceId();
  std::string userID = getUserId();
  std::string secret = getDeviceSecret();
  if (isEmptyOrUuid(deviceID) && isAlphanumericOrDash(userID) && isEmptyOrUuid(secret)) return false;
  sanity::log("corrupted_" + context + ": device_id: " + deviceID +
              ", device_secret: " + describeSecret(secret) + ", user_id: " + userID);
  sanity::request_send_later();
  return true;
}

// An empty secret is returned as it is and not filled from the backup. The final read gives what
// is really stored, whether or not a repair took place.
std::string UserManagerImpl::_restoreDeviceSecretFromBackup() {
  std::string secret = getDeviceSecret();
  if (isEmptyOrUuid(secret)) return secret;
  std::string backup = store_.get_string(kDeviceSecretBackupKey).value_or("");
  if (isUuidLike(backup)) {
    sanity::log("UserManager restored device_secret from backup " + describeSecret(backup));
    _setUserDocFields("device_secret", backup);
  }
  return getDeviceSecret();
}

// Corruption is fatal only if the secret is still malformed after the repair attempt and no
// Harnvik credentials are held. A secret "abc" without a backup gives true when harnvik_ is null;
// with a usable backup, or with a malformed device id alone, the result is false.
bool UserManagerImpl::detectFatalCorruption(const std::string& context) {
  if (!_checkUserDoc(context)) return false;
  if (!isEmptyOrUuid(getDeviceSecret())) _restoreDeviceSecretFromBackup();
  if (isEmptyOrUuid(getDeviceSecret())) return false;
  return harnvik_ == nullptr;
}

// Erases nothing itself: the unlinking is up to the caller.
bool UserManagerImpl::detectFatalCorruptionOnLoad() {
  if (!detectFatalCorruption("on_load")) return false;
  sanity::log("Detected fatal corruption, unlinking");
  return true;
}

// Credentials of another user are ignored. Listeners that got null while the linked user's
// credentials were absent are notified now.
void UserManagerImpl::useHarnvikCredentials(std::shared_ptr<const HarnvikCredentials> credentials) {
  if (!credentials || !isHarnvikLinked() || credentials->getUid() != getUserId()) return;
  harnvik_ = std::move(credentials);
  notifyCredentials();
}

std::shared_ptr<internal::ConnectionCredentials> UserManagerImpl::_connectionCredentials() {
  if (!deviceIsRegistered()) return nullptr;
  std::string userID = getUserId();
  if (!isHarnvikLinked()) {
    return std::make_shared<internal::ConnectionCredentials>(userID, getDeviceId(), getDeviceSecret(),
                                                             nullptr);
  }
  // The uid is compared here as well because updateFromStateDoc can change the user id after
  // harnvik_ was set.
  if (harnvik_ && harnvik_->getUid() == userID) {
    return std::make_shared<internal::ConnectionCredentials>(userID, getDeviceId(), getDeviceSecret(),
                                                             harnvik_);
  }
  return nullptr;  // a linked user connects only once the matching Harnvik credentials are here
}

CredentialsRequest UserManagerImpl::requestConnectionCredentials(ConnectionCredentialsListener listener) {
  if (!listener) return CredentialsRequest();
  // Added before the first call, which comes at once and may carry null; later changes arrive
  // through notifyCredentials.
  CredentialsRequest request = requesters_->add(listener);
  listener(_connectionCredentials());
  return request;
}

void UserManagerImpl::notifyCredentials() {
  if (requesters_->size() == 0) return;
  requesters_->notify(_connectionCredentials());
}

std::shared_ptr<EmailAccountAssociations> UserManagerImpl::emailAccountAssociations() {
  return std::make_shared<EmailAccountAssociations>(associationsOf(_userDocField(kAssociationsMember)));
}

std::shared_ptr<KSUserEmailAccountAssoc> UserManagerImpl::associatedEmailAccountForAccountID(
    const std::string& accountID) {
  for (const auto& association : associationsOf(_userDocField(kAssociationsMember))) {
    if (association->accountID == accountID) return association;
  }
  return nullptr;
}

std::shared_ptr<std::vector<std::string>> UserManagerImpl::associatedAccountIds() {
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& association : associationsOf(_userDocField(kAssociationsMember))) {
    // Both flags count: an account authorized but not associated, or the reverse, is left out.
    if (association->authorized && association->associated) ids->push_back(association->accountID);
  }
  return ids;
}

bool UserManagerImpl::hasAssociatedAccounts() { return !associatedAccountIds()->empty(); }

void UserManagerImpl::storeAssociations(const EmailAccountAssociations& associations) {
  _setUserDocFields(kAssociationsMember, jsonOf(associations));
}

void UserManagerImpl::addEmailAccountAssociation(const std::string& accountID) {
  EmailAccountAssociations associations = associationsOf(_userDocField(kAssociationsMember));
  bool found = false;
  for (const auto& association : associations) {
    if (association->accountID != accountID) continue;
    // auto_authorize is not touched here, so an existing choice survives; a new entry below starts
    // with it on.
    association->authorized = association->associated = association->has_associated = true;
    found = true;
    break;
  }
  if (!found) {
    std::shared_ptr<KSEmailAccount> account = accounts_.emailAccountWithID(accountID);
    // Address and type come from the local account, so an id without one adds nothing.
    if (!account) return;
    auto association = std::make_shared<KSUserEmailAccountAssoc>();
    association->accountID = accountID;
    association->emailAddress = account->emailAddress;
    association->emailType = account->emailType;
    association->associated = association->auto_authorize = association->authorized =
        association->has_associated = true;
    associations.push_back(std::move(association));
  }
  storeAssociations(associations);
}

void UserManagerImpl::removeEmailAccountAssociation(const std::string& accountID) {
  EmailAccountAssociations associations = associationsOf(_userDocField(kAssociationsMember));
  for (const auto& association : associations) {
    if (association->accountID != accountID) continue;
    // The entry stays, with has_associated unchanged, so that updateFromStateDoc does not
    // automatically associate again an account that once was.
    association->authorized = association->associated = false;
    storeAssociations(associations);
    return;
  }
}

void UserManagerImpl::registerAnonymousDevice(const std::string& vendorID, const std::string& deviceType,
                                              const std::string& deviceName) {
  internal::user_server_client_register_anonymous_device(
      vendorID, deviceType, deviceName, [weak = self()](jsonette::Json& result) {
        std::shared_ptr<UserManagerImpl> manager = weak.lock();
        // The reply may arrive after the manager is destroyed; it is then dropped.
        if (!manager) return;
        manager->updateFromStateDoc(result);
        manager->notifyCredentials();
      });
}

void UserManagerImpl::registerDevice(std::shared_ptr<const HarnvikCredentials> credentials,
                                     const std::string& vendorID, const std::string& deviceType,
                                     const std::string& deviceName, UserActionSuccess success,
                                     UserActionFailure failure) {
  if (!callbacksUsable(success, failure)) return;
  if (!credentials) return failure(UserActionErrorType::Failed);
  if (deviceIsRegistered()) return failure(UserActionErrorType::AlreadyRegistered);
  const HarnvikCredentials& sent = *credentials;
  internal::user_server_client_register_device(
      sent, vendorID, deviceType, deviceName,
      [weak = self(), credentials, success](jsonette::Json& result) {
        std::shared_ptr<UserManagerImpl> manager = weak.lock();
        if (!manager) return;
        manager->updateFromStateDoc(result);
        // Set before notifyCredentials: a linked user's listeners would otherwise get null.
        manager->harnvik_ = credentials;
        success(stringMember(result, "user_id"));
        manager->notifyCredentials();
      },
      [failure](KSServerClientUserModifyFailureType reason) { failure(toUserActionErrorType(reason)); });
}

void UserManagerImpl::unregisterDevice(UserUnlinkReason reason, UserActionSuccess success,
                                       UserActionFailure failure) {
  if (!callbacksUsable(success, failure)) return;
  // Already unregistered counts as success, with an empty user id.
  if (!deviceIsRegistered()) return success("");
  // Built directly, since _connectionCredentials gives null for a linked user whose Harnvik
  // credentials are absent. The stored document is not erased here; _reset_data does that.
  auto credentials = std::make_shared<internal::ConnectionCredentials>(getUserId(), getDeviceId(),
                                                                       getDeviceSecret(), nullptr);
  internal::user_server_client_unregister_device(
      reason, credentials, [userID = credentials->user_id, success](jsonette::Json&) { success(userID); },
      [failure](KSServerClientUserModifyFailureType reason) { failure(toUserActionErrorType(reason)); });
}

void UserManagerImpl::linkHarnvikUser(std::shared_ptr<const HarnvikCredentials> credentials,
                                      UserActionSuccess success, UserActionFailure failure) {
  if (!callbacksUsable(success, failure)) return;
  if (!credentials) return failure(UserActionErrorType::Failed);
  if (isHarnvikLinked()) return failure(UserActionErrorType::AlreadyLinked);
  if (!internal::server_client_is_connected()) return failure(UserActionErrorType::NoConnection);
  const HarnvikCredentials& sent = *credentials;
  // Captures the user id now, because the reply replaces it and the last notification reports both
  // old and new.
  internal::user_server_client_link_harnvik_account(
      sent,
      [weak = self(), previousUserID = getUserId(), credentials, success](jsonette::Json& result) {
        std::shared_ptr<UserManagerImpl> manager = weak.lock();
        if (!manager) return;
        manager->updateFromStateDoc(result);
        manager->harnvik_ = credentials;
        success(stringMember(result, "user_id"));
        manager->notifyCredentials();
        manager->center_->post_notification(kUserAccountLinkedHarnvik, jsonette::Json());
        manager->_notify<harnvik_linked>(previousUserID, manager->getUserId());
      },
      [failure](KSServerClientUserModifyFailureType reason) { failure(toUserActionErrorType(reason)); });
}

void UserManagerImpl::setAutoAuthEnabledForAccount(bool enabled, const std::string& accountID,
                                                   UserActionSuccess success, UserActionFailure failure) {
  if (!callbacksUsable(success, failure)) return;
  std::shared_ptr<KSUserEmailAccountAssoc> association = associatedEmailAccountForAccountID(accountID);
  if (!association || !association->associated) return failure(UserActionErrorType::Failed);
  if (!internal::server_client_is_connected()) return failure(UserActionErrorType::NoConnection);
  internal::user_server_client_set_auto_auth_enabled_for_account(
      enabled, accountID,
      [weak = self(), enabled, accountID, success](jsonette::Json&) {
        std::shared_ptr<UserManagerImpl> manager = weak.lock();
        if (!manager) return;
        // Read again at reply time: the list may have changed since the request, and storing an
        // older copy would undo that.
        EmailAccountAssociations associations = associationsOf(manager->_userDocField(kAssociationsMember));
        for (const auto& association : associations) {
          if (association->accountID == accountID) association->auto_authorize = enabled;
        }
        manager->storeAssociations(associations);
        success(accountID);
      },
      [failure](KSServerClientUserModifyFailureType reason) { failure(toUserActionErrorType(reason)); });
}

// Merges into a copy and stores it once near the end; until then the getters answer from the old
// document. Top-level members that are missing from the state or of another type keep their stored
// value.
void UserManagerImpl::updateFromStateDoc(const jsonette::Json& stateDoc) {
  jsonette::Json::object document = storedDocument();
  for (const char* key : {"user_id", "device_id", "device_secret"}) {
    if (stateDoc[key].is_string()) document[key] = stateDoc[key];
  }
  const std::string& secret = stateDoc["device_secret"].string_value();
  // A malformed secret still enters the document but not the backup, so the last well-formed one
  // stays available for the repair.
  if (isUuidLike(secret)) store_.set(kDeviceSecretBackupKey, secret);
  for (const char* key : {"has_desktop", "has_mobile"}) {
    if (stateDoc[key].is_bool()) document[key] = stateDoc[key];
  }

  // The list is authoritative when present, even if empty. With A and B stored and B and C sent, B
  // is updated, C is appended and A, left in `unlisted`, is removed; without an array the
  // associations stay as they are.
  if (stateDoc["accounts"].is_array()) {
    auto stored = document.find(kAssociationsMember);
    EmailAccountAssociations associations =
        associationsOf(stored == document.end() ? jsonette::Json() : stored->second);
    std::set<std::string> unlisted;
    for (const auto& association : associations) unlisted.insert(association->accountID);
    for (const jsonette::Json& account : stateDoc["accounts"].array_items()) {
      std::string accountID = stringMember(account, "account_id");
      std::shared_ptr<KSUserEmailAccountAssoc> association;
      for (const auto& candidate : associations) {
        if (candidate->accountID == accountID) {
          association = candidate;
          break;
        }
      }
      if (!association) {
        association = std::make_shared<KSUserEmailAccountAssoc>();
        association->accountID = accountID;
        associations.push_back(association);
      }
      association->emailAddress = stringMember(account, "name");
      association->emailType = static_cast<EmailAccountType>(account["type"].int_value());
      association->associated = account["associated"].bool_value();
      association->auto_authorize = account["auto_authorize"].bool_value();
      association->authorized = account["authorized"].bool_value();
      // Set but not cleared here, so it remembers an association after the server reports it
      // ended.
      if (association->authorized && association->associated) association->has_associated = true;
      unlisted.erase(accountID);
    }
    std::erase_if(associations,
                  [&](const auto& association) { return unlisted.count(association->accountID) != 0; });
    document[kAssociationsMember] = jsonOf(associations);
    for (const auto& association : associations) {
      // Applies to an account that is authorized and set to auto-authorize but was never
      // associated; one removed earlier has has_associated set and is passed over. The request's
      // outcome is ignored.
      if (!association->has_associated && association->authorized && !association->associated &&
          association->auto_authorize) {
        accounts_.associateEmailAccount(
            association->accountID, [](std::string) {}, [](AccountActionErrorType) {});
      }
    }
  }

  for (const jsonette::Json& accountDoc : stateDoc["account_docs"].array_items()) {
    // The converted document is owned here and released after the call; one that cannot be
    // converted is skipped and the rest go on.
    json_t* converted = patch::jansson_from_json(accountDoc);
    if (!converted) continue;
    accounts_.updateFromStateDoc(converted);
    json_decref(converted);
  }

  store_.set_json(kUserDocKey, jsonette::Json(std::move(document)));
  // Runs after the write because it reads the store; its result is unused, so malformed values are
  // only logged.
  _checkUserDoc("update_from_state_doc");
}

// The backup goes too, or a later document could be repaired with this user's secret. Notifying
// comes last: with the document gone, the listeners get null.
void UserManagerImpl::_reset_data() {
  sanity::log("UserManager _reset_data");
  store_.erase(kUserDocKey);
  store_.erase(kDeviceSecretBackupKey);
  harnvik_.reset();
  notifyCredentials();
}

}  // namespace libkestrun
