// What the preference manager reads and writes of the mail accounts: the default account and the
// accounts' signatures, which the preferences offer beside their own keys. The account manager
// (core/model/account_manager.h), above the foundation, implements it; the preference manager
// holds it by a pointer that outlives the preference manager.
//
// Threads: any thread; the preference manager may hold its own lock while calling, so an
// implementation never calls the preference manager back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/ks_email_account.h"

namespace libkestrun {

class PrefAccounts {
 public:
  virtual ~PrefAccounts() = default;

  // Every account id, primary and alias alike, in no defined order.
  virtual std::shared_ptr<std::vector<std::string>> allAccountIDs() = 0;
  // The account with that id, or empty.
  virtual std::shared_ptr<KSEmailAccount> emailAccountWithID(const std::string& accountID) = 0;
  // The current default account, or empty.
  virtual std::shared_ptr<KSEmailAccount> getDefaultAccount() = 0;
  // Account id to signature ("" where an account has none), for every account.
  virtual std::map<std::string, std::string> allEmailSignatures() = 0;

  // Makes the account with that id the default and saves, when there is one; then, in every case,
  // posts "com.kestrun.new.default.account.chosen" with a null payload.
  virtual void setDefaultAccount(const std::string& accountID) = 0;
  // Sets the signature of the account and of every alias with the same address, and saves; an
  // unknown id changes and saves nothing.
  virtual void setEmailSignature(const std::string& accountID, const std::string& signature) = 0;
  // Applies each entry as setEmailSignature does, skipping unknown ids, then saves once.
  virtual void setEmailSignatures(const std::map<std::string, std::string>& signatures) = 0;
};

}  // namespace libkestrun
