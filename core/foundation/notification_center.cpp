/*
 * Delivers named events through closures posted to one thread, which alone touches the listener
 * tables, so they need no lock. Registration and removal go through post_sync, deliveries through
 * post. An observer wraps one registration and removes it through its center when it is destroyed
 * or assigned over. The free functions at the end forward to a process-wide instance.
 */
#include "core/foundation/notification_center.h"

#include <atomic>
#include <utility>

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {

// Small numbers handed out as observer keys never equal the address of a live listener object, so
// they cannot collide with the keys the application passes.
std::atomic<uint32_t> next_observer_key{0};

ProcessInstance<NotificationCenter> notificationCenterInstance;

}  // namespace

NotificationCenter::NotificationCenter(brelt::UvThread& thread)
    : tables_(std::make_shared<Tables>()), thread_(&thread) {}

void NotificationCenter::post_notification(const std::string& name, const jsonette::Json& payload) {
  // The closure owns copies of the name and payload, so the caller's arguments may be gone when it
  // runs.
  thread_->post([tables = tables_, name, payload] {
    // Deliver to copies, so listeners may register, unregister or post while this runs.
    std::vector<NotificationListener> listeners = tables->catch_all;
    // A lookup with find, since operator[] would add an empty entry for each name nobody listens
    // to.
    auto it = tables->by_name.find(name);
    if (it != tables->by_name.end()) {
      for (const auto& [key, listener] : it->second) listeners.push_back(listener);
    }
    // A listener that an earlier one in this loop unregisters is still called this time, because
    // the copy holds it.
    for (const auto& listener : listeners) listener(name, payload);
  });
}

void NotificationCenter::listen(const std::string& name, void* key, NotificationListener listener) {
  // Capturing by reference relies on post_sync returning only after the closure has run.
  thread_->post_sync([&] { tables_->by_name[name][key] = std::move(listener); });
}

void NotificationCenter::listen_all(NotificationListener listener) {
  thread_->post_sync([&] { tables_->catch_all.push_back(std::move(listener)); });
}

NotificationObserver NotificationCenter::observe(const std::string& name, NotificationListener listener) {
  return NotificationObserver(this, name, std::move(listener));
}

void NotificationCenter::stop_listening(const std::string& name, void* key) {
  thread_->post_sync([&] {
    auto it = tables_->by_name.find(name);
    if (it == tables_->by_name.end()) return;
    it->second.erase(key);
    if (it->second.empty()) tables_->by_name.erase(it);
  });
}

void NotificationCenter::stop_listening(void* key) {
  thread_->post_sync([&] {
    // Names left without listeners stay in the table: erasing one here would invalidate the
    // iterator of the loop.
    for (auto& [name, listeners] : tables_->by_name) listeners.erase(key);
  });
}

// The counter is incremented before use, so the first key is 1, and 0 is left for an observer
// without a registration. The center is not owned and must outlive the observer.
NotificationObserver::NotificationObserver(NotificationCenter* center, const std::string& name,
                                           NotificationListener listener)
    : center_(center),
      key_(static_cast<int64_t>(++next_observer_key)),
      name_(name),
      listener_(std::move(listener)) {
  center_->listen(name_, reinterpret_cast<void*>(key_), listener_);
}

// The table entry is found by number, not by the observer's address, so a move needs no new
// registration. The null center left in the source keeps its destructor from ending the one handed
// over.
NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)),
      key_(std::exchange(other.key_, 0)),
      name_(std::move(other.name_)),
      listener_(std::move(other.listener_)) {}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten, since name_ and key_ identify the registration
    // to remove.
    release();
    center_ = std::exchange(other.center_, nullptr);
    key_ = std::exchange(other.key_, 0);
    name_ = std::move(other.name_);
    listener_ = std::move(other.listener_);
  }
  return *this;
}

NotificationObserver::~NotificationObserver() { release(); }

void NotificationObserver::release() noexcept {
  // Null after default construction, a move or an earlier release, which makes a repeated release
  // harmless.
  if (!center_) return;
  center_->stop_listening(name_, reinterpret_cast<void*>(key_));
  center_ = nullptr;
  key_ = 0;
}

void notification_center_set_instance(std::shared_ptr<NotificationCenter> center, const void* setter) {
  notificationCenterInstance.set(std::move(center), setter);
}

void notification_center_post_notification(const std::string& name, const jsonette::Json& payload) {
  notificationCenterInstance.call(&NotificationCenter::post_notification, name, payload);
}

void notification_center_listen(const std::string& name, void* key, NotificationListener listener) {
  notificationCenterInstance.call(&NotificationCenter::listen, name, key, std::move(listener));
}

void notification_center_stop_listening(const std::string& name, void* key) {
  // A lambda, because stop_listening is overloaded and a bare member pointer would be ambiguous.
  notificationCenterInstance.call([&](NotificationCenter& center) { center.stop_listening(name, key); });
}

void notification_center_stop_listening(void* key) {
  notificationCenterInstance.call([&](NotificationCenter& center) { center.stop_listening(key); });
}

}  // namespace libkestrun
