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

const char kVendorIdKey[] = "kestrun.application.uuid.key";
// The servers know the desktop client by the name of its device type.
const char kDeviceType[] = "macos";
// The consumer of the desktop's Harnvik tokens.
const int32_t kDesktopCredentialsType = 2;

std::shared_ptr<const libkestrun::HarnvikCredentials> credentialsOf(const HarnvikUser& user) {
  return std::make_shared<libkestrun::HarnvikCredentialsOAuth1>(kDesktopCredentialsType, user.userId(),
                                                                user.token(), user.tokenSecret());
}

}  // namespace

void Api::useHarnvikCredentials(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials) {
  core().useHarnvikCredentials(std::move(credentials));
}

void Api::registerDeviceWithHarnvikCreds(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                                         UserSuccessBlock successBlock, UserFailureBlock failureBlock) {
  core().register_device(std::move(credentials), macVendorID(), kDeviceType, macDeviceName(),
                         cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                         cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
}

void Api::registerAnonymousDevice() {
  core().register_anonymous_device(macVendorID(), kDeviceType, macDeviceName());
}

void Api::unregisterDeviceWithReason(int reason, UserSuccessBlock successBlock,
                                     UserFailureBlock failureBlock) {
  core().unregister_device(static_cast<libkestrun::UserUnlinkReason>(reason),
                           cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                           cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
}

void Api::linkHarnvikCreds(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                           UserSuccessBlock successBlock, UserFailureBlock failureBlock) {
  core().link_harnvik_user(std::move(credentials),
                           cUserSuccessFunctionFromSuccessBlock(std::move(successBlock)),
                           cUserFailureFunctionFromFailureBlock(std::move(failureBlock)));
}

bool Api::deviceIsRegistered() { return core().device_is_registered(); }

std::string Api::userID() { return coreText(&libkestrun::Api::user_id); }

std::string Api::deviceID() { return coreText(&libkestrun::Api::device_id); }

std::string Api::getDeviceID() { return core().get_device_id(); }

bool Api::userHasDesktopKestrunApp() { return core().user_has_desktop_kestrun_app(); }

bool Api::userHasMobileKestrunApp() { return core().user_has_mobile_kestrun_app(); }

bool Api::userIsHarnvikLinked() { return core().user_is_harnvik_linked(); }

void Api::updateDeviceToken(const std::string& token) { core().update_device_token(token); }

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
  if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

void Api::backgroundSync(BackgroundSyncBlock block) {
  // The core calls its completion unconditionally: without a block it gets one that does nothing.
  std::shared_ptr<const BlockWrapper<BackgroundSyncBlock>> owner = wrapBlock(std::move(block));
  core().background_sync([owner](libkestrun::BackgroundFetchResult result) {
    if (owner) owner->block()(result);
  });
}

KSBackgroundFetchResult Api::backgroundSyncBlocking() { return core().background_sync_blocking(); }

void LibKestrun::useUser(const HarnvikUser& user) { useHarnvikCredentials(credentialsOf(user)); }

void LibKestrun::registerDeviceWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                        UserFailureBlock failureBlock) {
  registerDeviceWithHarnvikCreds(credentialsOf(user), std::move(successBlock), std::move(failureBlock));
}

void LibKestrun::linkHarnvikWithUser(const HarnvikUser& user, UserSuccessBlock successBlock,
                                     UserFailureBlock failureBlock) {
  linkHarnvikCreds(credentialsOf(user), std::move(successBlock), std::move(failureBlock));
}

}  // namespace kestrun
