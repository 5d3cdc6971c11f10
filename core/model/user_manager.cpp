/*
 * Gives the program free functions over one process-wide user manager, so that callers need no
 * pointer to it. Each function goes through userManagerInstance when it is called, so a manager
 * installed by user_manager_set_instance serves the calls that follow. Answers are passed back as
 * they come, except for the association list, where null becomes an empty object. Actions that
 * finish with a result hand their success and failure callbacks to the manager.
 */
#include "core/model/user_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {
ProcessInstance<UserManager> userManagerInstance;
}  // namespace

void user_manager_set_instance(std::shared_ptr<UserManager> manager, const void* setter) {
  userManagerInstance.set(std::move(manager), setter);
}

std::string user_manager_get_device_id() { return userManagerInstance.call(&UserManager::getDeviceId); }
std::string user_manager_get_user_id() { return userManagerInstance.call(&UserManager::getUserId); }
bool user_manager_device_is_registered() {
  return userManagerInstance.call(&UserManager::deviceIsRegistered);
}
bool user_manager_is_harnvik_linked() { return userManagerInstance.call(&UserManager::isHarnvikLinked); }

std::shared_ptr<EmailAccountAssociations> user_manager_email_account_associations() {
  // Callers walk the answer: without a manager there is no association, not no answer.
  auto associations = userManagerInstance.call(&UserManager::emailAccountAssociations);
  // The substitute is a new object on each call, so anything a caller puts into it is seen by no
  // one else.
  return associations ? associations : std::make_shared<EmailAccountAssociations>();
}

std::shared_ptr<KSUserEmailAccountAssoc> user_manager_associated_email_account_for_account_id(
    const std::string& accountID) {
  // Here a null answer is not replaced, so callers must check it.
  return userManagerInstance.call(&UserManager::associatedEmailAccountForAccountID, accountID);
}

void user_manager_remove_email_account_association(const std::string& accountID) {
  userManagerInstance.call(&UserManager::removeEmailAccountAssociation, accountID);
}

void user_manager_update_from_state_doc(const jsonette::Json& stateDoc) {
  userManagerInstance.call(&UserManager::updateFromStateDoc, stateDoc);
}

void user_manager_register_device(std::shared_ptr<const HarnvikCredentials> credentials,
                                  const std::string& vendorID, const std::string& deviceType,
                                  const std::string& deviceName, UserActionSuccess success,
                                  UserActionFailure failure) {
  // Credentials and callbacks arrive by value and are moved on, so this layer keeps no share of
  // them; the strings are the caller's, passed by reference.
  userManagerInstance.call(&UserManager::registerDevice, std::move(credentials), vendorID, deviceType,
                           deviceName, std::move(success), std::move(failure));
}

void user_manager_reset_data() { userManagerInstance.call(&UserManager::_reset_data); }

void user_manager_link_harnvik_user(std::shared_ptr<const HarnvikCredentials> credentials,
                                    UserActionSuccess success, UserActionFailure failure) {
  userManagerInstance.call(&UserManager::linkHarnvikUser, std::move(credentials), std::move(success),
                           std::move(failure));
}

void user_manager_set_auto_auth_enabled_for_account(bool enabled, const std::string& accountID,
                                                    UserActionSuccess success, UserActionFailure failure) {
  userManagerInstance.call(&UserManager::setAutoAuthEnabledForAccount, enabled, accountID, std::move(success),
                           std::move(failure));
}

CredentialsRequest user_manager_request_connection_credentials(ConnectionCredentialsListener listener) {
  // The request comes from the manager and goes to the caller unchanged; nothing of it is kept
  // here.
  return userManagerInstance.call(&UserManager::requestConnectionCredentials, std::move(listener));
}

}  // namespace libkestrun
