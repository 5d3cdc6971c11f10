// The bridge set up over a core without a server (its connection stays down) whose account manager
// already holds the mail accounts a test gives, as an earlier run left them; and what the tests of
// the account calls share: a value handed over once from the core thread, and the core thread's id.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "bridge_fixture.h"
#include "core/accounts/account_manager_impl.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core_fixture.h"
#include "support/on_loop.h"
#include "support/wait.h"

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

}  // namespace kestrun_test
