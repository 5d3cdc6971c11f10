// Preferences changed on this device against the user states the local sync server pushes, with a
// second device of the same user changing other keys: a state answering an earlier change never
// undoes a later one, an unanswered change holds its key across a restart until the outgoing queue
// drains, and a refused change lets the server's copy in again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/pref_manager.h"
#include "core/sync/server_client.h"
#include "two_device_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;

const char kPrefsUser[] = "u-pref-sync";

class ApiPreferenceSyncTest : public ApiTwoDeviceTest {
 protected:
  ApiPreferenceSyncTest() : ApiTwoDeviceTest(kPrefsUser) {}

  // The last PREFERENCE_UPDATE this device sent that carries `key` = `value`; null while none.
  Json sent_update(const std::string& key, const Json& value) const {
    Json found;
    for (const Json& message : traced("Sending message")) {
      const std::vector<Json> batch = message.is_array() ? message.array_items() : std::vector<Json>{message};
      for (const Json& request : batch) {
        if (request["method"] == Json("PREFERENCE_UPDATE") && request["params"]["preferences"][key] == value)
          found = request;
      }
    }
    return found;
  }
  // The other device changes `changes`; true once the server applied them.
  bool other_device_sets(const Json& changes) {
    const Json reply = other_.request("PREFERENCE_UPDATE", Json::object{{"preferences", changes}});
    return reply.is_object() && reply["error"].is_null();
  }
  // True once the other device heard a user state with `key` = `value`.
  bool other_device_hears(const std::string& key, const Json& value) {
    return other_
        .wait_for_notification("USER_STATE",
                               [&](const Json& params) { return params["preferences"][key] == value; })
        .is_object();
  }

};

TEST_F(ApiPreferenceSyncTest, AStateOfAnEarlierChangeDoesNotUndoALaterOneUntilTheQueueDrains) {
  start_device();
  libkestrun::pref_manager_set_badge_type(2);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(2)).is_object(); }));
  ASSERT_TRUE(wait_until([&] { return reply(sent_update("badge_type", Json(2))["id"].string_value()).is_object(); }));

  // The later change reaches the server but is never answered: it waits in the outgoing queue.
  server_->drop_next("PREFERENCE_UPDATE", 1);
  libkestrun::pref_manager_set_badge_type(3);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(3)).is_object(); }));
  ASSERT_TRUE(answered_in_turn()) << "the server has dropped the change";
  ASSERT_TRUE(other_device_sets(Json::object{{"months_for_someday", 6}}));
  ASSERT_TRUE(wait_until([] { return libkestrun::pref_manager_get_months_for_someday() == 6; }))
      << "the other device's change applies";
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3) << "the state carried the earlier badge_type 2";

  // A new core on the same files: the queued change still holds its key, and is not answered on
  // this connection either.
  server_->drop_next("PREFERENCE_UPDATE", 1);
  start_device();
  // The queued change went out on connecting, ahead of this request.
  ASSERT_TRUE(answered_in_turn()) << "the server has dropped the change again";
  ASSERT_TRUE(other_device_sets(Json::object{{"months_for_someday", 7}}));
  ASSERT_TRUE(wait_until([] { return libkestrun::pref_manager_get_months_for_someday() == 7; }));
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3);

  // Once the queue drains the server has the later value and both devices agree.
  start_device();
  EXPECT_TRUE(other_device_hears("badge_type", Json(3)));
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3);
}

TEST_F(ApiPreferenceSyncTest, ARefusedChangeReleasesItsKey) {
  start_device();
  server_->fail_next("PREFERENCE_UPDATE", 1, "P1");
  libkestrun::pref_manager_set_badge_type(4);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(4)).is_object(); }));
  const std::string id = sent_update("badge_type", Json(4))["id"].string_value();
  ASSERT_TRUE(wait_until([&] { return reply(id).is_object(); }));
  EXPECT_FALSE(reply(id)["error"].is_null());

  ASSERT_TRUE(other_device_sets(Json::object{{"badge_type", 5}}));
  EXPECT_TRUE(wait_until([] { return libkestrun::pref_manager_get_badge_type() == 5; }))
      << "the refused change would otherwise hold badge_type until a restart";
}

}  // namespace
}  // namespace kestrun_test
