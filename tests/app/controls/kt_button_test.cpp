// The application's buttons announce every click: one KTButtonClickNotification per press or
// performClick, after the action, on the default centre with the button as the object.
#include "app/controls/kt_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/event.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using kui::Event;
using kui::EventType;

// Writes into one log what happens, in order: the action ("action") and each notification
// ("posted" for one about the button under test, "other" for one about another object).
class ClickLog : public kui::Responder {
 public:
  explicit ClickLog(const void* button) {
    handleAction("clicked", [this](kui::Responder*) { heard.push_back("action"); });
    kui::NotificationCenter::defaultCenter().addObserver(
        this, KTButtonClickNotification, nullptr, [this, button](const kui::Notification& notification) {
          heard.push_back(notification.object == button && notification.userInfo.is_null() ? "posted" : "other");
        });
  }
  ~ClickLog() override { kui::NotificationCenter::defaultCenter().removeObserver(this); }

  std::vector<std::string> heard;
};

class KTButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
    window->makeKeyAndOrderFront();
    button = std::make_shared<KTButton>(kui::Rect(10, 10, 100, 30));
    log = std::make_unique<ClickLog>(button.get());
    button->setTarget(log.get());
    button->setAction("clicked");
    window->contentView()->addSubview(button);
  }
  void TearDown() override { window->close(); }

  void press(kui::Point down, kui::Point up) {
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, down));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, up));
  }

  std::shared_ptr<kui::Window> window;
  std::shared_ptr<KTButton> button;
  std::unique_ptr<ClickLog> log;
};

TEST_F(KTButtonTest, StartsBorderlessMomentaryChangeAndConstrained) {
  EXPECT_EQ(button->buttonType(), kui::ButtonType::kMomentaryChange);
  EXPECT_FALSE(button->isBordered());
  EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
}

TEST_F(KTButtonTest, EveryClickPostsOnceAfterTheAction) {
  std::vector<std::string>& heard = log->heard;
  press({20, 20}, {20, 20});
  EXPECT_EQ(heard, (std::vector<std::string>{"action", "posted"}));

  heard.clear();
  button->performClick();
  EXPECT_EQ(heard, (std::vector<std::string>{"action", "posted"}));

  heard.clear();
  button->setKeyEquivalent("\r");
  window->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  EXPECT_EQ(heard, (std::vector<std::string>{"action", "posted"}));
}

TEST_F(KTButtonTest, APressWithoutAnActionIsStillAnnouncedOnce) {
  std::vector<std::string>& heard = log->heard;
  // Dragged off before the release: no action, the press is announced at the release.
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20, 20}));
  EXPECT_TRUE(heard.empty());
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {250, 150}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {250, 150}));
  EXPECT_EQ(heard, (std::vector<std::string>{"posted"}));

  heard.clear();
  button->setEnabled(false);
  press({20, 20}, {20, 20});
  button->performClick();
  EXPECT_EQ(heard, (std::vector<std::string>{"posted", "posted"}));

  // A press elsewhere says nothing about the button.
  heard.clear();
  press({250, 150}, {250, 150});
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace kestrun
