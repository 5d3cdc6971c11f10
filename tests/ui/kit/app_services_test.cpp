// The recording application services: what the application asks of the desktop is recorded, what
// the desktop reports is set by the test, and the handlers hear the desktop's events.
#include "ui/kit/headless/recording_app_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace {

using kui::AppServices;
using kui::RecordingAppServices;
using kui::UserNotification;

// Tests play both sides: they call through AppServices::shared() as the application does, and use
// `services` to set what the desktop reports and to read the journal. GoogleTest builds a new
// fixture for each test, so the journal, clipboard and notifications start afresh.
class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { AppServices::setShared(services); }
  // The shared pointer is global, so it is cleared to keep one test's recorder from reaching the
  // next.
  void TearDown() override { AppServices::setShared(nullptr); }

  std::shared_ptr<RecordingAppServices> services = std::make_shared<RecordingAppServices>();
};

TEST_F(AppServicesTest, RecordsWhatTheApplicationAsks) {
  AppServices& desktop = *AppServices::shared();
  desktop.openURL("https://example.com/help/", true);
  desktop.openURL("https://example.com/a", false);
  desktop.openFile("/tmp/report.pdf");
  // No handler is known until one is registered. Asking leaves no journal entry, as the exact list
  // below shows.
  EXPECT_FALSE(desktop.defaultHandlerForURLScheme("mailto"));
  EXPECT_EQ(desktop.setDefaultHandlerForURLScheme("mailto", "com.kestrun.mail"), 0);
  EXPECT_EQ(desktop.defaultHandlerForURLScheme("mailto"), "com.kestrun.mail");
  desktop.playSound("Funk");
  desktop.beep();
  // The whole journal is compared, so an extra or reordered entry fails too. Only an openURL with
  // `false` gets the "without activation" ending.
  EXPECT_EQ(services->journal(),
            (std::vector<std::string>{"openURL https://example.com/help/",
                                      "openURL https://example.com/a without activation",
                                      "openFile /tmp/report.pdf", "setDefaultHandler mailto com.kestrun.mail",
                                      "playSound Funk", "beep"}));
  kui::DragPayload copied;
  copied.text = "hello";
  copied.filePaths = {"/tmp/a"};
  desktop.setClipboard(copied);
  EXPECT_EQ(desktop.clipboard(), copied);
  // One setClipboard call has been made, and reading the clipboard back does not raise the count.
  EXPECT_EQ(desktop.clipboardChangeCount(), 1);
  desktop.setBadgeLabel("7");
  EXPECT_EQ(desktop.badgeLabel(), "7");
  desktop.setBadgeLabel(std::nullopt);
  EXPECT_FALSE(desktop.badgeLabel());
}

TEST_F(AppServicesTest, AFailedHandlerRegistrationAnswersItsStatusAndKeepsTheHandler) {
  AppServices& desktop = *AppServices::shared();
  // Registers a first handler, so that the failed attempt has something it could wrongly
  // overwrite.
  ASSERT_EQ(desktop.setDefaultHandlerForURLScheme("mailto", "org.other.mail"), 0);
  services->setHandlerRegistrationStatus(3);
  EXPECT_EQ(desktop.setDefaultHandlerForURLScheme("mailto", "com.kestrun.mail"), 3);
  EXPECT_EQ(desktop.defaultHandlerForURLScheme("mailto"), "org.other.mail");
  // The request is journalled even though it failed: the journal holds what was asked, not what
  // took effect.
  EXPECT_EQ(services->journal().back(), "setDefaultHandler mailto com.kestrun.mail");
}

TEST_F(AppServicesTest, NotificationsStayDeliveredUntilRemoved) {
  AppServices& desktop = *AppServices::shared();
  std::vector<std::string> activated;
  desktop.setNotificationActivationHandler(
      [&](const UserNotification& n) { activated.push_back(n.identifier); });
  // The recorder stamps deliveries with this set time, which is why deliveredAtMillis can be
  // compared exactly.
  services->setNow(1700000000000);
  desktop.deliverNotification(
      {"1", "Subject", "Ann", "Preview", jsonette::Json::object{{"itemID", "item-1"}}, 0});
  desktop.deliverNotification({"2", "Other", "Bo", "", {}, 0});
  // The replacement goes to the end instead of taking the old place: after delivering 1, 2 and 1
  // again, the list is 2, 1. The checks by index below rely on that.
  desktop.deliverNotification({"1", "Subject again", "Ann", "", {}, 0});  // replaces the first
  std::vector<UserNotification> delivered = desktop.deliveredNotifications();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].title, "Subject again");
  EXPECT_EQ(delivered[0].deliveredAtMillis, 1700000000000);
  // delivered[0] is notification "2", so the activation handler records "2". Removing
  // notifications afterwards does not call it, and `activated` keeps a single entry.
  desktop.notificationActivated(delivered[0]);
  desktop.removeDeliveredNotification("2");
  EXPECT_EQ(desktop.deliveredNotifications().size(), 1u);
  desktop.removeAllDeliveredNotifications();
  EXPECT_TRUE(desktop.deliveredNotifications().empty());
  EXPECT_EQ(activated, (std::vector<std::string>{"2"}));
}

// Whoever shows the notifications (a card where no desktop does) hears of each change once: a
// delivery, a removal of one that was listed, removing them all, and the badge (which the card
// shows). Removing one that is not listed changes nothing.
TEST_F(AppServicesTest, EachChangeOfTheNotificationsOrBadgeIsPostedOnce) {
  AppServices& desktop = *AppServices::shared();
  // The rows run in order, each on the list the one before left. The second delivery finds "2"
  // listed and replaces it with one post, not one for a removal and one for an addition; the
  // second removal finds it gone.
  const struct {
    const char* change;
    std::function<void()> make;
    int posts;
  } cases[] = {
      {"deliver", [&] { desktop.deliverNotification({"2", "Again", "", "", {}, 0}); }, 1},
      {"deliver again, replacing", [&] { desktop.deliverNotification({"2", "Again", "", "", {}, 0}); }, 1},
      {"remove", [&] { desktop.removeDeliveredNotification("2"); }, 1},
      {"remove what is not listed", [&] { desktop.removeDeliveredNotification("2"); }, 0},
      {"remove all", [&] { desktop.removeAllDeliveredNotifications(); }, 1},
      {"badge", [&] { desktop.setBadgeLabel("3"); }, 1},
      {"no badge", [&] { desktop.setBadgeLabel(std::nullopt); }, 1},
  };
  int posts = 0;
  // Only the address matters: it identifies the observer when it is removed.
  const int observer = 0;
  kui::NotificationCenter::defaultCenter().addObserver(
      &observer, AppServices::kDeliveredNotificationsChangedNotification, services.get(),
      [&](const kui::Notification&) { ++posts; });
  // Keeps "1" listed throughout, so that "remove all" still has something to remove after "2" has
  // gone. Its own post is discarded by the reset in the loop.
  desktop.deliverNotification({"1", "First", "", "", {}, 0});
  for (const auto& change : cases) {
    posts = 0;
    change.make();
    EXPECT_EQ(posts, change.posts) << change.change;
  }
  // The centre outlives this test while the callback refers to the local `posts`, so the observer
  // must go before the test returns.
  kui::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(AppServicesTest, ScreensPointerAndReachabilityComeFromTheTest) {
  std::vector<bool> changes;
  AppServices::shared()->setReachabilityHandler([&](bool reachable) { changes.push_back(reachable); });
  services->setNetworkReachable(false);
  // Repeating the current state is no change and does not call the handler. Three calls give two
  // entries, which also shows that the recorder starts out reachable.
  services->setNetworkReachable(false);
  services->setNetworkReachable(true);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  // Other observers hear each change through the notification centre, after the handler.
  std::vector<std::string> heard;
  const int observer = 0;
  // A null object listens to any sender, so the callback itself checks that the note came from
  // `services`.
  kui::NotificationCenter::defaultCenter().addObserver(
      &observer, AppServices::kReachabilityChangedNotification, nullptr, [&](const kui::Notification& note) {
        // The size of `changes` proves the order: it is 2 before the next change, and the observer
        // reads 3 only if the handler has already added its entry.
        heard.push_back(std::string(note.object == services.get() ? "services " : "other ") +
                        (note.userInfo["reachable"].bool_value() ? "reachable" : "unreachable") + " after " +
                        std::to_string(changes.size()));
      });
  services->setNetworkReachable(false);
  services->setNetworkReachable(true);
  kui::NotificationCenter::defaultCenter().removeObserver(&observer);
  EXPECT_EQ(heard, (std::vector<std::string>{"services unreachable after 3", "services reachable after 4"}));
  services->setScreens({{kui::Rect(0, 0, 1280, 800), kui::Rect(0, 25, 1280, 775), 2},
                        {kui::Rect(1280, 0, 1920, 1080), kui::Rect(1280, 0, 1920, 1080), 1}});
  services->setMouseLocation({1500, 300});
  EXPECT_EQ(AppServices::shared()->mouseLocation(), (kui::Point{1500, 300}));
  // A window is on the screen that holds most of it.
  auto window = std::make_shared<kui::Window>(kui::Rect(1200, 100, 400, 300), kui::kWindowStyleTitled);
  // The window spans x 1200 to 1600 and the screens meet at 1280, so 80 of its width lies on the
  // first screen and 320 on the second.
  EXPECT_EQ(window->screen().frame, kui::Rect(1280, 0, 1920, 1080));
  window->center();
  // Centring uses the window's own screen: x is 1280 + (1920 - 400) / 2 = 2040 and y is (1080 -
  // 322) / 2 = 379. The height is 322, not 300, because the frame of a titled window is taller
  // than the content it was created with.
  EXPECT_EQ(window->frame().origin, (kui::Point{1280 + 760, (1080 - 322) / 2.0}));
}

}  // namespace
