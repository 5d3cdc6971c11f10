/*
 * Forwards auto-swipe calls from free functions to one process-wide client object, so callers need
 * no reference to a client. An instance has to be set before a call can have any effect.
 */
#include "core/sync/auto_swipe_server_client.h"

#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {
ProcessInstance<AutoSwipeServerClient> autoSwipeServerClientInstance;
}  // namespace

void auto_swipe_server_client_set_instance(std::shared_ptr<AutoSwipeServerClient> client,
                                           const void* setter) {
  autoSwipeServerClientInstance.set(std::move(client), setter);
}

void auto_swipe_server_client_send_auto_swipe_decision(int action, int count, const std::string& user_id,
                                                       jsonette::Json rule) {
  autoSwipeServerClientInstance.call(&AutoSwipeServerClient::sendAutoSwipeDecision, action, count, user_id,
                                     std::move(rule));
}

void auto_swipe_server_client_send_auto_swipe_rules_get(const std::string& user_id, long long before,
                                                        int limit, std::function<void(long long)> callback) {
  // Without an instance the callback is dropped uncalled, as it is for a user who is not the
  // current one, so a caller must not count on hearing back.
  autoSwipeServerClientInstance.call(&AutoSwipeServerClient::sendAutoSwipeRulesGet, user_id, before, limit,
                                     std::move(callback));
}

}  // namespace libkestrun::internal
