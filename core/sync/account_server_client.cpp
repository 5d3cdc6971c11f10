/*
 * Forwards free-function calls to one process-wide account client, so callers need no reference to
 * the object. A request first fetches the instance through client_or_fail; with none set, its
 * failure callback runs at once and the request ends there, otherwise its callbacks move on to the
 * client. Reset, server responses, the auth notification and the auth query take no callbacks and
 * go through the holder's own call instead. A client has to be set before a request can get
 * through.
 */
#include "core/sync/account_server_client.h"

#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {

// The functions below share this holder, so they act on whichever client it has at the moment of
// the call.
ProcessInstance<AccountServerClient> accountServerClientInstance;

// The instance, or empty after failing the request: a caller waits for one of its callbacks.
std::shared_ptr<AccountServerClient> client_or_fail(const AccountRequestFailure& failure) {
  // A strong reference: the request function keeps it until it returns, so the client outlives the
  // call even if another one is set meanwhile.
  std::shared_ptr<AccountServerClient> client = accountServerClientInstance.get();
  // Runs on the calling thread before the request function returns, so a caller must not hold a
  // non-recursive lock that its own failure callback takes. An empty callback is skipped, and that
  // caller hears nothing.
  if (!client && failure) failure(KSServerClientAccountModifyFailureType::Other);
  return client;
}

}  // namespace

void account_server_client_set_instance(std::shared_ptr<AccountServerClient> client, const void* setter) {
  accountServerClientInstance.set(std::move(client), setter);
}

void account_server_client_add_email_account_with_access_code(const std::string& access_code,
                                                              EmailAccountType type,
                                                              const std::string& locale,
                                                              AccountRequestSuccess success,
                                                              AccountRequestFailure failure) {
  // The failure callback is only lent here and is moved inside the branch. Giving it away earlier
  // would leave nothing to call when no client is set.
  if (auto client = client_or_fail(failure)) {
    client->addEmailAccountWithAccessCode(access_code, type, locale, std::move(success), std::move(failure));
  }
}

void account_server_client_add_email_account_with_password(const std::string& address,
                                                           const std::string& password, EmailAccountType type,
                                                           const std::string& locale,
                                                           AccountRequestSuccess success,
                                                           AccountRequestFailure failure) {
  // With no client, the password goes no further and the success callback is dropped uncalled.
  if (auto client = client_or_fail(failure)) {
    client->addEmailAccountWithPassword(address, password, type, locale, std::move(success),
                                        std::move(failure));
  }
}

void account_server_client_associate_account(const std::string& account_id, AccountRequestSuccess success,
                                             AccountRequestFailure failure) {
  if (auto client = client_or_fail(failure)) {
    client->associateAccount(account_id, std::move(success), std::move(failure));
  }
}

void account_server_client_reauthorize_email_account_with_access_code(const std::string& account_id,
                                                                      const std::string& access_code,
                                                                      AccountRequestSuccess success,
                                                                      AccountRequestFailure failure) {
  // Names an existing account by its id, so unlike the add request it passes no account type or
  // locale.
  if (auto client = client_or_fail(failure)) {
    client->reauthorizeEmailAccountWithAccessCode(account_id, access_code, std::move(success),
                                                  std::move(failure));
  }
}

void account_server_client_reauthorize_email_account_with_password(const std::string& account_id,
                                                                   const std::string& password,
                                                                   AccountRequestSuccess success,
                                                                   AccountRequestFailure failure) {
  if (auto client = client_or_fail(failure)) {
    client->reauthorizeEmailAccountWithPassword(account_id, password, std::move(success), std::move(failure));
  }
}

void account_server_client_update_email_account(const std::string& account_id, const std::string& name,
                                                const std::string& description, AccountRequestSuccess success,
                                                AccountRequestFailure failure) {
  if (auto client = client_or_fail(failure)) {
    // Id, name and description are all strings, so arguments in the wrong order would still
    // compile.
    client->updateEmailAccount(account_id, name, description, std::move(success), std::move(failure));
  }
}

void account_server_client_add_alias_to_email_account(const std::string& account_id,
                                                      const std::string& address,
                                                      AccountRequestSuccess success,
                                                      AccountRequestFailure failure) {
  if (auto client = client_or_fail(failure)) {
    client->addAliasToEmailAccount(account_id, address, std::move(success), std::move(failure));
  }
}

void account_server_client_remove_alias_from_email_account(const std::string& account_id,
                                                           const std::string& address,
                                                           AccountRequestSuccess success,
                                                           AccountRequestFailure failure) {
  if (auto client = client_or_fail(failure)) {
    client->removeAliasFromEmailAccount(account_id, address, std::move(success), std::move(failure));
  }
}

// Bypasses client_or_fail, as there is no callback that could carry a failure.
void account_server_client_reset() { accountServerClientInstance.call(&AccountServerClient::reset); }

void account_server_client_handle_account_create_response(const std::string& id, json_t* result,
                                                          json_t* error) {
  // Result and error are passed on unexamined; telling success from failure is left to the
  // client's handler. No reference to either JSON value is taken or released here.
  accountServerClientInstance.call(&AccountServerClient::handleAccountCreateResponse, id, result, error);
}

void account_server_client_handle_account_associate_response(const std::string& id, json_t* result,
                                                             json_t* error) {
  // The kind of response is fixed by which function is called; neither the id nor the JSON is
  // looked at to choose the handler.
  accountServerClientInstance.call(&AccountServerClient::handleAccountAssociateResponse, id, result, error);
}

void account_server_client_handle_account_update_response(const std::string& id, json_t* result,
                                                          json_t* error) {
  accountServerClientInstance.call(&AccountServerClient::handleAccountUpdateResponse, id, result, error);
}

void account_server_client_handle_account_remove_response(const std::string& id, json_t* result,
                                                          json_t* error) {
  accountServerClientInstance.call(&AccountServerClient::handleAccountRemoveResponse, id, result, error);
}

void account_server_client_handle_auth_notification(json_t* params) {
  accountServerClientInstance.call(&AccountServerClient::handleAuthNotification, params);
}

bool account_server_client_has_received_auth_for_account(const std::string& account_id) {
  // The answer comes from the client held at this moment, so setting another client can change it
  // for the same account.
  return accountServerClientInstance.call(&AccountServerClient::hasReceivedAuthForAccount, account_id);
}

}  // namespace libkestrun::internal
