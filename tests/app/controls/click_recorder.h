// A test target for the buttons: writes into one log, in order, each action it is sent (the
// action's name) and each KTButtonClickNotification ("posted" when it is about the watched object
// or no object is watched, "other" otherwise).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/controls/kt_button.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/responder.h"

namespace kestrun {

class ClickRecorder : public kui::Responder {
 public:
  explicit ClickRecorder(const void* watched = nullptr) {
    kui::NotificationCenter::defaultCenter().addObserver(
        this, KTButtonClickNotification, nullptr, [this, watched](const kui::Notification& notification) {
          bool about = watched == nullptr || notification.object == watched;
          heard.push_back(about && notification.userInfo.is_null() ? "posted" : "other");
        });
  }
  ~ClickRecorder() override { kui::NotificationCenter::defaultCenter().removeObserver(this); }
  ClickRecorder(const ClickRecorder&) = delete;
  ClickRecorder& operator=(const ClickRecorder&) = delete;

  // `then` runs after the action is logged, as the action's own work.
  void listen(const std::string& action, std::function<void()> then = nullptr) {
    handleAction(action, [this, action, then](kui::Responder*) {
      heard.push_back(action);
      if (then) then();
    });
  }

  std::vector<std::string> heard;
};

}  // namespace kestrun
