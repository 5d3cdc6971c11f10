// The fixtures of the account calls' tests. SeededAccountsTest: the bridge set up over a core
// without a server (its connection stays down) whose account manager already holds the mail
// accounts a test gives, as an earlier run left them. SampleAccountTest: the bridge set up against
// the local sync server with the server's sample account added through the bridge. And what those
// tests share: a value handed over once from the core thread, and the core thread's id.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "bridge_fixture.h"
#include "core/accounts/account_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core_fixture.h"
#include "support/on_loop.h"
#include "support/wait.h"
#include "tests/tools/sync_server/sample_device.h"

namespace kestrun_test {

// A value set once, from any thread, with the thread that set it.
template <class T>
class Handoff {
 public:
  void set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value_) return;
    value_ = std::move(value);
    thread_ = std::this_thread::get_id();
  }
  // The value, once set; nullopt after a generous deadline.
  std::optional<T> wait() {
    wait_until([&] { return get().has_value(); });
    return get();
  }
  std::optional<T> get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  std::thread::id thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;  // guarded by mutex_
  std::thread::id thread_;  // guarded by mutex_
};

// The id of the installed core's thread.
inline std::thread::id coreThread() {
  return run_on(BridgeProbe::core(), [] { return std::this_thread::get_id(); });
}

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

inline const sync_server::SampleAccount& sample() {
  return sync_server_test::sample_account("acct-example-com");
}

class SampleAccountTest : public BridgeServerTest {
 protected:
  // Sets the bridge up, registers, connects and adds the sample account through the bridge; its id.
  std::string add_sample_account() {
    set_up();
    kestrun::Api::registerAnonymousDevice();
    EXPECT_TRUE(wait_until([] { return kestrun::Api::deviceIsRegistered(); }));
    kestrun::Api::connect();
    EXPECT_TRUE(wait_until([] { return kestrun::Api::isConnected(); }));
    Handoff<std::string> added;
    kestrun::Api::addEmailAccountForEmail(
        sample().address, sample().access_code, 1, [&](const std::string& id) { added.set(id); },
        [&](kestrun::KSAccountActionErrorType error) { added.set("failed " + std::to_string(int(error))); });
    const std::optional<std::string> id = added.wait();
    EXPECT_EQ(added.thread(), coreThread());
    return id.value_or("no answer");
  }
};

}  // namespace kestrun_test
