// This device and its user at the servers: registration, linking, the ids and flags, the vendor id
// and host name, and the background syncs.
#include <unistd.h>

#include <climits>
#include <memory>
#include <utility>

#include "app/bridge/block_wrapper.h"
#include "app/bridge/lib_kestrun.h"
#include "ui/kit/defaults.h"

namespace kestrun {

namespace {

// Key of the stored vendor id. With another key macVendorID would find nothing and give an already
// registered client a new id.
const char kVendorIdKey[] = "kestrun.application.uuid.key";
// The servers know the desktop client by the name of its device type.
const char kDeviceType[] = "macos";
// The consumer of the desktop's Harnvik tokens.
const int32_t kDesktopCredentialsType = 2;

// Reads the id and the token pair out of the user at the time of the call. The credentials are
// built from those values, not from the user, so a token that changes later needs new credentials.
std::shared_ptr<const libkestrun::HarnvikCredentials> credentialsOf(const HarnvikUser& user) {
  return std::make_shared<libkestrun::HarnvikCredentialsOAuth1>(kDesktopCredentialsType, user.userId(),
                                                                user.token(), user.tokenSecret());
}

}  // namespace

void Api::useHarnvikCredentials(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials) {
  withCore(__func__,
           [&](libkestrun::Api& core) { return core.useHarnvikCredentials(std::move(credentials)); });
}

// The lambda captures by reference and moves the credentials and both blocks out of the
// parameters, so it is good for one run and the parameters must not be read after it. The two
// adapters turn the blocks into the functions the core takes.
void Api::registerDeviceWithHarnvikCreds(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                                         UserSuccessBlock successBlock, UserFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.register_device(std::move(credentials), macVendorID(), kDeviceType, macDeviceName(),
                                cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

// Sends the same vendor id, device type and host name as registration with credentials, so both
// ways present the same device.
void Api::registerAnonymousDevice() {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.register_anonymous_device(macVendorID(), kDeviceType, macDeviceName());
  });
}

// The reason is cast to the core's enum as it stands, so callers must pass the number of a
// UserUnlinkReason value.
void Api::unregisterDeviceWithReason(int reason, UserSuccessBlock successBlock,
                                     UserFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.unregister_device(static_cast<libkestrun::UserUnlinkReason>(reason),
                                  cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                  cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

// Unlike registration, this passes no vendor id, device type or host name; the core gets just the
// credentials and the two callbacks.
void Api::linkHarnvikCreds(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                           UserSuccessBlock successBlock, UserFailureBlock failureBlock) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.link_harnvik_user(std::move(credentials),
                                  cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                                  cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
  });
}

bool Api::deviceIsRegistered() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.device_is_registered(); });
}

std::string Api::userID() {
  return withCore(__func__, [](libkestrun::Api& core) { return core.user_id(); });
}

std::string Api::deviceID() {
  return withCore(__func__, [](libkestrun::Api& core) { return core.device_id(); });
}

std::string Api::getDeviceID() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_device_id(); });
}

bool Api::userHasDesktopKestrunApp() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_has_desktop_kestrun_app(); });
}

bool Api::userHasMobileKestrunApp() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_has_mobile_kestrun_app(); });
}

bool Api::userIsHarnvikLinked() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.user_is_harnvik_linked(); });
}

void Api::updateDeviceToken(const std::string& token) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.update_device_token(token); });
}

// Returns the id kept in the settings, or makes one on the first call and stores it before
// returning, so that later registrations send the same id.
std::string Api::macVendorID() {
  std::shared_ptr<kui::Defaults> defaults = kui::Defaults::standard();
  if (std::optional<std::string> stored = defaults->stringForKey(kVendorIdKey)) return *stored;
  // Every change of the settings is written at once.
  const std::string made = libkestrun::Api::generate_unique_id();
  defaults->setString(kVendorIdKey, made);
  return made;
}

std::string Api::macDeviceName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and gethostname is given one byte less than its size, so the name ends in
  // a zero byte even when the system cuts it off without one. A failed call or an empty name
  // yields "localhost".
  if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

void Api::backgroundSync(BackgroundSyncBlock block) {
  // The core calls its completion unconditionally: without a block it gets one that does nothing.
  std::shared_ptr<const BlockWrapper<BackgroundSyncBlock>> owner = wrapBlock(std::move(block));
  withCore(__func__, [&](libkestrun::Api& core) {
    // The completion holds owner by value, which keeps the block alive until the core has dropped
    // the completion, even after this method has returned. With a null owner it ignores the
    // result.
    return core.background_sync([owner](libkestrun::BackgroundFetchResult result) {
      if (owner) owner->block()(result);
    });
  });
}

KSBackgroundFetchResult Api::backgroundSyncBlocking() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.background_sync_blocking(); });
}

void LibKestrun::useUser(const HarnvikUser& user) { useHarnvikCredentials(credentialsOf(user)); }

// Turns the user into OAuth 1 credentials and goes on through registerDeviceWithHarnvikCreds, so
// both entry points send the same device data.
void LibKestrun::registerDeviceWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                        UserFailureBlock failureBlock) {
  registerDeviceWithHarnvikCreds(credentialsOf(user), std::move(successBlock), std::move(failureBlock));
}

void LibKestrun::linkHarnvikWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                     UserFailureBlock failureBlock) {
  linkHarnvikCreds(credentialsOf(user), std::move(successBlock), std::move(failureBlock));
}

}  // namespace kestrun
