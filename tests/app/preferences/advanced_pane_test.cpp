// The Advanced pane over the real bridge and core with the local sync server: what it shows with
// the core's defaults, the default mail application row against the desktop's handler, each click
// writing its preference and logging its setting, and the refresh a preference change brings.
#include "app/preferences/advanced_preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/preferences/preferences_window.h"
#include "pane_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::AdvancedPreferencesViewController;
using kestrun::KTPreferencesTableViewLabelCell;

// Each test builds its pane through open(), which keeps it in pane_. mailtoRow() reads pane_, so
// it needs an open() first. Server, services, log and main loop come from PaneTest.
class AdvancedPaneTest : public PaneTest {
 protected:
  void TearDown() override {
    // A test may already have torn its pane down and left pane_ set, as the mailto handler test
    // does, so tearDown() has to bear a second call.
    if (pane_) pane_->tearDown();
  }

  AdvancedPreferencesViewController& open() {
    // A further open() replaces pane_, so a reference from an earlier call must not be used after
    // it.
    pane_ = kestrun::PreferencePaneViewController::make<AdvancedPreferencesViewController>();
    return *pane_;
  }
  // Row 1 of the default mail application section.
  std::shared_ptr<KTPreferencesTableViewLabelCell> mailtoRow() {
    // The cast gives null when row 1 holds another kind of cell.
    return std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(
        pane_->defaultMailApplicationView()->tableView()->viewAtRow(1, true));
  }
  // Waits until the setters' changes have reached the server and their notices the pane.
  void settleClicks() {
    // The macro returns from this helper alone, so callers wrap settleClicks() in it too. The
    // drain comes second, to run what the settled updates have queued.
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    loop_->drain();
  }

  std::shared_ptr<AdvancedPreferencesViewController> pane_;
};

TEST_F(AdvancedPaneTest, TheDefaultsShowAndThePaneStacksFourSections) {
  AdvancedPreferencesViewController& pane = open();
  EXPECT_EQ(pane.notificationsView()->newMessagesCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(pane.notificationsView()->snoozedMessagesCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(pane.appBadgeCountView()->matrix()->selectedRow(), 0);
  EXPECT_EQ(pane.generalView()->markSwipeAsReadCheckbox()->state(), kui::kOnState);
  EXPECT_EQ(pane.generalView()->zeroInboxCheckbox()->state(), kui::kOnState);

  kestrun::PreferencesMainView box;
  box.setContentView(pane.view());
  // The total covers all four sections and their spacing, so a changed height in one of them shows
  // here even if its rows are not checked below.
  EXPECT_EQ(box.intrinsicContentSize(), (kui::Size{448, 832}));
  auto badgeTable = pane.appBadgeCountView()->tableView();
  EXPECT_EQ(badgeTable->rectOfRow(1).height(), 112);
  EXPECT_EQ(badgeTable->rectOfRow(2).height(), 96);
  // Rows 0 and 1 together take 144, so row 2 starts there.
  EXPECT_EQ(pane.generalView()->tableView()->rectOfRow(2).minY(), 144);
  EXPECT_EQ(pane.generalView()->tableView()->rectOfRow(2).height(), 96);
  auto titles = pane.appBadgeCountView()->matrix()->buttons();
  // Fatal, because titles[1] would read past the end of a shorter list.
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1]->attributedTitle()->text(), "Show \"1\" for new messages");
}

TEST_F(AdvancedPaneTest, TheMailtoRowFollowsTheDesktopsHandlerExactly) {
  // The case without a handler must stay first: the loop skips the setter for it, and a handler
  // set by an earlier case would still be in place.
  const struct {
    std::optional<std::string> handler;
    bool isDefault;
  } cases[] = {{std::nullopt, false},
               {kBundleIdentifier, true},
               {"COM.kestrun.bridge-test", false},
               {"org.other.mail", false}};
  for (const auto& c : cases) {
    if (c.handler) {
      ASSERT_EQ(services_->setDefaultHandlerForURLScheme("mailto", *c.handler), 0);
    }
    // A new pane for each case, since an open pane keeps its mailto row when the handler changes
    // elsewhere.
    open();
    auto row = mailtoRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label()->stringValue(), c.isDefault ? "Kestrun is your default email client"
                                                       : "Set Kestrun to be your default email client")
        << c.handler.value_or("none");
    EXPECT_EQ(row->controls().empty(), c.isDefault);
    // The next open() drops this pane, and the fixture's TearDown() reaches just the last one.
    pane_->tearDown();
  }
}

TEST_F(AdvancedPaneTest, TheButtonRegistersAndAFailureIsOnlyLogged) {
  // The status makes the registration fail, and the same 3 must appear in the logged error.
  services_->setHandlerRegistrationStatus(3);
  open();
  auto button = std::dynamic_pointer_cast<kui::Button>(mailtoRow()->control1());
  ASSERT_TRUE(button);
  button->performClick();
  EXPECT_EQ(services_->journal().back(), std::string("setDefaultHandler mailto ") + kBundleIdentifier);
  EXPECT_EQ(log_.messages(kui::LogLevel::kError),
            std::vector<std::string>{"LaunchServices url registration error 3"});
  // The button stays after a failure, so the user can try again.
  ASSERT_FALSE(mailtoRow()->controls().empty());

  services_->setHandlerRegistrationStatus(0);
  // The row is looked up anew, so the click and the checks use the cell the table holds now.
  std::dynamic_pointer_cast<kui::Button>(mailtoRow()->control1())->performClick();
  EXPECT_EQ(mailtoRow()->label()->stringValue(), "Kestrun is your default email client");
  // Still the one error from the failed attempt: the success adds none.
  EXPECT_EQ(log_.messages(kui::LogLevel::kError).size(), 1u);
}

TEST_F(AdvancedPaneTest, EachClickWritesItsPreferenceAndLogsIt) {
  AdvancedPreferencesViewController& pane = open();
  // The cases share one pane and run in order, so each starts from what the earlier ones stored.
  // The badge is sent as a number but logged as text: the third radio sends 3 and logs "0", the
  // second sends 2 and logs "1".
  const struct {
    const char* name;
    std::function<void()> click;
    Json::object sent;
    Json logged;
  } cases[] = {
      {"for new messages off",
       [&] { pane.notificationsView()->newMessagesCheckbox()->performClick(); },
       {{"notif_type", 1}},
       setting("notifications_new", false)},
      {"for snoozed messages off",
       [&] { pane.notificationsView()->snoozedMessagesCheckbox()->performClick(); },
       {{"reminder_push", false}},
       setting("notifications_snoozed", false)},
      {"no count badge",
       [&] { pane.appBadgeCountView()->matrix()->buttons()[2]->performClick(); },
       {{"badge_type", 3}},
       setting("badge_count", "0")},
      {"1 for new messages",
       [&] { pane.appBadgeCountView()->matrix()->buttons()[1]->performClick(); },
       {{"badge_type", 2}},
       setting("badge_count", "1")},
      {"swipes not read",
       [&] { pane.generalView()->markSwipeAsReadCheckbox()->performClick(); },
       {{"state_change_action", 2}},
       setting("preference_mark_archived_as_read", false)},
      {"no banner",
       [&] { pane.generalView()->zeroInboxCheckbox()->performClick(); },
       {{"should_show_help_me_get_to_zero", false}},
       setting("preference_show_help_me_get_to_zero", false)},
  };
  // The badge's choice is logged before the new badge type is stored.
  std::vector<int32_t> badgeTypesWhenLogged;
  // Reading the stored type inside the observer captures its value at the moment of logging, which
  // a check after the click could not tell.
  kestrun::PVEventLogger::setObserverForTesting([&](const std::string&, const Json::object& data) {
    const auto name = data.find("name");
    if (name != data.end() && name->second == Json("badge_count")) badgeTypesWhenLogged.push_back(kestrun::Api::getBadgeType());
  });
  // The observer refers to locals of this test, so it must be removed on every way out, a failed
  // ASSERT included. Declared after the vector, the guard is destroyed before it.
  struct Restore {
    ~Restore() { kestrun::PVEventLogger::setObserverForTesting(nullptr); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These starting points are taken before the click, so that what earlier cases sent and logged
    // does not count for this one.
    updatesBefore_ = received("PREFERENCE_UPDATE").size();
    const size_t eventsBefore = settingEvents().size();
    const int32_t badgeTypeBefore = kestrun::Api::getBadgeType();
    badgeTypesWhenLogged.clear();
    c.click();
    ASSERT_NO_FATAL_FAILURE(settleClicks());
    EXPECT_EQ(sentPreferences(), c.sent);
    const std::vector<Json> events = settingEvents();
    // Exactly one new event for each click; being fatal, it also keeps back() off an empty list.
    ASSERT_EQ(events.size(), eventsBefore + 1);
    EXPECT_EQ(events.back(), c.logged);
    if (c.logged["name"] == Json("badge_count")) {
      // For "1 for new messages" the observer must have seen 3, left by the case before, and not
      // the new 2. The one-element vector also rules out a second badge event.
      EXPECT_EQ(badgeTypesWhenLogged, std::vector<int32_t>{badgeTypeBefore}) << "logged before it is stored";
    }
  }
  // The pane heard its own writes and shows them.
  EXPECT_EQ(pane.notificationsView()->newMessagesCheckbox()->state(), kui::kOffState);
  // The last badge click was on the second radio: row 1, stored as type 2.
  EXPECT_EQ(pane.appBadgeCountView()->matrix()->selectedRow(), 1);
  EXPECT_FALSE(kestrun::Api::pushEnabledForNewMessages());
  EXPECT_EQ(kestrun::Api::getBadgeType(), 2);
}

TEST_F(AdvancedPaneTest, APreferenceChangeRefreshesTheControlsButNotTheMailtoRow) {
  AdvancedPreferencesViewController& pane = open();
  const auto mailto = mailtoRow();
  ASSERT_FALSE(mailto->controls().empty());
  // The handler changes behind the open pane, so a rebuilt row would lose its button.
  ASSERT_EQ(services_->setDefaultHandlerForURLScheme("mailto", kBundleIdentifier), 0);

  kestrun::Api::setBadgeType(4);  // no row of its own: the radios stay
  // This second change serves as a marker: once its check box turns off, a refresh has run, and
  // the unchanged radios below mean something.
  kestrun::Api::setShowHelpMeGetToZeroBanner(false);
  ASSERT_NO_FATAL_FAILURE(settleClicks());
  ASSERT_TRUE(
      drain_until([&] { return pane.generalView()->zeroInboxCheckbox()->state() == kui::kOffState; }));
  EXPECT_EQ(pane.appBadgeCountView()->matrix()->selectedRow(), 0);
  // Compares pointers: the very same cell, not an equal new one.
  EXPECT_EQ(mailtoRow(), mailto);
  EXPECT_FALSE(mailtoRow()->controls().empty());

  // Type 3 does have a row, so the radios that stayed at row 0 for type 4 now move to row 2.
  ASSERT_NO_FATAL_FAILURE(
      changeOnAnotherDevice(Json::object{{"reminder_push", false}, {"badge_type", 3}}, [&] {
        return pane.notificationsView()->snoozedMessagesCheckbox()->state() == kui::kOffState &&
               pane.appBadgeCountView()->matrix()->selectedRow() == 2;
      }));
  // Neither the direct setters nor the other device's change is a click in the pane, so no setting
  // is logged.
  EXPECT_TRUE(settingEvents().empty());
}

}  // namespace
}  // namespace kestrun_test
