// NotificationWrapper: relays the core's named notifications to the application's callbacks on
// the main queue.
//
// The core delivers notifications on its own thread. For each (observer, name) the wrapper keeps
// the application's callback in its table and registers with the core a relay function that
// captures only a weak reference to the wrapper, the observer key and the registered name. A
// delivery copies those, the delivered name and the payload into one task on the main queue; there
// the task looks the observer and the name up in the table and calls the callback from a copy of
// the observer's map. So:
//   - a callback is never called once its observer has stopped listening, not even for a
//     notification already on its way; a callback that replaced an earlier one receives the
//     notifications still on their way;
//   - a callback may stop listening, or register again, from inside its own call;
//   - a delivery queued before the wrapper was replaced (a new core installed) is dropped.
//
// Observer keys are addresses the application chooses (usually the listening object's); the object
// is neither owned nor called.
//
// Ownership: the bridge owns the one wrapper of the installed core through a shared pointer and
// replaces it, with its table, when it installs another core; the wrapper refers to its core, which
// outlives it. Threads: main thread only, except the relay functions, which run on the core thread
// and touch nothing but their own captured values and the task they post. The table has no lock.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "core/api/api.h"

namespace kestrun {

class NotificationWrapper : public std::enable_shared_from_this<NotificationWrapper> {
 public:
  using Callback = libkestrun::NotificationListener;

  // A wrapper over `core`, which must outlive it.
  static std::shared_ptr<NotificationWrapper> create(libkestrun::Api& core);
  NotificationWrapper(const NotificationWrapper&) = delete;
  NotificationWrapper& operator=(const NotificationWrapper&) = delete;

  // Stores `callback` under (observer, name), replacing an earlier one, then registers the relay
  // function with the core (which also replaces its earlier one).
  void listen_to_notification(const std::string& name, const void* observer, Callback callback);
  // Removes the core's registration of (observer, name), then the callback; an observer left
  // without names leaves the table.
  void stop_listening_to_notification(const std::string& name, const void* observer);
  // Removes every registration of `observer` from the core, then its entry in the table.
  void stop_listening(const void* observer);

  // The core the wrapper was built over.
  libkestrun::Api& core() const { return core_; }

 private:
  explicit NotificationWrapper(libkestrun::Api& core);

  // Main queue: the last step of a delivery.
  void deliver(const void* observer, const std::string& registeredName, const std::string& deliveredName,
               const jsonette::Json& payload);

  libkestrun::Api& core_;
  // observer key -> notification name -> callback.
  std::unordered_map<const void*, std::unordered_map<std::string, Callback>> callbacks_;
};

}  // namespace kestrun
