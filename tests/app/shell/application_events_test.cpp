// What reaches the delegate from outside: mailto links, activation and deactivation, quit and the
// update timer.
#include <filesystem>

#include "app/conversation/thread_banner_view.h"
#include "shell_fixture.h"
#include "tests/core/api/api_store_rows.h"

namespace shell_test {
namespace {

using kestrun::Api;

// Calls the delegate's hooks directly, in the order the platform would, and reads the effects from
// what the fixture records: composed links, logged events, main window events and the updater's
// calls. A plain launch stops at signing in, while launchIntoInbox, or previousRun before the
// launch, leads to the inbox; links, purging and quitting depend on which of the two holds. The
// two links differ in every field, so a test can tell which one was opened.
constexpr char kFirst[] = "mailto:anna@example.com?subject=First";
constexpr char kSecond[] = "mailto:ben@example.com,cleo@example.com?cc=dan@example.com&subject=Hi%20there";

TEST_F(ShellTest, LinksBeforeTheMainWindowOpenOneComposeWindowForTheLast) {
  previousRun("1001", true, "1001");
  makeDelegate();
  // Before launch and while signing in the links are kept; the later one wins.
  delegate_->handleGetURLEvent(kFirst);
  delegate_->applicationWillFinishLaunching();
  EXPECT_EQ(kestrun::ThreadBannerView::helpAddress(), delegate_->environment().webSite + "/help/")
      << "the page a banner of another user's rule opens";
  delegate_->handleGetURLEvent(kSecond);
  EXPECT_TRUE(composedURLs().empty());
  delegate_->applicationDidFinishLaunching();
  ASSERT_EQ(stateName(), "KSAppStateInbox");
  // One window only: the first link was replaced, not queued behind the second.
  EXPECT_EQ(composedURLs(), std::vector<std::string>{kSecond});
  const kestrun::ComposeView& filled =
      *kestrun::ComposeWindowsController::createdComposeWindowsController()->windows()[0]->composeView();
  // The comma separates two recipients, and %20 in the subject is decoded to a space.
  EXPECT_EQ(filled.toField()->emails(), (std::vector<std::string>{"ben@example.com", "cleo@example.com"}));
  EXPECT_EQ(filled.ccField()->emails(), std::vector<std::string>{"dan@example.com"});
  EXPECT_EQ(filled.subjectField()->stringValue(), "Hi there");

  // In the inbox a link opens at once and is not kept.
  delegate_->handleGetURLEvent(kFirst);
  // The list has the newest window first, so the link opened last stands in front.
  EXPECT_EQ(composedURLs(), (std::vector<std::string>{kFirst, kSecond}));
  // Had the opened link also been stored, it could open a second time later.
  EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(), std::nullopt);

  // A link that is not a mailto link opens an empty compose window.
  delegate_->handleGetURLEvent("MAILTO:anna@example.com");
  EXPECT_EQ(composedURLs(), (std::vector<std::string>{"mailto:", kFirst, kSecond}));
  // Still a single launch: opening links does not launch the main window again.
  EXPECT_EQ(mainWindowEvents(), std::vector<std::string>{"launch"});
}

TEST_F(ShellTest, ALinkWhileSigningInWaitsForTheMainWindow) {
  launch();
  delegate_->handleGetURLEvent(kFirst);
  EXPECT_TRUE(composedURLs().empty());
  EXPECT_EQ(kestrun::KSStartupOptions::consumeMailtoURL(), std::optional<std::string>(kFirst));
}

TEST_F(ShellTest, ActivationBeforeLaunchFinishedChangesNothing) {
  makeDelegate();
  // No core exists yet: a call through to it would throw.
  delegate_->applicationDidBecomeActive();
  delegate_->applicationDidResignActive();
  EXPECT_FALSE(kestrun::PVEventLogger::isActive());
  EXPECT_TRUE(events_.events().empty());

  launch();
  delegate_->applicationDidResignActive();
  EXPECT_FALSE(kestrun::PVEventLogger::isActive());
  delegate_->applicationDidBecomeActive();
  // One event from the launch and one from this activation; resigning in between adds none.
  EXPECT_EQ(eventValues("user_launched_app", "event_type").size(), 2u);

  // Opening clears the badge for badge type 2 only.
  for (int32_t type : {1, 2}) {
    Api::setBadgeType(type);
    // Set anew for each type, so a label that stays "3" and one that is cleared can be told apart.
    services_->setBadgeLabel("3");
    delegate_->applicationDidBecomeActive();
    EXPECT_EQ(services_->badgeLabel(), type == 2 ? std::nullopt : std::optional<std::string>("3")) << type;
  }
}

TEST_F(ShellTest, QuittingInSearchResultsKeepsWhatTheyShow) {
  launchIntoInbox();
  EXPECT_TRUE(delegate_->canPurgeData());
  kestrun::InboxViewController::inboxViewController()->refreshInboxWithType(kestrun::ItemContext::Search, "");
  EXPECT_FALSE(delegate_->canPurgeData());
  // The answer follows what the inbox shows now: leaving the search results allows purging again.
  kestrun::InboxViewController::inboxViewController()->refreshInboxWithType(kestrun::ItemContext::Archive, "");
  EXPECT_TRUE(delegate_->canPurgeData());
  kestrun::InboxViewController::inboxViewController()->refreshInboxWithType(kestrun::ItemContext::Search, "");

  // Search results hold back the purge, not the quit: the delegate still agrees to terminate.
  EXPECT_TRUE(delegate_->applicationShouldTerminate());
  EXPECT_FALSE(kestrun_test::BridgeProbe::isInstalled()) << "the core is shut down";
}

TEST_F(ShellTest, QuittingPurgesTheStoreUnlessSearchResultsShow) {
  // The place is cast to an ItemContext below; kept says whether the search-only conversation
  // should outlast the quit made there.
  struct Case {
    int32_t place;
    bool kept;
  };
  for (const Case& c : {Case{9, true}, Case{3, false}}) {
    SCOPED_TRACE(c.place);
    launchIntoInbox();
    // A conversation known only from a search: what quitting's purge removes.
    kestrun_test::Item searchOnly =
        kestrun_test::conversation("search-only", kestrun_test::ItemState::Archive, 100);
    searchOnly.set_MASTERREV(100);
    kestrun_test::store_rows({searchOnly});
    kestrun::InboxViewController::inboxViewController()->refreshInboxWithType(
        static_cast<kestrun::ItemContext>(c.place), "");
    EXPECT_TRUE(delegate_->applicationShouldTerminate());

    // The store as the quit left it, read by the next process.
    delegate_.reset();
    resetShell();
    ASSERT_EQ(kestrun::LibKestrun::setup(environment()), std::nullopt);
    bool found = false;
    kestrun_test::change_store(
        [&](DBContext& context) { found = context.fetchItem("search-only") != nullptr; });
    EXPECT_EQ(found, c.kept);
    Api::shutDown();
    // Removed only after the core has shut down, so the next case starts without this one's store.
    std::filesystem::remove_all(caches());
  }
}

TEST_F(ShellTest, OutsideTheInboxDataMayAlwaysBePurged) {
  launch();
  // The same search that blocks purging in the inbox has no effect here, because the launch
  // stopped at signing in.
  kestrun::InboxViewController::inboxViewController()->refreshInboxWithType(kestrun::ItemContext::Search, "");
  EXPECT_TRUE(delegate_->canPurgeData());
}

TEST_F(ShellTest, TheUpdateTimerRepeatsAtLeastHourly) {
  for (double interval : {1800.0, 86400.0}) {
    SCOPED_TRACE(interval);
    updater_->interval = interval;
    // Cleared before the launch, whose own "reset cycle" is the first one counted.
    updater_->calls.clear();
    launch();
    // 1800 is raised to 3600, while 86400 stays as it is.
    const double expected = std::max(interval, 3600.0);
    EXPECT_EQ(delegate_->updateTimerInterval(), std::optional<double>(expected));
    // One second short of the interval, 3599 for the first case, the timer must not have fired;
    // the next second brings the second call.
    loop_->advance(kui::seconds(expected - 1));
    EXPECT_EQ(std::count(updater_->calls.begin(), updater_->calls.end(), "reset cycle"), 1);
    loop_->advance(kui::seconds(1));
    EXPECT_EQ(std::count(updater_->calls.begin(), updater_->calls.end(), "reset cycle"), 2);
    // Another full interval gives the third call, which shows that the timer repeats and does not
    // fire just once.
    loop_->advance(kui::seconds(expected));
    EXPECT_EQ(std::count(updater_->calls.begin(), updater_->calls.end(), "reset cycle"), 3);
    // Each pass needs a new delegate and core, since the timer is started by the launch with the
    // interval set before it.
    delegate_.reset();
    kestrun::Api::shutDown();
    resetShell();
  }
}

}  // namespace
}  // namespace shell_test
