/*
 * Turns each account request into a JSON message with its own id, and each reply into that
 * request's success or failure callback. The public request methods check their arguments and meet
 * in send(), which records a transaction before the message goes out; the handle...Response
 * methods look the transaction up by id and end it, or the time-out does. Replies and "AUTH"
 * notifications also keep authReceivedAccounts_ and the reset tokens current and ask for
 * snapshots. Whatever a handler needs from a transaction has to be read before the transaction is
 * ended.
 */
#include "core/sync/account_server_client_impl.h"

#include <utility>

#include "brelt/uuid.h"
#include "core/foundation/json_conversion.h"

namespace libkestrun::internal {

namespace {

using AccountFailure = KSServerClientAccountModifyFailureType;

// A reply member that is there: the dispatch may hand a JSON null for a missing one.
bool present(const json_t* value) { return value && !json_is_null(value); }

// Jansson's getters answer null for a null or non-object parent, a missing key and a non-string
// value, so all of these come back as "". Callers that must tell a missing member from an empty
// one ask has_string first.
std::string string_member(const json_t* object, const char* key) {
  const char* text = json_string_value(json_object_get(object, key));
  return text ? text : "";
}

// True for an empty string too: it tests the JSON type, not the content.
bool has_string(const json_t* object, const char* key) {
  return json_is_string(json_object_get(object, key));
}

// The failure of a create or update error: the refusals by code, every other error Other.
AccountFailure create_or_update_failure(const json_t* error) {
  // A null error, or a code that is not a string, gives "" here and so ends as Other; the update
  // handler relies on this when a reply has neither member. "A1" is not singled out here, only in
  // the associate handler, so for a create or update it is Other as well.
  const std::string code = string_member(error, "code");
  if (code == "A2" || code == "A3") return AccountFailure::Refused;
  if (code == "A10") return AccountFailure::ImapFoldersDisabled;
  return AccountFailure::Other;
}

// Update and remove replies succeed with a result and no error.
bool succeeded(const json_t* result, const json_t* error) { return present(result) && !present(error); }

}  // namespace

// Members are initialised in the order the class declares them. transactions_ is declared last and
// so destroyed first, while the members its time-out closures could reach through `this` still
// exist.
AccountServerClientImpl::AccountServerClientImpl(brelt::UvThread& thread,
                                                 const std::shared_ptr<KvStore>& store,
                                                 AccountManager* accounts, UserManager* users,
                                                 SnapshotServerClient* snapshots, ServerClient* server,
                                                 std::chrono::milliseconds timeout)
    : resets_(store),
      accounts_(accounts),
      users_(users),
      snapshots_(snapshots),
      server_(server),
      transactions_(&thread, timeout) {}

void AccountServerClientImpl::addEmailAccountWithAccessCode(const std::string& access_code,
                                                            EmailAccountType type, const std::string& locale,
                                                            AccountRequestSuccess success,
                                                            AccountRequestFailure failure) {
  // The failure callback runs inside this call, before it returns, and no transaction exists for
  // it. Callers must be ready to hear back synchronously; the same holds for the other argument
  // checks below.
  if (access_code.empty()) return failure(AccountFailure::EmptyArguments);
  // No address is known with an access code; the empty string makes _addEmailAccount leave "data"
  // out.
  _addEmailAccount("", type, jsonette::Json::object{{"access_code", access_code}}, locale, std::move(success),
                   std::move(failure));
}

void AccountServerClientImpl::addEmailAccountWithPassword(const std::string& address,
                                                          const std::string& password, EmailAccountType type,
                                                          const std::string& locale,
                                                          AccountRequestSuccess success,
                                                          AccountRequestFailure failure) {
  if (address.empty() || password.empty()) return failure(AccountFailure::EmptyArguments);
  _addEmailAccount(address, type, jsonette::Json::object{{"password", password}}, locale, std::move(success),
                   std::move(failure));
}

// Common end of both ways to add an account; they differ in the credentials object and in whether
// an address is given. The type travels as the enum's integer value, so renumbering
// EmailAccountType would change what the server is sent.
void AccountServerClientImpl::_addEmailAccount(const std::string& address, EmailAccountType type,
                                               const jsonette::Json& credentials, const std::string& locale,
                                               AccountRequestSuccess success, AccountRequestFailure failure) {
  jsonette::Json::object params{
      {"credentials", credentials}, {"locale", locale}, {"type", static_cast<int>(type)}};
  if (!address.empty()) params["data"] = address;
  // The account has no id before the server's reply, so the transaction is recorded with an empty
  // one.
  send("ACCOUNT_CREATE", params, "", false, std::move(success), std::move(failure));
}

void AccountServerClientImpl::associateAccount(const std::string& account_id, AccountRequestSuccess success,
                                               AccountRequestFailure failure) {
  if (account_id.empty()) return failure(AccountFailure::EmptyArguments);
  // The account id is stored with the transaction as well as sent: on an "A1" error the handler
  // takes it from there to remove the association.
  send("ACCOUNT_ASSOCIATE", jsonette::Json::object{{"account_id", account_id}}, account_id, false,
       std::move(success), std::move(failure));
}

void AccountServerClientImpl::updateEmailAccount(const std::string& account_id, const std::string& name,
                                                 const std::string& description,
                                                 AccountRequestSuccess success,
                                                 AccountRequestFailure failure) {
  if (account_id.empty()) return failure(AccountFailure::EmptyArguments);
  // Both texts go out on each call, even when empty, so a caller that changes one must pass the
  // current value of the other.
  send("ACCOUNT_UPDATE",
       jsonette::Json::object{{"account_id", account_id}, {"description", description}, {"name", name}},
       account_id, false, std::move(success), std::move(failure));
}

void AccountServerClientImpl::reauthorizeEmailAccountWithAccessCode(const std::string& account_id,
                                                                    const std::string& access_code,
                                                                    AccountRequestSuccess success,
                                                                    AccountRequestFailure failure) {
  if (account_id.empty() || access_code.empty()) return failure(AccountFailure::EmptyArguments);
  _reauthorizeEmailAccount(account_id, jsonette::Json::object{{"access_code", access_code}},
                           std::move(success), std::move(failure));
}

void AccountServerClientImpl::reauthorizeEmailAccountWithPassword(const std::string& account_id,
                                                                  const std::string& password,
                                                                  AccountRequestSuccess success,
                                                                  AccountRequestFailure failure) {
  if (account_id.empty() || password.empty()) return failure(AccountFailure::EmptyArguments);
  _reauthorizeEmailAccount(account_id, jsonette::Json::object{{"password", password}}, std::move(success),
                           std::move(failure));
}

// Renames, alias changes and new credentials all travel as "ACCOUNT_UPDATE" and come back to the
// same handler. The true passed as `reauth` is what lets that handler recognise new credentials
// and request snapshots.
void AccountServerClientImpl::_reauthorizeEmailAccount(const std::string& account_id,
                                                       const jsonette::Json& credentials,
                                                       AccountRequestSuccess success,
                                                       AccountRequestFailure failure) {
  send("ACCOUNT_UPDATE", jsonette::Json::object{{"account_id", account_id}, {"credentials", credentials}},
       account_id, true, std::move(success), std::move(failure));
}

void AccountServerClientImpl::addAliasToEmailAccount(const std::string& account_id,
                                                     const std::string& address,
                                                     AccountRequestSuccess success,
                                                     AccountRequestFailure failure) {
  if (account_id.empty() || address.empty()) return failure(AccountFailure::EmptyArguments);
  // The request carries the complete list, not a difference: with a and b on record, adding c
  // sends a, b, c. The array built here is handed to sendAliases, which takes ownership.
  json_t* aliases = accounts_->aliasesJsonForAccount(account_id);
  // Jansson's append_new takes over the reference to the new alias object, so it must not be
  // released here.
  json_array_append_new(aliases, accounts_->aliasJson(address));
  sendAliases(account_id, aliases, std::move(success), std::move(failure));
}

void AccountServerClientImpl::removeAliasFromEmailAccount(const std::string& account_id,
                                                          const std::string& address,
                                                          AccountRequestSuccess success,
                                                          AccountRequestFailure failure) {
  if (account_id.empty() || address.empty()) return failure(AccountFailure::EmptyArguments);
  json_t* aliases = accounts_->aliasesJsonForAccount(account_id);
  // Only the first equal entry goes; the comparison is byte for byte, so case counts.
  for (size_t i = 0; i < json_array_size(aliases); ++i) {
    const json_t* alias = json_array_get(aliases, i);
    // Entries that are not objects or have no string "address" are passed over and stay in the
    // list. If nothing matches, the list is still sent, unchanged.
    if (json_is_object(alias) && has_string(alias, "address") && string_member(alias, "address") == address) {
      // Removal shifts the later entries down and may free `alias`, so neither the index nor the
      // pointer is used afterwards. With a, b, c and address b, the loop stops at i = 1 and a, c
      // is sent.
      json_array_remove(aliases, i);
      break;
    }
  }
  sendAliases(account_id, aliases, std::move(success), std::move(failure));
}

// Takes ownership of `aliases`; callers must not use or release the array after the call.
void AccountServerClientImpl::sendAliases(const std::string& account_id, json_t* aliases,
                                          AccountRequestSuccess success, AccountRequestFailure failure) {
  // Holds the array until the function returns, so it is still alive when json_from_jansson reads
  // it below.
  patch::JanssonPtr owned(aliases);
  send("ACCOUNT_UPDATE",
       jsonette::Json::object{{"account_id", account_id}, {"aliases", patch::json_from_jansson(aliases)}},
       account_id, false, std::move(success), std::move(failure));
}

// The account stays in authReceivedAccounts_ until the server's reply confirms the removal; a
// refusal or a time-out leaves it there.
void AccountServerClientImpl::remove_email_account(const std::string& account_id, bool global,
                                                   AccountRequestSuccess success,
                                                   AccountRequestFailure failure) {
  if (account_id.empty()) return failure(AccountFailure::EmptyArguments);
  // An integer, not a boolean: the server reads 1 as "from every device".
  send("ACCOUNT_REMOVE",
       jsonette::Json::object{{"account_id", account_id}, {"global_remove", global ? 1 : 0}}, account_id,
       false, std::move(success), std::move(failure));
}

// The one place where requests leave. `account_id` and `reauth` are not added to the message; they
// are kept with the transaction for the reply handler, because a reply is matched by its id alone.
// If no reply comes, the timer ends the transaction with Timeout, after 20 seconds unless the
// constructor was given another value.
void AccountServerClientImpl::send(const std::string& method, const jsonette::Json& params,
                                   const std::string& account_id, bool reauth, AccountRequestSuccess success,
                                   AccountRequestFailure failure) {
  const std::string id = brelt::generate_uuid_lower();
  // Started before sending, so that even an immediate reply finds it.
  transactions_.startTransaction(id, account_id, reauth, std::move(success), std::move(failure), [this, id] {
    const std::string request = id;  // ending the record destroys this closure
    transactions_.transactionFailed(request, AccountFailure::Timeout);
  });
  server_->send(method, params, id, true);
}

void AccountServerClientImpl::handleAccountCreateResponse(const std::string& id, json_t* result,
                                                          json_t* error) {
  // A result decides for success even if an error came with it, unlike the update and remove
  // replies, which need the error to be absent.
  if (present(result)) {
    const json_t* new_account = json_object_get(result, "new_account");
    // "new_account" must be a real JSON boolean: a missing value or a number such as 1 fails the
    // request with Other, and nothing is recorded for the account.
    if (!has_string(result, "account_id") || !json_is_boolean(new_account)) {
      transactions_.transactionFailed(id, AccountFailure::Other);
      return;
    }
    const std::string account_id = string_member(result, "account_id");
    const std::string token = string_member(result, "client_reset");
    const bool is_new = json_is_true(new_account);
    // A reply after the time-out changes nothing: the caller was told the account was not added.
    if (!transactions_.transactionSucceeded(id, result)) return;
    authReceivedAccounts_.insert(account_id);
    resets_.recordResetToken(account_id, token);
    // Comes after the success callback, so the caller has handled the new account document before
    // its first snapshot is asked for.
    snapshots_->requestInitialSnapshot(account_id, is_new);
    return;
  }
  transactions_.transactionFailed(id,
                                  present(error) ? create_or_update_failure(error) : AccountFailure::Other);
}

void AccountServerClientImpl::handleAccountAssociateResponse(const std::string& id, json_t* result,
                                                             json_t* error) {
  if (present(result)) {
    if (!has_string(result, "account_id")) {
      transactions_.transactionFailed(id, AccountFailure::Other);
      return;
    }
    // The server has associated the account, so this runs also when the caller timed out.
    const std::string account_id = string_member(result, "account_id");
    const std::string token = string_member(result, "client_reset");
    // Marked before the success callback runs, so a caller that asks hasReceivedAuthForAccount
    // from inside it already gets true.
    authReceivedAccounts_.insert(account_id);
    transactions_.transactionSucceeded(id, result);
    resets_.recordResetToken(account_id, token);
    // Always false here, where the create handler passes the server's "new_account" value.
    snapshots_->requestInitialSnapshot(account_id, false);
    return;
  }
  if (present(error) && string_member(error, "code") == "A1") {
    // The user no longer has the account: this device's association goes first.
    const std::string account_id = transactions_.idForTransaction(id);
    if (!account_id.empty()) users_->removeEmailAccountAssociation(account_id);
    transactions_.transactionFailed(id, AccountFailure::NoSuchAccount);
    return;
  }
  transactions_.transactionFailed(id, AccountFailure::Other);
}

void AccountServerClientImpl::handleAccountUpdateResponse(const std::string& id, json_t* result,
                                                          json_t* error) {
  if (!succeeded(result, error)) {
    // Also an error without a code, or a reply with neither member: the caller hears at once.
    transactions_.transactionFailed(id, create_or_update_failure(error));
    return;
  }
  if (!has_string(result, "account_id")) {
    transactions_.transactionFailed(id, AccountFailure::Other);
    return;
  }
  // Any accepted update, a rename or alias change included, counts as confirmation that the
  // account is authorised.
  authReceivedAccounts_.insert(string_member(result, "account_id"));
  // Read before transactionSucceeded, which ends the record that holds the flag.
  const bool reauth = transactions_.transactionIsReauth(id);
  transactions_.transactionSucceeded(id, result);
  // New credentials may bring mail the device missed; after the caller has heard.
  if (reauth) snapshots_->requestAllSnapshots();
}

void AccountServerClientImpl::handleAccountRemoveResponse(const std::string& id, json_t* result,
                                                          json_t* error) {
  if (!succeeded(result, error) || !has_string(result, "account_id")) {
    transactions_.transactionFailed(id, AccountFailure::Other);
    return;
  }
  // Erased before the success callback, so the caller already sees the account as unconfirmed.
  authReceivedAccounts_.erase(string_member(result, "account_id"));
  transactions_.transactionSucceeded(id, result);
}

// Takes one of three paths, tested in this order: deleted, to be reset, authorised. A deletion
// therefore wins even if the same notification carries a reset token. Null params or a missing
// "account_id" end it at once, since there is no account to act on.
void AccountServerClientImpl::handleAuthNotification(json_t* params) {
  if (!has_string(params, "account_id")) return;
  const std::string account_id = string_member(params, "account_id");
  if (json_is_true(json_object_get(params, "_deleted"))) {
    for (const DeletedListener& listener : accountDeletedListeners) listener(account_id);
    snapshots_->markSnapshotFailed(account_id);
    return;
  }
  // Without a token there is nothing to compare, and the notification counts as a plain
  // authorisation.
  if (has_string(params, "client_reset")) {
    const std::string token = string_member(params, "client_reset");
    if (resets_.needsReset(account_id, token)) {
      for (const ResetListener& listener : accountResetListeners) {
        // The completion holds copies of the id and token, because `params` is only borrowed and
        // the listener may finish later. It also holds `this`, so it must run while the client
        // exists. With "t1" accepted and "t2" arriving, "t1" stays on record until the completion
        // runs, so a reset that never finishes is not taken for done.
        listener(account_id, [this, account_id, token] {
          resets_.recordResetToken(account_id, token);
          snapshots_->request_all_snapshots_safe();
        });
      }
      // An account awaiting its reset is neither marked as confirmed nor passed to the account
      // manager by this notification.
      return;
    }
  }
  authReceivedAccounts_.insert(account_id);
  // A missing name or description arrives as an empty string, a missing "aliases" as null.
  accounts_->handleAccountAuthorized(account_id, string_member(params, "name"),
                                     string_member(params, "description"),
                                     json_object_get(params, "aliases"));
}

// Requests still in flight are untouched: their transactions remain and end by reply or time-out
// as usual.
void AccountServerClientImpl::reset() {
  authReceivedAccounts_.clear();
  resets_.clear();
}

bool AccountServerClientImpl::hasReceivedAuthForAccount(const std::string& account_id) {
  // True once a create, associate or update reply or an "AUTH" notification has named the account;
  // the remove reply and reset() take it back.
  return authReceivedAccounts_.count(account_id) != 0;
}

}  // namespace libkestrun::internal
