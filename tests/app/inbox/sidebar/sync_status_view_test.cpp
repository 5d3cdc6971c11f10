// The sync status strip over the real core and bridge with the sample account added through the
// bridge from the local sync server: the core's own status posts reach the strip through the
// bridge's relay, the timer and the fades run on the virtual clock, and the gradient and the
// label's place are read from recorded drawing and layout with the fixed text measurer.
#include "app/inbox/sidebar/sync_status_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/view_geometry.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/notification_names.h"
#include "core/services/sync_status_manager.h"
#include "tests/app/bridge/handoff.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun {
namespace {

using kestrun_test::wait_until;
namespace core = libkestrun;

// How the strip looks after a step.
enum class Look {
  kShown,      // visible, opaque, no fade running
  kFadingIn,   // visible, fading to opaque
  kFadingOut,  // visible, fading to clear
  kHidden,     // faded out and hidden
};

class SyncStatusViewTest : public kestrun_test::SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(set_up());
    // A marker posted behind a notification reaches the main queue after it: see deliver().
    Api::listenToCountsWereUpdatedNotificationWithNotificationBlock(
        [this](const std::string&, const std::string& payload) { heardMarker_ = payload; }, this);
    strip_->registerForSyncNotifications();
  }
  ~SyncStatusViewTest() override { strip_->tearDown(); }

  // Runs `post`, which makes the core post notifications, and returns once the strip has heard
  // them: the core delivers in posting order.
  void deliver(const std::function<void()>& post) {
    post();
    const std::string marker = "marker " + std::to_string(++markers_);
    core::notification_center_post_notification(core::kCountsUpdated, jsonette::Json(marker));
    ASSERT_TRUE(drain_until([&] { return heardMarker_ == marker; }));
  }
  std::function<void()> status(const char* name, int count = -1, int secondaryCount = -1) {
    return [=] { core::sync_status_manager_post_status(name, count, secondaryCount); };
  }

  // Registers this device, connects and adds the sample account through the bridge, then waits
  // for its first sync and for the server's answers to every change.
  void addSampleAccount() {
    auto synced = std::make_shared<std::atomic<bool>>(false);
    Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(
        [synced](const std::string&, const std::string&) { *synced = true; }, this);
    Api::registerAnonymousDevice();
    ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
    Api::connect();
    ASSERT_TRUE(wait_until([] { return Api::isConnected(); }));
    auto added = std::make_shared<kestrun_test::Handoff<std::string>>();
    Api::addEmailAccountForEmail(
        sample().address, sample().access_code, 1, [added](const std::string& id) { added->set(id); },
        [added](KSAccountActionErrorType error) { added->set("failed " + std::to_string(int(error))); });
    const std::optional<std::string> id = added->wait();
    ASSERT_TRUE(id && !id->starts_with("failed")) << id.value_or("no answer");
    ASSERT_TRUE(drain_until([&] { return synced->load(); }));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  void advance(double seconds) { loop_->advance(kui::seconds(seconds)); }

  // The label's text and the strip's look.
  void expectShows(const std::string& text, Look look) const {
    EXPECT_EQ(strip_->statusLabel()->string(), text);
    const kui::Animation* fade = strip_->layer().animation("opacity");
    if (fade != nullptr) {
      EXPECT_DOUBLE_EQ(fade->duration, SyncStatusView::kFadeDuration);
      EXPECT_EQ(fade->timing, kui::TimingFunction::easeOut());
    }
    switch (look) {
      case Look::kShown:
        EXPECT_FALSE(strip_->isHidden());
        EXPECT_EQ(fade, nullptr);
        EXPECT_EQ(strip_->alpha(), 1);
        break;
      case Look::kFadingIn:
      case Look::kFadingOut:
        EXPECT_FALSE(strip_->isHidden());
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(strip_->alpha(), look == Look::kFadingIn ? 1 : 0);
        break;
      case Look::kHidden:
        EXPECT_TRUE(strip_->isHidden());
        EXPECT_EQ(fade, nullptr);
        EXPECT_EQ(strip_->alpha(), 0);
        break;
    }
  }

  std::shared_ptr<SyncStatusView> strip_ = std::make_shared<SyncStatusView>();
  std::string heardMarker_;
  int markers_ = 0;
};

TEST_F(SyncStatusViewTest, CoreNotificationsDriveTheTextsTimersFadesAndThePullDown) {
  using namespace status_bar_state;
  const std::string trouble = "Having trouble connecting,\n will keep trying...";

  // Without a mail account nothing reaches the strip.
  ASSERT_FALSE(Api::hasAccounts());
  for (const char* name :
       {core::kSyncStartedConnecting, core::kSyncDidCloseConnection, core::kSyncSendFailed})
    ASSERT_NO_FATAL_FAILURE(deliver(status(name)));
  ASSERT_NO_FATAL_FAILURE(deliver([] { core::sync_status_manager_post_generic_message("Hello"); }));
  EXPECT_EQ(strip_->currentState(), kOther);
  expectShows("", Look::kShown);

  // Adding the account runs its first sync; closing the connection leaves the strip quiet in
  // connection trouble, where the core stays until the test wakes it.
  ASSERT_NO_FATAL_FAILURE(addSampleAccount());
  Api::disconnect();
  ASSERT_TRUE(drain_until([&] { return strip_->currentState() == kConnectionClosed; }));
  advance(2.5);
  ASSERT_NO_FATAL_FAILURE(deliver([] {}));
  ASSERT_EQ(strip_->currentState(), kSteadyTrouble);
  expectShows("", Look::kHidden);

  struct Step {
    std::string what;
    std::function<void()> act;
    std::string text;
    Look look;
  };
  auto post = [this](std::function<void()> posting) { return [this, posting] { deliver(posting); }; };
  auto wait = [this](double seconds) { return [this, seconds] { advance(seconds); }; };
  auto pull = [this](std::optional<std::string> message = std::nullopt) {
    return [this, message] { strip_->userDraggedToShowState(message); };
  };
  auto release = [this] { return [this] { strip_->userDoneDraggingToShowState(); }; };
  auto sending = [](int started, int finished) {
    return [started, finished] {
      for (int i = 0; i < started; ++i) core::sync_status_manager_started_sending_message();
      for (int i = 0; i < finished; ++i) core::sync_status_manager_finished_sending_message();
    };
  };
  auto message = [](std::string text) {
    return [text] { core::sync_status_manager_post_generic_message(text); };
  };
  auto archiveAll = [](bool started) {
    return [started] {
      if (started) {
        core::sync_status_manager_archive_all_started("acct-example-com");
      } else {
        core::sync_status_manager_archive_all_finished("acct-example-com");
      }
    };
  };

  const Step steps[] = {
      {"pulling down after trouble", pull(), trouble, Look::kFadingIn},
      {"", wait(0.38), trouble, Look::kShown},
      {"letting go before the 2 s", release(), trouble, Look::kShown},
      {"", wait(1.619), trouble, Look::kShown},
      {"hides at the 2 s", wait(0.001), trouble, Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},

      {"connecting", post(status(core::kSyncStartedConnecting)), "Connecting...", Look::kFadingIn},
      {"stays", wait(30), "Connecting...", Look::kShown},
      {"updating the one account", post(status(core::kSyncUpdatingAccounts)), "Updating Account...",
       Look::kShown},
      {"connection closed", post(status(core::kSyncDidCloseConnection)), "Connection closed", Look::kShown},
      {"", wait(1.999), "Connection closed", Look::kShown},
      {"fades out after 2 s", wait(0.001), "Connection closed", Look::kFadingOut},
      {"", wait(0.379), "Connection closed", Look::kFadingOut},
      {"over 0.38 s", wait(0.001), "", Look::kHidden},

      {"3 new in 2", post(status(core::kSyncReceivedNewMessages, 3, 2)),
       "3 new messages in \n2 conversations", Look::kFadingIn},
      {"1 new in 1", post(status(core::kSyncReceivedNewMessages, 1, 1)), "1 new message in \n1 conversation",
       Look::kFadingIn},
      {"0 new", post(status(core::kSyncReceivedNewMessages, 0, 0)), "No new mail", Look::kFadingIn},
      {"5 new in 0", post(status(core::kSyncReceivedNewMessages, 5, 0)), "5 new messages", Look::kFadingIn},
      {"", wait(1.999), "5 new messages", Look::kShown},
      {"", wait(0.001), "5 new messages", Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},

      {"pulling down after a sync", pull(), "Kestrun in sync", Look::kFadingIn},
      {"", wait(2), "Kestrun in sync", Look::kShown},
      {"letting go after the 2 s hides at once", release(), "Kestrun in sync", Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},

      {"sending 1", post(sending(1, 0)), "Sending message...", Look::kFadingIn},
      {"sending 3", post(sending(2, 0)), "Sending 3 messages...", Look::kFadingIn},
      {"two of three sent", post(sending(0, 2)), "Sending 3 messages...", Look::kFadingIn},
      {"the third sent", post(sending(0, 1)), "3 messages sent", Look::kFadingIn},
      {"sending 2", post(sending(2, 0)), "Sending 2 messages...", Look::kFadingIn},
      {"sent 2", post(sending(0, 2)), "2 messages sent", Look::kFadingIn},
      {"", wait(1.999), "2 messages sent", Look::kShown},
      {"", wait(0.381), "", Look::kHidden},

      {"archive-all running", post(archiveAll(true)), "Archiving messages...", Look::kFadingIn},
      {"stays", wait(30), "Archiving messages...", Look::kShown},
      {"archive-all complete", post(archiveAll(false)), "", Look::kShown},
      {"", wait(2), "", Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},

      // Sending has no timer of its own: a stale one would enter it again with no count.
      {"a new state cancels the running timer", post(status(core::kSyncDidCloseConnection)),
       "Connection closed", Look::kFadingIn},
      {"", wait(1.5), "Connection closed", Look::kShown},
      {"", post(sending(3, 0)), "Sending 3 messages...", Look::kShown},
      {"past the first timer's end", wait(1), "Sending 3 messages...", Look::kShown},
      {"", post(sending(0, 3)), "3 messages sent", Look::kShown},
      {"", post(status(core::kSyncStartedConnecting)), "Connecting...", Look::kShown},
      {"past the second timer's end", wait(2), "Connecting...", Look::kShown},

      // A state that arrives while the strip fades out shows, rather than vanishing with the fade.
      {"", post(status(core::kSyncDidCloseConnection)), "Connection closed", Look::kShown},
      {"", wait(2.2), "Connection closed", Look::kFadingOut},
      {"a state during the fade-out", post(status(core::kSyncStartedConnecting)), "Connecting...",
       Look::kFadingIn},
      {"", wait(0.38), "Connecting...", Look::kShown},

      // Letting go shows the state current then with what it was entered with.
      {"", post(status(core::kSyncDidCloseConnection)), "Connection closed", Look::kShown},
      {"", wait(2.38), "", Look::kHidden},
      {"", pull(), trouble, Look::kFadingIn},
      {"new mail during the pull", post(status(core::kSyncReceivedNewMessages, 4, 3)),
       "4 new messages in \n3 conversations", Look::kFadingIn},
      {"", wait(2), "4 new messages in \n3 conversations", Look::kShown},
      {"letting go shows it again", release(), "4 new messages in \n3 conversations", Look::kShown},
      {"", wait(2), "4 new messages in \n3 conversations", Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},

      {"an empty free-form message", post(message("")), "Hang tight!", Look::kFadingIn},
      {"", wait(2.38), "", Look::kHidden},
      {"pulling down shows it", pull(), "Hang tight!", Look::kFadingIn},
      {"", release(), "Hang tight!", Look::kFadingIn},
      {"", wait(2.38), "", Look::kHidden},
      {"a free-form message", post(message("Fetching older mail")), "Fetching older mail", Look::kFadingIn},
      {"then trouble", post(status(core::kSyncDidCloseConnection)), "Connection closed", Look::kFadingIn},
      {"", wait(2.38), "", Look::kHidden},
      {"pulling down shows the message", pull(), "Fetching older mail", Look::kFadingIn},
      {"", wait(2.38), "Fetching older mail", Look::kShown},
      {"", release(), "Fetching older mail", Look::kFadingOut},
      {"", wait(0.38), "", Look::kHidden},
      {"a message given with the pull", pull("Looking further back"), "Looking further back",
       Look::kFadingIn},
      {"may be taken down at once", release(), "Looking further back", Look::kFadingOut},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_NO_FATAL_FAILURE(step.act());
    ASSERT_NO_FATAL_FAILURE(expectShows(step.text, step.look));
  }
}

// Placed as the sidebar places it: pinned to its host's sides and bottom, as high as its text
// needs plus 56 points.
TEST(SyncStatusViewLayoutTest, TheLabelSits40BelowTheTopAnd16AboveTheBottomOverAGradient) {
  kui::testing::ScopedMainLoop loop;
  auto host = std::make_shared<kui::View>();
  host->setFrame(kui::Rect(0, 0, 176, 400));
  auto strip = std::make_shared<SyncStatusView>();
  strip->setTranslatesAutoresizingMaskIntoConstraints(false);
  host->addSubview(strip);
  KestrunView::addVisualConstraintViews(*host, "H:|[strip]|", {{"strip", strip.get()}});
  KestrunView::addVisualConstraintViews(*host, "V:[strip]|", {{"strip", strip.get()}});

  // 13-point text in the fixed measurer: 6.5 points a character, lines 16.25 high.
  struct Case {
    int32_t state;
    double labelHeight;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {status_bar_state::kSynced, 17, {R"(text "Kestrun in sync" at (39.25, 0, 97.5, 16.25))"}},
      {status_bar_state::kHavingTrouble,
       33,
       {R"(text "Having trouble connecting," at (3.5, 0, 169, 16.25))",
        R"(text " will keep trying..." at (23, 16.25, 130, 16.25))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    strip->showState(c.state, 0, 0, std::nullopt);
    host->layoutSubtreeIfNeeded();
    const double height = c.labelHeight + 56;
    EXPECT_EQ(strip->frame(), kui::Rect(0, 400 - height, 176, height));
    EXPECT_EQ(strip->statusLabel()->frame(), kui::Rect(0, 40, 176, c.labelHeight));
    std::vector<std::string> lines;
    for (const std::string& op : drawn(*strip->statusLabel())) {
      EXPECT_TRUE(op.ends_with("#9FA6A8FF")) << "medium grey: " << op;
      lines.push_back(op.substr(0, op.find(')') + 1));
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(drawn(*strip),
              std::vector<std::string>{"gradient rect(0, 0, 176, " + std::to_string(int(height)) +
                                       ") from (0, " + std::to_string(int(height)) +
                                       ") to (0, 0) stops 0 #FFFFFFFF 0.5 #FFFFFFFF 1 #FFFFFF00"});
  }
}

}  // namespace
}  // namespace kestrun
