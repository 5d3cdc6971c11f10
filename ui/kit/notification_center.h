// The UI side's notification centre: named notifications delivered synchronously, at once, to
// every observer that matches, in the order in which they were added.
//
// An observer is registered under an owner address (usually the observing object), a name ("" for
// every name) and an object filter (null for notifications of any object; otherwise only those
// posted with that object). Removing an owner's observers is safe at any time, also from inside a
// delivery: an observer removed while a notification is being delivered gets nothing more, and
// one added then hears only later notifications.
//
// Threads: the main thread only, like the views that observe; other threads hop there first
// (MainQueue). defaultCenter() is the process's centre.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsonette/json.h"

namespace kui {

struct Notification {
  std::string name;
  const void* object = nullptr;
  jsonette::Json userInfo;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  void addObserver(const void* owner, std::string name, const void* object, Callback callback);
  // Every observer of `owner`.
  void removeObserver(const void* owner);
  // The observers of `owner` that `name` ("" for any) and `object` (null for any) match.
  void removeObserver(const void* owner, const std::string& name, const void* object);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, jsonette::Json userInfo = {});

 private:
  struct Entry {
    const void* owner;
    std::string name;
    const void* object;
    Callback callback;
    bool removed = false;
  };

  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace kui
