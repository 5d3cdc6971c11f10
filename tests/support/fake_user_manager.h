// A recording stand-in for the user manager, with settable answers. The requests record their
// arguments and call no callback; a credentials request records itself and calls its listener
// once with `credentials`.
#pragma once

#include <memory>

#include "core/model/user_manager.h"
#include "support/call_log.h"

namespace kestrun_test {

// Answers questions about the user and device from public fields that the test fills in, and logs
// each question through the CallLog base. Requests that would change something are logged too, but
// leave the fields alone, so the answers stay as the test set them. Only a credentials request
// answers through its callback, and it does so before it returns.
class FakeUserManager : public libkestrun::UserManager, public CallLog {
 public:
  std::string getDeviceId() override {
    record("getDeviceId");
    return device_id;
  }
  std::string getUserId() override {
    record("getUserId");
    return user_id;
  }
  std::string getDeviceSecret() override {
    record("getDeviceSecret");
    return device_secret;
  }
  bool deviceIsRegistered() override {
    record("deviceIsRegistered");
    return registered;
  }
  bool isHarnvikLinked() override {
    record("isHarnvikLinked");
    return linked;
  }
  std::shared_ptr<libkestrun::EmailAccountAssociations> emailAccountAssociations() override {
    record("emailAccountAssociations");
    // Each call builds a new collection from `associations`, so adding to or removing from the
    // result does not reach the field. The entries themselves are shared pointers, so a change
    // inside one is seen by both.
    return std::make_shared<libkestrun::EmailAccountAssociations>(associations);
  }
  std::shared_ptr<KSUserEmailAccountAssoc> associatedEmailAccountForAccountID(
      const std::string& accountID) override {
    record("associatedEmailAccountForAccountID", {accountID});
    // The first entry with this ID wins if there are duplicates; an unknown ID gives null.
    for (const auto& association : associations) {
      if (association->accountID == accountID) return association;
    }
    return nullptr;
  }
  void removeEmailAccountAssociation(const std::string& accountID) override {
    // The entry stays in `associations`, so a later lookup of the same account still finds it.
    record("removeEmailAccountAssociation", {accountID});
  }
  void updateFromStateDoc(const jsonette::Json& stateDoc) override {
    record("updateFromStateDoc", {stateDoc});
  }
  void registerDevice(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                      const std::string& vendorID, const std::string& deviceType,
                      const std::string& deviceName, libkestrun::UserActionSuccess,
                      libkestrun::UserActionFailure) override {
    // Missing credentials are logged as an empty uid rather than dereferenced.
    record("registerDevice", {credentials ? credentials->getUid() : "", vendorID, deviceType, deviceName});
  }
  void linkHarnvikUser(std::shared_ptr<const libkestrun::HarnvikCredentials> credentials,
                       libkestrun::UserActionSuccess, libkestrun::UserActionFailure) override {
    record("linkHarnvikUser", {credentials ? credentials->getUid() : ""});
  }
  void setAutoAuthEnabledForAccount(bool enabled, const std::string& accountID, libkestrun::UserActionSuccess,
                                    libkestrun::UserActionFailure) override {
    record("setAutoAuthEnabledForAccount", {enabled, accountID});
  }
  void _reset_data() override { record("_reset_data"); }
  libkestrun::CredentialsRequest requestConnectionCredentials(
      libkestrun::ConnectionCredentialsListener listener) override {
    record("requestConnectionCredentials");
    // Runs on the caller's thread, inside this call. If the test left `credentials` unset, the
    // listener receives null; an empty listener is skipped.
    if (listener) listener(credentials);
    return libkestrun::CredentialsRequest();
  }

  // Answers; set before installing.
  std::string device_id;
  std::string user_id;
  std::string device_secret;
  bool registered = false;
  bool linked = false;
  libkestrun::EmailAccountAssociations associations;
  std::shared_ptr<libkestrun::internal::ConnectionCredentials> credentials;
};

}  // namespace kestrun_test
