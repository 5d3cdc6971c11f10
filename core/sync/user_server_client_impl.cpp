/*
 * Turns user and device requests into server messages, and the replies and notifications into
 * callbacks and events. A request passes through send(), which records its callbacks under a new
 * id before writing it; the matching reply handler, or the time-out, later looks the record up by
 * that id and ends it. Anonymous registration adds a loop on top: a failure schedules another
 * attempt, and an attempt made while disconnected is parked until handleConnected() runs. A
 * registration reply also raises an event and clears the keychain vault, which newDeviceParams()
 * may have put into the request.
 */
#include "core/sync/user_server_client_impl.h"

#include <algorithm>
#include <utility>

#include "brelt/uuid.h"
#include "core/services/sanity.h"

namespace libkestrun::internal {

namespace {

using UserFailure = KSServerClientUserModifyFailureType;

// The error's "code", or "" when the error is not an object or the code not a string.
std::string error_code(const jsonette::Json& error) {
  if (!error.is_object()) return std::string();
  const jsonette::Json& code = error["code"];
  return code.is_string() ? code.string_value() : std::string();
}

// Shared by the registration and link handlers; the other reply handlers do not look at the
// error's code.
bool refused(const std::string& code) { return code == "D3" || code == "A2"; }

}  // namespace

UserServerClientImpl::UserServerClientImpl(brelt::UvThread& thread, ServerClient* server,
                                           AccountManager* accounts, PrefManager* prefs,
                                           UserRequestTimes times, DeferFunction defer)
    : server_(server),
      accounts_(accounts),
      prefs_(prefs),
      times_(times),
      defer_(std::move(defer)),
      transactions_(&thread, times.timeout) {
  // The fallback keeps a reference to the thread, so the thread has to outlive this client. A
  // function passed in by the caller is used as it is.
  if (!defer_) {
    defer_ = [&thread](std::chrono::milliseconds delay, std::function<void()> fn) {
      return thread.defer(delay, std::move(fn));
    };
  }
}

void UserServerClientImpl::registerAnonymousDevice(const std::string& vendor_id,
                                                   const std::string& device_type,
                                                   const std::string& device_name,
                                                   UserRequestSuccess success) {
  // The first attempt is made at once; first_retry is only the delay that follows if it fails.
  sendAnonymousRegistration(vendor_id, device_type, device_name, std::move(success), times_.first_retry);
}

void UserServerClientImpl::sendAnonymousRegistration(const std::string& vendor_id,
                                                     const std::string& device_type,
                                                     const std::string& device_name,
                                                     UserRequestSuccess success,
                                                     std::chrono::milliseconds next_retry) {
  // Written while disconnected, each attempt would be held by the connection and time out there,
  // and every resend would join it: at reconnection a burst of registrations. It waits for the
  // connection instead, which it asks for, and goes out once when that is up.
  if (!server_->is_connected()) {
    // The closure copies the strings and the callback, since the references it was given may be
    // gone by the time the connection is up. next_retry is carried over unchanged: waiting for a
    // connection is not a failed attempt and does not lengthen the back-off.
    waiting_for_connection_.push_back([this, vendor_id, device_type, device_name, success, next_retry] {
      sendAnonymousRegistration(vendor_id, device_type, device_name, success, next_retry);
    });
    sanity::log("Anonymous registration waits for the connection");
    // Asked for after the attempt is queued, so handleConnected() finds it however soon it runs.
    server_->connect();
    return;
  }
  // Any failure, a time-out included, sends the registration again later with the parameters
  // built afresh; the caller hears only of the success.
  UserRequestFailure retry = [this, vendor_id, device_type, device_name, success, next_retry](UserFailure) {
    // The delay in use is next_retry; this is the one for the failure after it. With the default
    // times the waits are 1, 2, 4 and so on up to 256 seconds, then 300, because 512 is cut to the
    // five-minute limit.
    const std::chrono::milliseconds after = std::min(next_retry * 2, times_.longest_retry);
    // The handle has to be kept: dropping it would cancel the resend. As a member it also goes
    // with the client, so the closure cannot run on a destroyed object.
    anonymous_retry_ = defer_(next_retry, [this, vendor_id, device_type, device_name, success, after] {
      sendAnonymousRegistration(vendor_id, device_type, device_name, success, after);
    });
  };
  // The retry closure above has already copied the success callback, so moving it here leaves
  // later attempts with their own.
  send("USER_NEW_DEVICE", newDeviceParams(vendor_id, device_type, device_name, nullptr), std::move(success),
       std::move(retry));
}

void UserServerClientImpl::handleConnected() {
  // The list is taken out before the loop because an attempt that finds the connection down again
  // queues itself anew. Pushing into the vector being iterated would invalidate the loop; this way
  // the entry waits for the next connection.
  std::vector<std::function<void()>> waiting = std::move(waiting_for_connection_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  waiting_for_connection_.clear();
  for (const auto& send_now : waiting) send_now();
}

void UserServerClientImpl::registerDevice(const HarnvikCredentials& credentials, const std::string& vendor_id,
                                          const std::string& device_type, const std::string& device_name,
                                          UserRequestSuccess success, UserRequestFailure failure) {
  send("USER_NEW_DEVICE", newDeviceParams(vendor_id, device_type, device_name, &credentials),
       std::move(success), std::move(failure));
}

void UserServerClientImpl::unregisterDevice(UserUnlinkReason reason,
                                            const std::shared_ptr<ConnectionCredentials>& credentials,
                                            UserRequestSuccess success, UserRequestFailure failure) {
  // The credentials are dereferenced without a check, so the caller must pass a non-null pointer.
  // The members are copied to the top level of the parameters, next to the reason, not nested
  // under a key as in the other requests.
  jsonette::Json::object params = credentials->to_json().object_items();
  params["reason"] = user_unlink_reason_text(reason);
  send("USER_UNLINK", params, std::move(success), std::move(failure));
}

void UserServerClientImpl::linkHarnvikAccount(const HarnvikCredentials& credentials,
                                              UserRequestSuccess success, UserRequestFailure failure) {
  send("USER_LINK", jsonette::Json::object{{"harnvik_credentials", credentials.to_json()}},
       std::move(success), std::move(failure));
}

void UserServerClientImpl::setAutoAuthEnabledForAccount(bool enabled, const std::string& account_id,
                                                        UserRequestSuccess success,
                                                        UserRequestFailure failure) {
  send("USER_SET_AUTO_AUTH", jsonette::Json::object{{"account_id", account_id}, {"auto_authorize", enabled}},
       std::move(success), std::move(failure));
}

jsonette::Json UserServerClientImpl::newDeviceParams(const std::string& vendor_id,
                                                     const std::string& device_type,
                                                     const std::string& device_name,
                                                     const HarnvikCredentials* credentials) {
  jsonette::Json::object params{{"name", device_name}, {"type", device_type}, {"vendor_id", vendor_id}};
  // Null marks an anonymous registration, which leaves the key out altogether.
  if (credentials) params["harnvik_credentials"] = credentials->to_json();
  // A device id left by an earlier installation that still has accounts: the server moves them
  // (and the keychain it left) to this registration.
  const std::string old_device_id = accounts_->getDeviceId();
  // An id without accounts has nothing to move, so both conditions must hold before a migration is
  // requested.
  if (!old_device_id.empty() && accounts_->hasAccounts()) {
    params["migrate_device_id"] = old_device_id;
    jsonette::Json vault = accounts_->getKeychainVault();
    // The accounts can be migrated without a vault; anything but an object is left out. The vault
    // stays stored until a registration succeeds, so a resend can include it again.
    if (vault.is_object()) params["migrate_keychain"] = vault;
  }
  jsonette::Json preferences = prefs_->getChangedPreferences();
  // An empty set of changes is omitted, not sent as an empty object.
  if (preferences.is_object() && !preferences.object_items().empty()) params["preferences"] = preferences;
  return params;
}

void UserServerClientImpl::send(const std::string& method, const jsonette::Json& params,
                                UserRequestSuccess success, UserRequestFailure failure) {
  // A new id for each attempt keeps a late reply to an earlier one from being matched to the
  // current record.
  const std::string id = brelt::generate_uuid_upper();
  // Started before sending, so that even an immediate reply finds it.
  transactions_.startTransaction(id, std::move(success), std::move(failure), [this, id] {
    const std::string request = id;  // ending the record destroys this closure
    transactions_.transactionFailed(request, UserFailure::TimedOut);
  });
  server_->send(method, params, id, true);
}

void UserServerClientImpl::handleNewDeviceResponse(const std::string& id, const jsonette::Json& result,
                                                   const jsonette::Json& error) {
  // Success needs both an object result and no error. If both are null, the code below reads as ""
  // and the request fails with Other.
  if (result.is_object() && error.is_null()) {
    transactions_.transactionSucceeded(id, result);
    // Also for a reply that came after its time-out: the server has registered the device.
    _notify<device_registered>();
    // Cleared last, after the listeners have run, so they can still read the vault. A failed
    // registration never gets here and keeps it for the next attempt.
    accounts_->clearKeychainVault();
    return;
  }
  const std::string code = error_code(error);
  UserFailure failure = UserFailure::Other;
  if (refused(code)) {
    failure = UserFailure::Refused;
  } else if (code == "MRT") {
    failure = UserFailure::RegistrationRefused;
  }
  transactions_.transactionFailed(id, failure);
}

void UserServerClientImpl::handleLinkResponse(const std::string& id, const jsonette::Json& result,
                                              const jsonette::Json& error) {
  if (result.is_object() && error.is_null()) {
    transactions_.transactionSucceeded(id, result);
    return;
  }
  // "D3" gives Refused here too, but "MRT" has no meaning of its own for a link and becomes Other.
  transactions_.transactionFailed(id, refused(error_code(error)) ? UserFailure::Refused : UserFailure::Other);
}

void UserServerClientImpl::handleSetAutoAuthResponse(const std::string& id, const jsonette::Json& result,
                                                     const jsonette::Json& error) {
  if (result.is_object() && error.is_null()) {
    transactions_.transactionSucceeded(id, result);
  } else {
    // The error's content is not examined: whatever the server reports, the caller gets Other.
    transactions_.transactionFailed(id, UserFailure::Other);
  }
}

void UserServerClientImpl::handleUnlinkResponse(const std::string& id, const jsonette::Json& result,
                                                const jsonette::Json& error) {
  // Unlike the other replies, this one needs no result object: a missing error is enough, so the
  // success callback may be given a null result.
  if (error.is_null()) {
    transactions_.transactionSucceeded(id, result);
  } else if (error.is_object()) {
    transactions_.transactionFailed(id, UserFailure::Other);
  }
  // An error of another type is left to the request's time-out.
}

void UserServerClientImpl::handleUserState(const jsonette::Json& params) { _notify<user_state>(params); }

void UserServerClientImpl::handleUnauthorized(const jsonette::Json& params) {
  std::string text;
  if (params.is_object() && params["reason"].is_string()) text = params["reason"].string_value();
  // This reason concerns the device itself, so it raises a different event from the rest, which
  // concern the Harnvik account. A missing or non-string reason leaves the text empty and ends in
  // the last branch as Other.
  if (text == "credentials") {
    _notify<device_unregistered>();
  } else if (text == "unlinked") {
    _notify<harnvik_user_unlinked>(HarnvikUserUnlinkReason::Unlinked);
  } else if (text == "role") {
    _notify<harnvik_user_unlinked>(HarnvikUserUnlinkReason::Role);
  } else {
    _notify<harnvik_user_unlinked>(HarnvikUserUnlinkReason::Other);
  }
}

}  // namespace libkestrun::internal
