// The inbox event notifier over the synced sample account: how many notifications a notice of new
// messages delivers, and a click on one showing its conversation in the main window.
#include "notification_fixture.h"

namespace notification_test {
namespace {

using kestrun::InboxViewController;
using kestrun::SidebarViewController;

// The ids of the `count` newest inbox conversations.
std::vector<std::string> newestInboxIDs(int64_t count) {
  std::vector<std::string> ids;
  for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(count)) ids.push_back(item.itemID());
  return ids;
}

TEST_F(NotificationTest, ANoticeOfNewMessagesNotifiesEachNewConversationOnce) {
  syncWith(2, true);
  startNotifier();
  const std::vector<std::string> newest = newestInboxIDs(3);
  ASSERT_EQ(newest.size(), 3u);
  for (const std::string& id : newest) ASSERT_FALSE(Api::itemWithID(id)->threadRead()) << id;

  struct Case {
    Json payload;
    size_t notified;  // the newest conversations notified
  };
  const Case cases[] = {
      // The primary count alone means one conversation.
      {Json::object{{"primaryCount", 3}}, 1},
      {Json::object{{"secondaryCount", 2}}, 2},
      {Json::object{{"primaryCount", 5}, {"secondaryCount", 3}}, 3},
      // Nothing new: no notification, and the badge is left alone.
      {Json::object{{"primaryCount", 0}, {"secondaryCount", 0}}, 0},
      {Json(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    services_->removeAllDeliveredNotifications();
    services_->setBadgeLabel("stale");
    postNewMessages(c.payload);
    EXPECT_EQ(deliveredItemIDs(), std::vector<std::string>(newest.begin(), newest.begin() + c.notified));
    EXPECT_EQ(badge(), c.notified > 0 ? std::optional<std::string>("1") : std::optional<std::string>("stale"));
  }

  // A second notice for the same conversations adds nothing; a conversation without one gets one.
  services_->removeAllDeliveredNotifications();
  postNewMessages(Json::object{{"secondaryCount", 2}});
  postNewMessages(Json::object{{"secondaryCount", 2}});
  EXPECT_EQ(deliveredItemIDs(), (std::vector<std::string>{newest[0], newest[1]}));
  postNewMessages(Json::object{{"secondaryCount", 3}});
  EXPECT_EQ(deliveredItemIDs(), newest);

  // With the notifications of new messages off, only the badge tells.
  services_->removeAllDeliveredNotifications();
  changePreferences(1, [] { Api::setPushEnabledForNewMessages(false); });
  services_->setBadgeLabel("stale");
  postNewMessages(Json::object{{"secondaryCount", 2}});
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(badge(), "1");
}

TEST_F(NotificationTest, ANewConversationWhoseMailIsAllReadIsNotNotified) {
  syncWith(2, true);
  startNotifier();
  const std::optional<kestrun::Item> newest = Api::itemWithID(newestInboxIDs(1).at(0));
  kestrun_test::FinishedRecorder read;
  for (const kestrun::Email& email : newest->emails()) Api::readEmailWithID(email.emailID(), read.block());
  ASSERT_TRUE(drain_calls(read, static_cast<int>(newest->emails().size())));
  settle();
  ASSERT_EQ(newestInboxIDs(1).at(0), newest->itemID());

  postNewMessages(Json::object{{"primaryCount", 1}});
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(badge(), std::nullopt);
}

TEST_F(NotificationTest, AClickShowsTheConversationInItsPlace) {
  syncWith(2, true);
  auto controller = launchMainWindow();
  auto inbox = InboxViewController::inboxViewController();
  auto sidebar = SidebarViewController::sidebarViewController();
  const std::vector<std::string> newest = newestInboxIDs(2);
  postNewMessages(Json::object{{"secondaryCount", 2}});
  ASSERT_EQ(deliveredItemIDs(), newest);
  EXPECT_EQ(badge(), "1");

  // The inbox is on display: its row is selected at once, and the window comes forward.
  controller->mainWindow()->orderOut();
  services_->notificationActivated(delivered()[1]);
  EXPECT_EQ(deliveredItemIDs(), std::vector<std::string>{newest[0]});
  EXPECT_EQ(inbox->selectedItemIDList(), std::vector<std::string>{newest[1]});
  EXPECT_TRUE(controller->mainWindow()->isVisible());
  EXPECT_EQ(UserNotificationManager::instance()->launchItemID(), std::nullopt);
  EXPECT_EQ(badge(), "1");

  // The archive is on display: the sidebar switches to the item's place, whose list selects the
  // item once its query has returned. The last notification gone, so is the badge.
  sidebar->selectArchive(nullptr);
  ASSERT_EQ(inbox->itemContextType(), kestrun::ItemContext::Archive);
  controller->mainWindow()->orderOut();
  services_->notificationActivated(delivered()[0]);
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(badge(), std::nullopt);
  EXPECT_EQ(sidebar->currSelected(), sidebar->rowForCellType(kestrun::sidebar_cell::kInbox));
  EXPECT_EQ(inbox->itemContextType(), kestrun::ItemContext::Inbox);
  EXPECT_TRUE(controller->mainWindow()->isVisible());
  EXPECT_EQ(UserNotificationManager::instance()->launchItemID(), newest[0]);
  EXPECT_EQ(inbox->numberOfRowsSelected(), 0u);
  ASSERT_TRUE(drain_until([&] { return inbox->numberOfRowsSelected() > 0; })) << "the query returns";
  EXPECT_EQ(inbox->selectedItemIDList(), std::vector<std::string>{newest[0]});
  EXPECT_EQ(UserNotificationManager::instance()->launchItemID(), std::nullopt);
}

TEST_F(NotificationTest, AClickOnANotificationWithoutAKnownItemOnlyRemovesIt) {
  syncWith(2, true);
  auto controller = launchMainWindow();
  auto inbox = InboxViewController::inboxViewController();
  const std::vector<std::string> selected = inbox->selectedItemIDList();
  const int64_t place = SidebarViewController::sidebarViewController()->currSelected();
  for (const std::optional<std::string>& itemID : {std::optional<std::string>(), std::optional<std::string>("item-nowhere")}) {
    SCOPED_TRACE(itemID.value_or("no id"));
    kui::UserNotification notification;
    notification.identifier = "stray";
    if (itemID) notification.userInfo = Json::object{{"itemID", *itemID}};
    services_->deliverNotification(notification);
    services_->setBadgeLabel("stale");
    controller->mainWindow()->orderOut();
    services_->notificationActivated(notification);
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(badge(), "stale");
    EXPECT_FALSE(controller->mainWindow()->isVisible());
    EXPECT_EQ(inbox->selectedItemIDList(), selected);
    EXPECT_EQ(SidebarViewController::sidebarViewController()->currSelected(), place);
  }
}

}  // namespace
}  // namespace notification_test
