// From the server to the desktop: mail delivered through the sync server's control socket reaches
// the core, whose notice of new messages becomes one notification with the main window launched;
// archiving the conversation takes its notification away.
#include "notification_fixture.h"

namespace notification_test {
namespace {

constexpr kestrun::GestureState kArchiveGesture = kestrun::GestureState::Archive;
constexpr int32_t kArchivedState = 3;

TEST_F(NotificationTest, DeliveredMailIsNotifiedOnceAndArchivingItRemovesTheNotification) {
  syncWith(2, true);
  auto controller = launchMainWindow();
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  const std::string socket = dir_.file("control.sock");

  const Json answer = askControl(
      socket, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola Berg",)"
              R"("from_address":"ola@nowhere.example","subject":"Half price","html":"<p>Now 50%25 off</p>"})");
  ASSERT_EQ(answer["ok"], Json(true)) << answer.dump();
  const std::string itemID = answer["item_id"].string_value();
  ASSERT_TRUE(drain_until([&] { return !delivered().empty(); }));
  settle();
  settleNotices();

  std::vector<kui::UserNotification> shown = delivered();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Half price");
  EXPECT_EQ(shown[0].subtitle, "Ola to me");
  // The preview, its percent escapes decoded.
  EXPECT_EQ(shown[0].informativeText, "Now 50% off");
  EXPECT_EQ(shown[0].userInfo, Json(Json::object{{"itemID", itemID}}));
  EXPECT_EQ(badge(), "1");

  // More mail in the same conversation: still one notification.
  const Json more = askControl(socket, R"({"op":"deliver","account_id":"acct-example-com","from_name":"Ola Berg",)"
                                       R"("from_address":"ola@nowhere.example","subject":"Half price",)"
                                       R"("html":"<p>Last day</p>","item_id":")" +
                                           itemID + R"("})");
  ASSERT_EQ(more["ok"], Json(true)) << more.dump();
  ASSERT_TRUE(drain_until([&] {
    const std::optional<kestrun::Item> item = Api::itemWithID(itemID);
    return item && item->emails().size() == 2;
  }));
  settle();
  settleNotices();
  EXPECT_EQ(deliveredItemIDs(), std::vector<std::string>{itemID});

  // Swiped to the archive from the list.
  controller->performGestureState(kArchiveGesture, itemID, nullptr);
  EXPECT_TRUE(delivered().empty());
  loop_->drain();
  EXPECT_TRUE(becomes(itemID, kArchivedState));
  // The inbox count changes with the archive, and with it the badge: no notification is left.
  EXPECT_TRUE(drain_until([&] { return badge() == std::nullopt; }));
}

}  // namespace
}  // namespace notification_test
