/*
 * Gives code that holds no client object one process-wide place to issue the user and device
 * requests. Each forwarder passes its arguments to the matching virtual method of the installed
 * client, so the concrete class stays unknown here. Results come back only through the callbacks:
 * the functions return nothing, and a caller cannot tell from the call itself whether a client
 * took the request. The instance therefore has to be set before the first request is made.
 */
#include "core/sync/user_server_client.h"

#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {
// Has internal linkage, so other code reaches it only through the functions below.
ProcessInstance<UserServerClient> userServerClientInstance;
}  // namespace

void user_server_client_set_instance(std::shared_ptr<UserServerClient> client, const void* setter) {
  userServerClientInstance.set(std::move(client), setter);
}

void user_server_client_register_anonymous_device(const std::string& vendor_id,
                                                  const std::string& device_type,
                                                  const std::string& device_name,
                                                  UserRequestSuccess success) {
  // There is no failure callback to pass on, so a caller must not wait for one. The callback is
  // taken by value and moved, which leaves nothing of it behind in this frame.
  userServerClientInstance.call(&UserServerClient::registerAnonymousDevice, vendor_id, device_type,
                                device_name, std::move(success));
}

void user_server_client_register_device(const HarnvikCredentials& credentials, const std::string& vendor_id,
                                        const std::string& device_type, const std::string& device_name,
                                        UserRequestSuccess success, UserRequestFailure failure) {
  userServerClientInstance.call(&UserServerClient::registerDevice, credentials, vendor_id, device_type,
                                device_name, std::move(success), std::move(failure));
}

void user_server_client_unregister_device(UserUnlinkReason reason,
                                          const std::shared_ptr<ConnectionCredentials>& credentials,
                                          UserRequestSuccess success, UserRequestFailure failure) {
  userServerClientInstance.call(&UserServerClient::unregisterDevice, reason, credentials, std::move(success),
                                std::move(failure));
}

void user_server_client_link_harnvik_account(const HarnvikCredentials& credentials,
                                             UserRequestSuccess success, UserRequestFailure failure) {
  userServerClientInstance.call(&UserServerClient::linkHarnvikAccount, credentials, std::move(success),
                                std::move(failure));
}

void user_server_client_set_auto_auth_enabled_for_account(bool enabled, const std::string& account_id,
                                                          UserRequestSuccess success,
                                                          UserRequestFailure failure) {
  userServerClientInstance.call(&UserServerClient::setAutoAuthEnabledForAccount, enabled, account_id,
                                std::move(success), std::move(failure));
}

}  // namespace libkestrun::internal
