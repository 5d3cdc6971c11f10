// The aggregate of the core's long-lived managers, owned by the core facade, as the layers below
// it see it: the data center is handed a pointer to it and reaches the counts manager through it;
// the server client authenticates its connections with the user manager and hands the account,
// user, preference and badge-count managers to the sub-clients that read or update them.
// Declared with the data layer, its lowest caller; the facade's full aggregate
// (core/api/core_managers.h) implements it, and members live as long as the aggregate.
#pragma once

#include "core/foundation/pref_manager.h"
#include "core/model/account_manager.h"
#include "core/model/user_manager.h"
#include "core/services/counts_manager.h"

namespace libkestrun {

// Reached only by the server client's layer, which includes its header.
class BadgeCountManager;

class Managers {
 public:
  virtual ~Managers() = default;

  virtual AccountManager* accountManager() = 0;
  virtual CountsManager& countsManager() = 0;
  virtual PrefManager* prefManager() = 0;
  virtual UserManager* userManager() = 0;
  // The badge numbers, by which the snapshot client tells "downloading" from "checking for"
  // messages; null when there is none (it then always checks).
  virtual BadgeCountManager* badgeCountManager() { return nullptr; }
};

}  // namespace libkestrun
