// What the preferences tests share of the maker account: the user this device links to, what a
// second device of that user sends to join at the sync server, and the auto-swipe rules that device
// decides there. Both the headless panes' fixture and the real-window tests use it.
#pragma once

#include <string>

#include "app/bridge/harnvik_user.h"
#include "platform/jsonette/json.h"

namespace kestrun_test {

// The maker account this device links to before another device of the user joins.
class LinkedUser : public kestrun::HarnvikUser {
 public:
  std::string userId() const override { return "1001"; }
  std::string token() const override { return "token"; }
  std::string tokenSecret() const override { return "secret"; }
};

// The params of the "USER_NEW_DEVICE" request by which a second device of the user joins.
inline jsonette::Json anotherDeviceJoining() {
  return jsonette::Json::object{{"harnvik_credentials", jsonette::Json::object{{"uid", LinkedUser{}.userId()}}},
                                {"name", "second machine"},
                                {"type", "macos"},
                                {"vendor_id", "V2"}};
}

// An auto-swipe rule of the linked user.
struct AutoSwipeRule {
  int key;  // 30 conversation, 31 sender, 32 recipient
  std::string value;
  std::string aux;
  int destination;  // the item state matching mail moves to
  int count;

  std::string id() const { return LinkedUser{}.userId() + "||" + std::to_string(key) + "||" + value; }

  // The params of the "AUTO_SWIPE_DECISION" by which a device takes the rule (`action` 10) or
  // turns it down, with `swipes` as its count.
  jsonette::Json decision(int action, int swipes) const {
    jsonette::Json::object move{{"state", destination}};
    if (destination == 5) move["list_name"] = "To Buy";
    return jsonette::Json::object{
        {"auto_swipe",
         jsonette::Json::object{{"_id", id()},
                                {"pattern", jsonette::Json::object{{"key", key}, {"value", value}, {"aux", aux}}},
                                {"action", move},
                                {"state", 21}}},
        {"action", action},
        {"count", swipes}};
  }
};

}  // namespace kestrun_test
