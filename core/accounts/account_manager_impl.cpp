// The records, their storage, the queries and the local setters.
#include "core/accounts/account_manager_impl.h"

#include <algorithm>
#include <limits>

#include "brelt/uuid.h"
#include "core/data/background_writer.h"
#include "core/foundation/notification_names.h"

namespace libkestrun {

using jsonette::Json;

// These keys name data already in the store: with a changed key, load() would no longer find what
// was saved under the old one. The accounts are kept as an array of record objects.
const char* const AccountManagerImpl::kAccountsKey = "pellavine.account.manager.accounts.set";
const char* const AccountManagerImpl::kDeviceIdKey = "pellavine.account.manager.device.id";
const char* const AccountManagerImpl::kKeychainVaultKey = "pellavine.account.manager.keychain.vault";

const char* const AccountManagerImpl::kAddedNotification = kAccountAddedLocally;
const char* const AccountManagerImpl::kModifiedNotification = kAccountModifiedLocally;
const char* const AccountManagerImpl::kRemovedNotification = kAccountRemovedLocally;
const char* const AccountManagerImpl::kInvalidatedNotification = kAccountInvalidated;
const char* const AccountManagerImpl::kDefaultChosenNotification = kNewDefaultAccountChosen;

namespace {

// Session ids that an earlier installation handed over; nothing in this system sets them.
std::mutex session_ids_mutex;
// Shared by every manager in the process, which is why it has its own mutex rather than a
// manager's _mutex.
Json session_ids;  // guarded by session_ids_mutex

// Changes only the bytes A to Z, whatever the locale: "Work" becomes "work", while the bytes of a
// non-ASCII UTF-8 letter stay as they are, so accented capitals do not match their small forms.
std::string fold_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

AccountManagerImpl::AccountManagerImpl(std::shared_ptr<NotificationCenter> center,
                                       std::shared_ptr<KvStore> store)
    : _notificationCenter(std::move(center)), _store(store) {}

// Replaces the whole table; ids from an earlier call are not merged in.
void AccountManagerImpl::setAccountSessionIds(const Json& ids) {
  std::lock_guard<std::mutex> lock(session_ids_mutex);
  session_ids = ids;
}

// Adds the stored records to the maps without clearing them first, so an account already in memory
// but absent from the store stays. No notification is posted for what is read.
std::unordered_set<std::string> AccountManagerImpl::load() {
  Guard lock(_mutex);
  if (std::optional<std::string> id = _store.get_string(kDeviceIdKey)) _deviceId = *id;
  const Json stored = _store.get_json(kAccountsKey).value_or(Json());
  for (const Json& element : stored.array_items()) {
    if (!element.is_object()) continue;
    auto record = std::make_shared<KSEmailAccount>(element);
    // A later element with the same id replaces the earlier record.
    if (Record earlier = _findAccount(lock, record->accountID, false)) {
      if (earlier == _defaultAccount) _defaultAccount = nullptr;
      _forgetAddress(lock, earlier->emailAddress);
      // Only an alias is taken out of the map. For a primary, _removeFromPrimaryMap would erase
      // the whole entry, and with it the aliases already filed under it, which the replacing
      // record should keep.
      if (!earlier->isPrimary) _removeFromPrimaryMap(lock, earlier);
      _authenticatedAccountIDs.erase(earlier->accountID);
      _accounts.erase(earlier->accountID);
    }
    // When several stored records carry the flag, the last one read becomes the default.
    if (record->isDefault) _defaultAccount = record;
    if (record->authenticated) _authenticatedAccountIDs.insert(record->accountID);
    // The order of the array does not matter: an alias read before its primary creates the entry
    // for its parent, and the primary then joins it.
    _fileRecord(lock, record);
  }
  // Must wait until every record is read. Run earlier, it would settle on some primary before a
  // record flagged as the default had been seen.
  _chooseDefaultAccount(lock);
  return {};
}

std::string AccountManagerImpl::getDeviceId() {
  Guard lock(_mutex);
  return _deviceId;
}

// The two mutexes are held one after the other, never together, so this adds no lock order to
// respect. Accounts without a string session id are left out of the result.
std::map<std::string, std::string> AccountManagerImpl::getAccountSessionIds() {
  Json ids;
  {
    std::lock_guard<std::mutex> session_lock(session_ids_mutex);
    ids = session_ids;
  }
  std::map<std::string, std::string> result;
  if (!ids.is_object()) return result;
  Guard lock(_mutex);
  for (const auto& [accountID, record] : _accounts) {
    const Json& session = ids[accountID];
    if (session.is_string()) result.emplace(accountID, session.string_value());
  }
  return result;
}

// Neither vault method takes _mutex, because they touch the store alone and none of the account
// maps.
Json AccountManagerImpl::getKeychainVault() { return _store.get_json(kKeychainVaultKey).value_or(Json()); }

void AccountManagerImpl::clearKeychainVault() { _store.erase(kKeychainVaultKey); }

// Order matters: the ids for the purges and the removal notices come from _accounts, so both are
// done before the maps are cleared.
void AccountManagerImpl::resetAll() {
  Guard lock(_mutex);
  // The purges only queue data tasks; they run on the core thread after the lock is released.
  for (const auto& [accountID, record] : _accounts) {
    KestrunDataBackgroundWriter::purgeAllDataForAccount(accountID, nullptr);
    post(kRemovedNotification, Json(accountID));
  }
  // The new id goes to memory and store together, so getDeviceId() answers the same id now and
  // after a later load().
  _deviceId = brelt::generate_uuid_upper();
  _store.set(kDeviceIdKey, _deviceId);
  _accounts.clear();
  _addresses.clear();
  _primaryMap.clear();
  _authenticatedAccountIDs.clear();
  _defaultAccount = nullptr;
  // With _accounts empty this writes an empty array over the old records; otherwise the next
  // load() would bring them back.
  saveAccounts(lock);
}

EmailAccountList AccountManagerImpl::allEmailAccounts() {
  Guard lock(_mutex);
  std::vector<Record> records;
  for (const auto& [accountID, record] : _accounts) records.push_back(record);
  return sortedCopies(records);
}

EmailAccountList AccountManagerImpl::allPrimaryEmailAccounts() {
  Guard lock(_mutex);
  std::vector<Record> records;
  for (const auto& [primaryID, aliases] : _primaryMap) {
    // An entry can exist without a primary record, when an alias names a parent that was not
    // filed; the lookup skips such entries.
    if (Record primary = _findAccount(lock, primaryID, true)) records.push_back(primary);
  }
  return sortedCopies(records);
}

// Example: primary P has address A, and three aliases have A, B and B. The first pass lists P and
// notes A; the second skips the alias with A and lists one of the two with B. Two primaries with
// the same address are both listed, since the first pass does not filter.
EmailAccountList AccountManagerImpl::allUniqueEmailAccounts() {
  Guard lock(_mutex);
  std::vector<Record> records;
  std::unordered_set<std::string> noted;
  for (const auto& [primaryID, aliases] : _primaryMap) {
    if (Record primary = _findAccount(lock, primaryID, true)) {
      records.push_back(primary);
      noted.insert(primary->emailAddress);
    }
  }
  // Aliases only for addresses that no primary account has, and one per address.
  for (const auto& [accountID, record] : _accounts) {
    // The insert both tests and marks the address. Primaries come round again in this loop but are
    // already noted, so they are not listed twice.
    if (noted.insert(record->emailAddress).second) records.push_back(record);
  }
  return sortedCopies(records);
}

EmailAccountList AccountManagerImpl::allEmailAccountsForPrimaryAccountID(const std::string& primaryID) {
  Guard lock(_mutex);
  std::vector<Record> records;
  if (const auto* aliases = _aliasesOf(lock, primaryID)) {
    // at() cannot throw here: a non-null answer from _aliasesOf means the primary was found in
    // _accounts under the same lock.
    records.push_back(_accounts.at(primaryID));
    records.insert(records.end(), aliases->begin(), aliases->end());
  }
  return sortedCopies(records);
}

EmailAccountList AccountManagerImpl::allSecondaryEmailAccountsForPrimaryAccountID(
    const std::string& primaryID) {
  Guard lock(_mutex);
  std::vector<Record> records;
  if (const auto* aliases = _aliasesOf(lock, primaryID)) records.assign(aliases->begin(), aliases->end());
  return sortedCopies(records);
}

std::shared_ptr<std::vector<std::string>> AccountManagerImpl::allAccountIDs() {
  Guard lock(_mutex);
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& [accountID, record] : _accounts) ids->push_back(accountID);
  return ids;
}

std::shared_ptr<std::vector<std::string>> AccountManagerImpl::allPrimaryAccountIDs() {
  Guard lock(_mutex);
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& [primaryID, aliases] : _primaryMap) {
    if (_findAccount(lock, primaryID, true)) ids->push_back(primaryID);
  }
  return ids;
}

bool AccountManagerImpl::hasAccounts() {
  Guard lock(_mutex);
  return !_accounts.empty();
}

bool AccountManagerImpl::hasEmailAddress(const std::string& address) {
  Guard lock(_mutex);
  return _addresses.count(address) != 0;
}

bool AccountManagerImpl::isAddressOfPrimaryAccount(const std::string& address, const std::string& primaryID) {
  Guard lock(_mutex);
  const auto* aliases = _aliasesOf(lock, primaryID);
  if (!aliases) return false;
  return std::any_of(aliases->begin(), aliases->end(),
                     [&](const Record& alias) { return alias->emailAddress == address; });
}

std::string AccountManagerImpl::emailAddressForAccountID(const std::string& accountID) {
  Guard lock(_mutex);
  Record record = _findAccount(lock, accountID, false);
  return record ? record->emailAddress : std::string();
}

// Looks at primaries and aliases alike and answers the first match in the order of _accounts, so
// with a shared address the id may be an alias's.
std::string AccountManagerImpl::accountIDForEmailAddress(const std::string& address) {
  Guard lock(_mutex);
  for (const auto& [accountID, record] : _accounts) {
    if (record->emailAddress == address) return accountID;
  }
  return "";
}

// The given account wins when it is a primary with this address, which settles the choice if
// several primaries share it. Otherwise the answer may be a different primary account. Aliases are
// not compared.
std::string AccountManagerImpl::accountIDForEmailAddressInPrimaryAccount(const std::string& address,
                                                                         const std::string& primaryID) {
  Guard lock(_mutex);
  Record given = _findAccount(lock, primaryID, true);
  if (given && given->emailAddress == address) return primaryID;
  for (const auto& [id, aliases] : _primaryMap) {
    Record primary = _findAccount(lock, id, true);
    if (primary && primary->emailAddress == address) return id;
  }
  return "";
}

std::optional<std::string> AccountManagerImpl::getPrimaryAccountIDForEmailAddress(
    const std::string& address) {
  Guard lock(_mutex);
  for (const auto& [id, aliases] : _primaryMap) {
    Record primary = _findAccount(lock, id, true);
    if (primary && primary->emailAddress == address) return id;
  }
  return std::nullopt;
}

// The parent id is returned as the alias stores it, without checking that such an account exists.
std::string AccountManagerImpl::primaryAccountIDForAccountID(const std::string& accountID) {
  Guard lock(_mutex);
  Record record = _findAccount(lock, accountID, false);
  return record && !record->isPrimary ? record->parentAccountID : accountID;
}

// The caller owns the returned array. An id that names no primary account gives an empty array,
// not null.
json_t* AccountManagerImpl::aliasesJsonForAccount(const std::string& primaryID) {
  json_t* array = json_array();
  Guard lock(_mutex);
  if (const auto* aliases = _aliasesOf(lock, primaryID)) {
    for (const Record& alias : *aliases) json_array_append_new(array, aliasJson(alias->emailAddress));
  }
  return array;
}

json_t* AccountManagerImpl::aliasJson(const std::string& address) {
  json_t* object = json_object();
  // An empty address leaves the key out, so the reader gets an empty object rather than an empty
  // string.
  if (!address.empty()) json_object_set_new(object, "address", json_string(address.c_str()));
  return object;
}

std::shared_ptr<std::unordered_set<std::string>> AccountManagerImpl::addressesForPrimaryAccount(
    const std::string& primaryID) {
  Guard lock(_mutex);
  auto addresses = std::make_shared<std::unordered_set<std::string>>();
  if (const auto* aliases = _aliasesOf(lock, primaryID)) {
    addresses->insert(_accounts.at(primaryID)->emailAddress);
    for (const Record& alias : *aliases) addresses->insert(alias->emailAddress);
  }
  return addresses;
}

// An unknown id gives an object without keys, still owned by the caller. json_string answers null
// for text that is not valid UTF-8, and json_object_set_new then fails, so that key is missing.
json_t* AccountManagerImpl::accountJson(const std::string& accountID) {
  json_t* object = json_object();
  Guard lock(_mutex);
  if (Record record = _findAccount(lock, accountID, false)) {
    json_object_set_new(object, "address", json_string(record->emailAddress.c_str()));
    json_object_set_new(object, "name", json_string(record->emailName.c_str()));
  }
  return object;
}

bool AccountManagerImpl::isAccountAuthenticated(const std::string& accountID) {
  Guard lock(_mutex);
  return _authenticatedAccountIDs.count(accountID) != 0;
}

std::string AccountManagerImpl::firstAccountID() {
  Guard lock(_mutex);
  return _accounts.empty() ? std::string() : _accounts.begin()->first;
}

std::string AccountManagerImpl::firstAuthenticatedAccountID() {
  Guard lock(_mutex);
  return _authenticatedAccountIDs.empty() ? std::string() : *_authenticatedAccountIDs.begin();
}

std::shared_ptr<KSEmailAccount> AccountManagerImpl::emailAccountWithID(const std::string& accountID) {
  Guard lock(_mutex);
  Record record = _findAccount(lock, accountID, false);
  // The caller gets a copy, so changing it affects neither the stored record nor the next save;
  // changes must go through the setters.
  return record ? std::make_shared<KSEmailAccount>(*record) : nullptr;
}

std::shared_ptr<KSEmailAccount> AccountManagerImpl::secondaryAccountWithAddress(
    const std::string& address, const std::string& primaryID) {
  Guard lock(_mutex);
  if (const auto* aliases = _aliasesOf(lock, primaryID)) {
    for (const Record& alias : *aliases) {
      if (alias->emailAddress == address) return std::make_shared<KSEmailAccount>(*alias);
    }
  }
  return nullptr;
}

// Counts primary records, not map entries: an entry made only by an alias whose parent is unknown
// must not use up a place.
bool AccountManagerImpl::canAddANewAccount() {
  Guard lock(_mutex);
  size_t primaries = 0;
  for (const auto& [primaryID, aliases] : _primaryMap) {
    if (_findAccount(lock, primaryID, true)) ++primaries;
  }
  return primaries < kMaxAccounts;
}

uint32_t AccountManagerImpl::getNumberOfSecondaryAccountsForPrimaryAccount(const std::string& primaryID) {
  Guard lock(_mutex);
  const auto* aliases = _aliasesOf(lock, primaryID);
  return aliases ? static_cast<uint32_t>(aliases->size()) : std::numeric_limits<uint32_t>::max();
}

// Takes no lock itself, as the getter does. The limit per primary is the same kMaxAccounts that
// canAddANewAccount applies to primaries.
bool AccountManagerImpl::canAddSecondaryToPrimaryAccount(const std::string& primaryID) {
  // An unknown id counts as UINT32_MAX aliases.
  return getNumberOfSecondaryAccountsForPrimaryAccount(primaryID) < kMaxAccounts;
}

std::shared_ptr<KSEmailAccount> AccountManagerImpl::getDefaultAccount() {
  Guard lock(_mutex);
  return _defaultAccount ? std::make_shared<KSEmailAccount>(*_defaultAccount) : nullptr;
}

std::map<std::string, std::string> AccountManagerImpl::allEmailSignatures() {
  Guard lock(_mutex);
  std::map<std::string, std::string> signatures;
  for (const auto& [accountID, record] : _accounts) signatures.emplace(accountID, record->emailSignature);
  return signatures;
}

// An empty description passes, so several accounts may have none. Otherwise it must differ from
// those of the other primaries, ignoring ASCII case: "work" is refused if another has "Work".
// Skipping accountID lets an account keep its own description.
bool AccountManagerImpl::isValidDescription(const std::string& description, const std::string& accountID) {
  if (description.empty()) return true;
  const std::string folded = fold_ascii(description);
  Guard lock(_mutex);
  for (const auto& [id, record] : _accounts) {
    if (record->isPrimary && id != accountID && fold_ascii(record->emailDescription) == folded) return false;
  }
  return true;
}

void AccountManagerImpl::setDefaultAccount(const std::string& accountID) {
  {
    Guard lock(_mutex);
    if (Record record = _findAccount(lock, accountID, false)) {
      // The old flag is cleared before the new one is set. When the account is already the default
      // both lines touch the same record, and the reverse order would leave it unflagged.
      if (_defaultAccount) _defaultAccount->isDefault = false;
      _defaultAccount = record;
      record->isDefault = true;
      saveAccounts(lock);
    }
  }
  // Posted after the inner block has released _mutex, so the notice goes out without the lock
  // held.
  post(kDefaultChosenNotification, Json());
}

void AccountManagerImpl::setHasSpam(const std::string& accountID, bool hasSpam) {
  Guard lock(_mutex);
  Record record = _findAccount(lock, accountID, false);
  // An unchanged value returns early, which spares rewriting the whole account list.
  if (!record || record->hasSpam == hasSpam) return;
  record->hasSpam = hasSpam;
  saveAccounts(lock);
}

void AccountManagerImpl::setEmailSignature(const std::string& accountID, const std::string& signature) {
  Guard lock(_mutex);
  if (_setEmailSignature(lock, accountID, signature)) saveAccounts(lock);
}

void AccountManagerImpl::setEmailSignatures(const std::map<std::string, std::string>& signatures) {
  Guard lock(_mutex);
  // Entries apply in id order, and later ones can override earlier ones. If account "1" gets X and
  // its alias "2" with the same address gets Y, the alias ends with Y; were the alias "0", the
  // account's entry would overwrite it with X.
  for (const auto& [accountID, signature] : signatures) _setEmailSignature(lock, accountID, signature);
  saveAccounts(lock);
}

// The unnamed Guard parameter makes callers show that they hold a lock. The result is the live
// record, not a copy, so it should not leave the class.
AccountManagerImpl::Record AccountManagerImpl::_findAccount(const Guard&, const std::string& accountID,
                                                            bool primaryOnly) {
  auto found = _accounts.find(accountID);
  if (found == _accounts.end()) return nullptr;
  if (primaryOnly && !found->second->isPrimary) return nullptr;
  return found->second;
}

// Null means no such primary account, an empty set means one without aliases. The pointer leads
// into _primaryMap, so use it only under the lock and before that entry is erased.
const std::unordered_set<AccountManagerImpl::Record>* AccountManagerImpl::_aliasesOf(
    const Guard& lock, const std::string& primaryID) {
  if (!_findAccount(lock, primaryID, true)) return nullptr;
  auto entry = _primaryMap.find(primaryID);
  return entry == _primaryMap.end() ? nullptr : &entry->second;
}

// An earlier record with the same id must be taken out first, as load() does. Otherwise its
// address stays counted and a replaced alias remains in its parent's set.
void AccountManagerImpl::_fileRecord(const Guard& lock, const Record& record) {
  _accounts[record->accountID] = record;
  // A count rather than a plain set, because a primary and aliases of other accounts can share one
  // address.
  ++_addresses[record->emailAddress];
  _addToPrimaryMap(lock, record);
}

void AccountManagerImpl::_addToPrimaryMap(const Guard&, const Record& record) {
  if (!record) return;
  if (record->isPrimary) {
    _primaryMap[record->accountID];  // keeps the aliases an entry already has
  } else {
    _primaryMap[record->parentAccountID].insert(record);
  }
}

void AccountManagerImpl::_removeFromPrimaryMap(const Guard&, const Record& record) {
  if (record->isPrimary) {
    // Drops the alias set along with the entry; the alias records themselves stay in _accounts.
    _primaryMap.erase(record->accountID);
    return;
  }
  auto entry = _primaryMap.find(record->parentAccountID);
  // The set compares shared pointers, not contents, so this needs the stored record itself; a copy
  // with the same id would not be found.
  if (entry != _primaryMap.end()) entry->second.erase(record);
}

void AccountManagerImpl::_forgetAddress(const Guard&, const std::string& address) {
  auto counted = _addresses.find(address);
  // With two records on an address, the first call leaves a count of 1 and the second erases the
  // entry. Erasing at zero is needed because hasEmailAddress tests only that the key is present.
  if (counted != _addresses.end() && --counted->second == 0) _addresses.erase(counted);
}

// Does nothing while a default is set, so callers that drop the default must null _defaultAccount
// first. Only a primary can be chosen; with aliases alone there is still no default and nothing is
// saved.
void AccountManagerImpl::_chooseDefaultAccount(const Guard& lock) {
  if (_accounts.empty() || _defaultAccount) return;
  for (const auto& [primaryID, aliases] : _primaryMap) {
    if (Record primary = _findAccount(lock, primaryID, true)) {
      _defaultAccount = primary;
      primary->isDefault = true;
      saveAccounts(lock);
      return;
    }
  }
}

// Changes records in memory only; the result tells the caller whether there is something to save.
// Another primary with the same address keeps its signature.
bool AccountManagerImpl::_setEmailSignature(const Guard& lock, const std::string& accountID,
                                            const std::string& signature) {
  Record record = _findAccount(lock, accountID, false);
  if (!record) return false;
  record->emailSignature = signature;
  // Aliases with the account's address sign alike, whichever account they belong to.
  for (const auto& [id, other] : _accounts) {
    if (!other->isPrimary && other->emailAddress == record->emailAddress) other->emailSignature = signature;
  }
  return true;
}

// The default is cleared and the record erased before a new default is chosen, or the removed
// account could remain or be picked again. A save happens only if a new default is chosen, so the
// caller must save otherwise. Pass a shared pointer held outside the maps, since the record is
// still read after being erased from them.
void AccountManagerImpl::_removeAccount(const Guard& lock, const Record& record) {
  if (!record) return;
  if (record == _defaultAccount) _defaultAccount = nullptr;
  _forgetAddress(lock, record->emailAddress);
  _removeFromPrimaryMap(lock, record);
  _accounts.erase(record->accountID);
  _authenticatedAccountIDs.erase(record->accountID);
  _chooseDefaultAccount(lock);
}

// Writes every record on each call, so the store mirrors _accounts; several changes are best made
// under one lock and saved once.
void AccountManagerImpl::saveAccounts(const Guard&) {
  Json::array records;
  records.reserve(_accounts.size());
  for (const auto& [accountID, record] : _accounts) records.push_back(record->to_json());
  _store.set_json(kAccountsKey, Json(std::move(records)));
}

// Call with the lock held, as the live records are read here. The copies can then be sorted,
// returned and changed without it.
EmailAccountList AccountManagerImpl::sortedCopies(const std::vector<Record>& records) {
  auto copies = std::make_shared<std::vector<Record>>();
  copies->reserve(records.size());
  for (const Record& record : records) copies->push_back(std::make_shared<KSEmailAccount>(*record));
  std::sort(copies->begin(), copies->end(), KSEmailAccount::NaturalOrder());
  return copies;
}

void AccountManagerImpl::post(const char* name, const Json& payload) {
  _notificationCenter->post_notification(name, payload);
}

}  // namespace libkestrun
