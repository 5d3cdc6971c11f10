#include "app/bridge/notification_wrapper.h"

#include <utility>

#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

// The core takes a mutable key; the wrapper never writes through it.
void* coreKey(const void* observer) { return const_cast<void*>(observer); }

}  // namespace

std::shared_ptr<NotificationWrapper> NotificationWrapper::create(libkestrun::Api& core) {
  return std::shared_ptr<NotificationWrapper>(new NotificationWrapper(core));
}

NotificationWrapper::NotificationWrapper(libkestrun::Api& core) : core_(core) {}

void NotificationWrapper::listen_to_notification(const std::string& name, const void* observer,
                                                 Callback callback) {
  // Core thread: the relay touches only its captures and the task it posts.
  Callback relay = [self = weak_from_this(), observer, name](const std::string& delivered,
                                                             const jsonette::Json& payload) {
    kui::MainQueue::post([self, observer, name, delivered, payload] {
      if (auto wrapper = self.lock()) wrapper->deliver(observer, name, delivered, payload);
    });
  };
  callbacks_[observer][name] = std::move(callback);
  core_.listen_to_notification(name, coreKey(observer), std::move(relay));
}

void NotificationWrapper::stop_listening_to_notification(const std::string& name, const void* observer) {
  core_.stop_listening(name, coreKey(observer));
  auto names = callbacks_.find(observer);
  if (names == callbacks_.end()) return;
  names->second.erase(name);
  if (names->second.empty()) callbacks_.erase(names);
}

void NotificationWrapper::stop_listening(const void* observer) {
  core_.stop_listening(coreKey(observer));
  callbacks_.erase(observer);
}

void NotificationWrapper::deliver(const void* observer, const std::string& registeredName,
                                  const std::string& deliveredName, const jsonette::Json& payload) {
  auto names = callbacks_.find(observer);
  if (names == callbacks_.end()) return;
  // From a copy, so that the callback may stop listening or register again while it runs.
  const std::unordered_map<std::string, Callback> copy = names->second;
  auto callback = copy.find(registeredName);
  if (callback != copy.end() && callback->second) callback->second(deliveredName, payload);
}

}  // namespace kestrun
