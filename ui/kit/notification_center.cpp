#include "ui/kit/notification_center.h"

#include <algorithm>
#include <utility>

namespace kui {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* const center = new NotificationCenter;  // lives as long as the process
  return *center;
}

void NotificationCenter::addObserver(const void* owner, std::string name, const void* object, Callback callback) {
  entries_.push_back(std::make_shared<Entry>(Entry{owner, std::move(name), object, std::move(callback)}));
}

void NotificationCenter::removeObserver(const void* owner) { removeObserver(owner, "", nullptr); }

void NotificationCenter::removeObserver(const void* owner, const std::string& name, const void* object) {
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& entry) {
    bool match = entry->owner == owner && (name.empty() || entry->name == name) &&
                 (object == nullptr || entry->object == object);
    // A delivery in progress holds the entry; the flag tells it to skip.
    if (match) entry->removed = true;
    return match;
  });
}

void NotificationCenter::post(const Notification& notification) {
  // A copy, so that observers added or removed by a callback do not disturb the walk.
  std::vector<std::shared_ptr<Entry>> snapshot = entries_;
  for (const std::shared_ptr<Entry>& entry : snapshot) {
    if (entry->removed) continue;
    if (!entry->name.empty() && entry->name != notification.name) continue;
    if (entry->object != nullptr && entry->object != notification.object) continue;
    entry->callback(notification);
  }
}

void NotificationCenter::post(std::string name, const void* object, jsonette::Json userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

}  // namespace kui
