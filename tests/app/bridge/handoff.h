// What the tests of calls answered on the core thread share: a value handed over once from any
// thread, with the thread that handed it, and the installed core's thread.
#pragma once

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "bridge_fixture.h"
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

}  // namespace kestrun_test
