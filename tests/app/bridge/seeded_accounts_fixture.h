// The fixture of the account calls' tests without a server: the bridge set up over a core whose
// connection stays down and whose account manager already holds the mail accounts a test gives, as
// an earlier run left them. The tests against the local sync server use SampleAccountTest.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "bridge_fixture.h"
#include "core/accounts/account_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core_fixture.h"
#include "handoff.h"

namespace kestrun_test {

// A mail account record as the account manager stores it.
inline jsonette::Json accountRecord(const std::string& id, const std::string& address, int type,
                                    const std::string& description = "", const std::string& parent = "") {
  return jsonette::Json::object{{"accountID", id},          {"emailAddress", address},
                                {"emailType", type},        {"emailDescription", description},
                                {"authenticated", true},    {"isPrimary", parent.empty()},
                                {"parentAccountID", parent}};
}

class SeededAccountsTest : public BridgeTest {
 protected:
  // Installs a core whose account manager holds `accounts` (records as accountRecord makes them).
  void installCoreWithAccounts(const jsonette::Json::array& accounts) {
    auto store = std::make_shared<libkestrun::MemoryStore>();
    libkestrun::JsonKvStore(store).set_json(libkestrun::AccountManagerImpl::kAccountsKey,
                                            jsonette::Json(accounts));
    libkestrun::Overrides overrides;
    overrides.kv_store = store;
    auto core = newTestCore(dir_.path(), std::move(overrides));
    kestrun::Api::setApi(core);
  }
};

}  // namespace kestrun_test
