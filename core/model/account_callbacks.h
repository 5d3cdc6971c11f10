// What the account and user operations hand back: the lists of accounts and associations, the
// failure codes and the callbacks that receive the outcome. The account manager, the user manager
// and the core facade share these values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/ks_email_account.h"
#include "core/foundation/ks_user_email_account_assoc.h"
#include "core/model/account_action_error.h"

namespace libkestrun {

using EmailAccountList = std::shared_ptr<std::vector<std::shared_ptr<KSEmailAccount>>>;
// Called with the id of the account that changed (the primary account's, for alias operations).
using AccountSuccess = std::function<void(std::string)>;
using AccountFailure = std::function<void(AccountActionErrorType)>;

// Why a user or device operation failed.
enum class UserActionErrorType : int32_t {
  NoConnection = 1,          // the server connection is down
  Refused = 2,               // the server refused the request
  Failed = 3,                // the account is not associated, or any other failure
  AlreadyRegistered = 4,     // a device is already registered
  AlreadyLinked = 6,         // the user is already linked to a Harnvik account
  TimedOut = 7,              // the request timed out
  NoSuccessCallback = 9,     // no success callback was given
  RegistrationRefused = 10,  // the server refused the device registration
};

// Success receives a user id or an account id, as each operation says.
using UserActionSuccess = std::function<void(std::string)>;
using UserActionFailure = std::function<void(UserActionErrorType)>;
using EmailAccountAssociations = std::vector<std::shared_ptr<KSUserEmailAccountAssoc>>;

}  // namespace libkestrun
