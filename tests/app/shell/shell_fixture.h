// The application delegate over the real core and the local sync server (BridgeServerTest), the
// real event logger writing to a ledger in the test's folder, scripted alert answers and the
// bundle's resources as built. Every process-wide object of the shell (the loading state's
// one-time flag, the shared window controllers, the kept mailto link, the signed-in user) starts and ends fresh.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analytics/view_stack.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/integrity_checker.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/kt_html_printer.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/hv_session.h"
#include "app/shell/ks_app_state.h"
#include "app/shell/ks_startup_options.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "app/shell/welcome/welcome_window.h"
#include "app/shell/welcome_window_controller.h"
#include "support/event_log.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/handoff.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tests/tools/sync_server/sample_device.h"
#include "ui/kit/application.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/scripted_answers.h"

namespace shell_test {

inline constexpr char kIdentifier[] = "com.kestrun.shell-test";
inline constexpr char kVersion[] = "2100";

class RecordingUpdater : public kestrun::KSUpdater {
 public:
  void checkForUpdatesInBackground() override { calls.push_back("background check"); }
  double updateCheckInterval() const override { return interval; }
  void resetUpdateCycle() override { calls.push_back("reset cycle"); }
  void checkForUpdates() override { calls.push_back("check"); }

  double interval = 86400;
  std::vector<std::string> calls;
};

class RecordingCrashReporter : public kestrun::KSCrashReporter {
 public:
  void startWithAPIKey(const std::string& key) override { keys.push_back(key); }
  std::vector<std::string> keys;
};

// The messages logged once the shell's loggers are installed.
class LogRecorder : public kui::LogSink {
 public:
  void write(const kui::LogRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
  }
  std::vector<std::string> messages(kui::LogLevel level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const kui::LogRecord& record : records_) {
      if (record.level == level) found.push_back(record.message);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<kui::LogRecord> records_;  // guarded by mutex_
};

class TestUser : public kestrun::HarnvikUser {
 public:
  explicit TestUser(std::string id) : id_(std::move(id)) {}
  std::string userId() const override { return id_; }
  std::string token() const override { return "tok-" + id_; }
  std::string tokenSecret() const override { return "sec-" + id_; }

 private:
  std::string id_;
};

// A state whose leave hook counts.
class CountingState : public kestrun::KSAppState {
 public:
  using KSAppState::KSAppState;
  const char* className() const override { return "CountingState"; }
  void willLeaveStateTo(const std::shared_ptr<KSAppState>&) override { ++leaves; }
  int leaves = 0;
};

// The main window's life as it shows: "launch" when a main window never seen before becomes key,
// "show" when one seen before becomes key again, "tearDown" when one closes.
class MainWindowRecorder {
 public:
  MainWindowRecorder() {
    kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
    center.addObserver(
        this, kui::kWindowDidBecomeKeyNotification, nullptr, [this](const kui::Notification& n) {
          auto controller = kestrun::MainWindowController::createdMainWindowController();
          if (!controller || n.object != controller->mainWindow().get()) return;
          const bool seen =
              std::find(windows_.begin(), windows_.end(), controller->mainWindow()) != windows_.end();
          if (!seen) windows_.push_back(controller->mainWindow());
          events_.push_back(seen ? "show" : "launch");
        });
    center.addObserver(this, kui::kWindowWillCloseNotification, nullptr, [this](const kui::Notification& n) {
      for (const auto& window : windows_) {
        if (n.object == window.get()) events_.push_back("tearDown");
      }
    });
  }
  ~MainWindowRecorder() { kui::NotificationCenter::defaultCenter().removeObserver(this); }
  MainWindowRecorder(const MainWindowRecorder&) = delete;
  MainWindowRecorder& operator=(const MainWindowRecorder&) = delete;

  const std::vector<std::string>& events() const { return events_; }

 private:
  std::vector<std::shared_ptr<kestrun::MainWindow>> windows_;  // held, so that an address stays theirs
  std::vector<std::string> events_;
};

class ShellTest : public kestrun_test::BridgeServerTest {
 protected:
  ShellTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kIdentifier, "2.10", kVersion, KESTRUN_BUNDLE_RESOURCES}));
    resetShell();
  }
  ~ShellTest() override {
    // The main window's panes stop their core listeners while the core is still there.
    if (auto main = kestrun::MainWindowController::createdMainWindowController()) main->tearDown();
    delegate_.reset();
    kestrun::KSUser::setDelegate({});
    harnvik::HVSession::setSharedSession(nullptr);
    harnvik::HVEnvironment::setCurrent(nullptr);
    kestrun::OAuthSettings::setCurrent(nullptr);
    kestrun::LibKestrun::setReauthorizationHandler(nullptr);
    kestrun::Api::shutDown();
    resetShell();
  }

  static void resetShell() { kestrun_test::resetShellSingletons(); }

  std::string caches() const { return dir_.file("caches") + "/" + kIdentifier; }

  kestrun::ShellEnvironment shellEnvironment() {
    kestrun::ShellEnvironment environment;
    environment.core = this->environment();
    environment.harnvik = std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{"127.0.0.1:1", "127.0.0.1:1", "1", "testkey", "testsecret", "Kestrun Mail"});
    environment.oauth = std::make_shared<const kestrun::OAuthSettings>(
        kestrun::OAuthSettings::localProvider(server_->resource_port()));
    environment.resetVersionsBefore = resetVersionsBefore_;
    environment.urlForLatestBuild = "https://kestrun.test/latest";
    environment.crashReportingKey = std::string(40, 'a');
    environment.updater = updater_;
    environment.crashReporter = crashReporter_;
    environment.terminate = [this] { ++terminations_; };
    environment.additionalLogSink = logged_;
    return environment;
  }

  // A new delegate; nothing launched yet.
  kestrun::AppDelegate& makeDelegate() {
    delegate_ = kestrun::AppDelegate::create(shellEnvironment());
    return *delegate_;
  }

  // A new delegate, launched.
  kestrun::AppDelegate& launch() {
    makeDelegate();
    delegate_->applicationWillFinishLaunching();
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  std::string stateName() const {
    return delegate_ && delegate_->appState() ? delegate_->appState()->className() : "none";
  }

  // Before launch, as a previous run left it: this device registered for `userID` at the server,
  // with the sample account when asked, and `savedUserID` saved as the signed-in user.
  void previousRun(const std::string& userID, bool withAccount, const std::string& savedUserID) {
    ASSERT_EQ(kestrun::LibKestrun::setup(environment()), std::nullopt);
    kestrun_test::Handoff<std::string> registered;
    kestrun::LibKestrun::registerDeviceWithUser(
        TestUser(userID), [&](const std::string& id) { registered.set(id); },
        [&](kestrun::KSUserActionErrorType) { registered.set("failed"); });
    ASSERT_EQ(registered.wait(), std::optional<std::string>(userID));
    if (withAccount) {
      kestrun::Api::connect();
      ASSERT_TRUE(kestrun_test::wait_until([] { return kestrun::Api::isConnected(); }));
      const size_t snapshots = server_->received("ACCOUNT_SNAPSHOT").size();
      auto added = std::make_shared<kestrun_test::Handoff<std::string>>();
      kestrun::Api::addEmailAccountForEmail(
          sample().address, sample().access_code, 1, [added](const std::string& id) { added->set(id); },
          [added](kestrun::KSAccountActionErrorType) { added->set("failed"); });
      const std::optional<std::string> id = added->wait();
      ASSERT_TRUE(id && *id != "failed");
      ASSERT_TRUE(kestrun::Api::hasAccounts());
      // The new account's first snapshot request is served before this run ends: a failure a test
      // sets up for the next run's request must not go to this one's, still on its way.
      ASSERT_TRUE(kestrun_test::wait_until(
          [&] { return server_->received("ACCOUNT_SNAPSHOT").size() > snapshots; }));
    }
    kestrun::Api::shutDown();
    ASSERT_TRUE(kestrun::HarnvikCredentialStore::saveCredentials({savedUserID, "tok", "sec", "Maya Lind"}));
  }

  // Launched, then in the inbox state while signed out: the device holds mail but no maker account.
  void launchSignedOutIntoInbox() {
    launch();
    ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
    delegate_->appStateChanged(kestrun::setUpState<kestrun::KSAppStateInbox>(delegate_));
    ASSERT_EQ(stateName(), "KSAppStateInbox");
  }

  // Launched into the inbox state: signed in as "1001", linked, the sample account added.
  void launchIntoInbox() {
    previousRun("1001", true, "1001");
    const size_t authentications = server_->received("USER_AUTH_DEVICE").size();
    launch();
    ASSERT_EQ(stateName(), "KSAppStateInbox");
    // Authenticated, so that the server's notifications to the user reach this device.
    ASSERT_TRUE(kestrun_test::wait_until(
        [&] { return server_->received("USER_AUTH_DEVICE").size() > authentications; }));
  }

  // Once the inbox list shows at least `rows` conversations of the synced sample mailbox, laid out
  // in the main window: its query starts kSetupQueryDelay after the list is made, and the first
  // sync may still be filling the store.
  void awaitInboxRows(size_t rows) {
    loop_->advance(kui::seconds(kestrun::InboxViewController::kSetupQueryDelay));
    ASSERT_TRUE(drain_until([rows] {
      auto list = kestrun::InboxViewController::createdInboxViewController();
      return list && list->lastRowNumber() >= static_cast<int64_t>(rows);
    }));
    // Laid out as for the window's first frame, so that the rows in sight have views.
    if (auto main = kestrun::MainWindowController::createdMainWindowController(); main && main->window())
      main->window()->contentView()->layoutSubtreeIfNeeded();
  }
  // The items of the inbox list's rows, top to bottom.
  static std::vector<kestrun::Item> inboxRowItems() {
    std::vector<kestrun::Item> items;
    auto list = kestrun::InboxViewController::createdInboxViewController();
    if (!list) return items;
    for (int64_t row = list->firstRowNumber(); row <= list->lastRowNumber(); ++row) {
      if (std::optional<kestrun::Item> item = list->itemAtRow(row)) items.push_back(*item);
    }
    return items;
  }

  // The rows whose views play a triage, top to bottom, as "<gesture state> <item id>".
  static std::vector<std::string> triagedRows() {
    std::vector<std::string> rows;
    kestrun::InboxViewController& list = *kestrun::InboxViewController::inboxViewController();
    for (int64_t row = list.firstRowNumber(); row <= list.lastRowNumber(); ++row) {
      std::shared_ptr<kestrun::ItemCellView> view = list.itemViewAtRow(row);
      if (view && view->currentGestureState() != kestrun::GestureState::None)
        rows.push_back(std::to_string(static_cast<int32_t>(view->currentGestureState())) + " " +
                       view->displayedItemID());
    }
    return rows;
  }
  // Every row view back at rest, at once.
  static void restRows() {
    kestrun::InboxViewController& list = *kestrun::InboxViewController::inboxViewController();
    for (int64_t row = list.firstRowNumber(); row <= list.lastRowNumber(); ++row) {
      if (std::shared_ptr<kestrun::ItemCellView> view = list.itemViewAtRow(row))
        view->resetGestureProgressWithAnimation(false);
    }
  }

  // How often the shell logged `message` at the information level.
  size_t infoLogged(const std::string& message) const {
    const std::vector<std::string> messages = logged_->messages(kui::LogLevel::kInfo);
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
  }
  // The link or registration requests the shell sent.
  size_t linkRequests() const { return infoLogged("Linking"); }
  // The link answers that came after their state had been replaced.
  size_t droppedLinkAnswers() const { return infoLogged("Link answer dropped: the link state was replaced"); }

  // Another device of the signed-in user holding the sample account, connected to the server.
  // (The server pushes what it changes to every device of the user, this one included.)
  std::unique_ptr<sync_server_test::SyncClient> otherDevice() {
    sync_server_test::trust_authority(server_->authority_pem());
    auto device = std::make_unique<sync_server_test::SyncClient>(server_->port());
    EXPECT_TRUE(device->wait_connected());
    const jsonette::Json reply = device->request(
        "USER_NEW_DEVICE",
        jsonette::Json::object{{"harnvik_credentials", jsonette::Json::object{{"uid", "1001"}}},
                               {"name", "second mac"},
                               {"type", "macos"},
                               {"vendor_id", "V2"}});
    EXPECT_TRUE(reply["result"].is_object()) << reply.dump();
    device->authenticate(reply["result"]);
    device->request("ACCOUNT_ASSOCIATE", jsonette::Json::object{{"account_id", sample().account_id}});
    return device;
  }

  static const sync_server::SampleAccount& sample() {
    return sync_server_test::sample_account("acct-example-com");
  }

  // The "state" of each "state_change" event, in order.
  std::vector<std::string> stateChanges() { return eventValues("state_change", "state"); }
  // The data of each `type` event, in order.
  std::vector<jsonette::Json> eventData(const std::string& type) {
    std::vector<jsonette::Json> found;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"].string_value() == type) found.push_back(event["extra_data"]);
    }
    return found;
  }
  // `key` of the data of each `type` event, in order.
  std::vector<std::string> eventValues(const std::string& type, const std::string& key) {
    std::vector<std::string> found;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"].string_value() == type)
        found.push_back(event["extra_data"][key].string_value());
    }
    return found;
  }

  // The step the welcome window shows: "welcome", "sign in" (the maker account's sign-in or
  // two-factor step), "pick provider", "add account", "account details", or "" when no welcome
  // window shows.
  static std::string welcomeStep() {
    auto welcome = kestrun::WelcomeWindowController::createdWelcomeWindowController();
    if (!welcome || !welcome->welcomeWindow()->isVisible()) return "";
    const std::shared_ptr<kui::View>& shown = welcome->welcomeWindow()->contentView();
    if (!shown) return "";
    if (shown == welcome->welcomeView()) return "welcome";
    if (shown == welcome->pickProviderView()) return "pick provider";
    if (shown == welcome->editAccountDetailsView()) return "account details";
    if (welcome->harnvikAuthViewController() && shown == welcome->harnvikAuthViewController()->view())
      return "sign in";
    if (welcome->addAccountViewController() && shown == welcome->addAccountViewController()->view())
      return "add account";
    return "unknown";
  }
  const std::vector<std::string>& mainWindowEvents() const { return mainWindow_.events(); }
  // Each open compose window's recipients and subject as a mailto link, sorted; "mailto:" for an
  // empty one.
  static std::vector<std::string> composedURLs() {
    std::vector<std::string> urls;
    if (auto compose = kestrun::ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : compose->windows()) urls.push_back(linkOf(*window->composeView()));
    }
    std::sort(urls.begin(), urls.end());
    return urls;
  }
  static std::string linkOf(const kestrun::ComposeView& view) {
    const auto joined = [](const std::vector<std::string>& addresses) -> std::optional<std::string> {
      if (addresses.empty()) return std::nullopt;
      std::string text;
      for (const std::string& address : addresses) text += (text.empty() ? "" : ",") + address;
      return text;
    };
    kestrun::EmailTemplate filled;
    filled.setTo(joined(view.toField()->emails()));
    filled.setCc(joined(view.ccField()->emails()));
    filled.setBcc(joined(view.bccField()->emails()));
    const std::string subject = view.subjectField()->stringValue();
    if (!subject.empty()) filled.setSubject(subject);
    return filled.generateMailtoLink();
  }

  kestrun_test::ScopedEventLog events_{dir_.file("ledger")};
  kui::testing::ScriptedAnswers answers_;
  MainWindowRecorder mainWindow_;
  std::shared_ptr<RecordingUpdater> updater_ = std::make_shared<RecordingUpdater>();
  std::shared_ptr<RecordingCrashReporter> crashReporter_ = std::make_shared<RecordingCrashReporter>();
  std::shared_ptr<LogRecorder> logged_ = std::make_shared<LogRecorder>();
  std::optional<std::string> resetVersionsBefore_;
  int terminations_ = 0;
  std::shared_ptr<kestrun::AppDelegate> delegate_;
};

// Launched into the inbox state on a 1440 by 900 screen with the sample mailbox synced; the inbox
// list shows the store's inbox conversations from its own query, with none selected.
class MainWindowTest : public ShellTest {
 protected:
  static constexpr kui::Rect kScreen{0, 0, 1440, 900};
  static constexpr kui::Rect kVisible{0, 25, 1440, 875};
  static constexpr size_t kRowsUsed = 4;

  void SetUp() override {
    // In the background the conversation view marks nothing read, so no live change of the list
    // re-shows a conversation while a test counts what was shown.
    kui::Application::shared().setActive(false);
    services_->setScreens({kui::Screen{kScreen, kVisible}});
    ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
    // Every row a test uses (id(0) to id(kRowsUsed - 1)) is there.
    ASSERT_NO_FATAL_FAILURE(awaitInboxRows(kRowsUsed));
    // The first sync has filled the list: no batch of it comes later.
    ASSERT_TRUE(drain_until([&] {
      return list().handler()->count() == kestrun::Api::getLatestNumberOfItemsInInbox(1000).size();
    }));
    items_ = inboxRowItems();
    ASSERT_GE(items_.size(), kRowsUsed);
    // The first results selected the top row; each test starts from none, its handler run.
    list().unselectAll();
    list().selectionDidChange();
    loop_->advance(kui::seconds(kestrun::MainWindowController::kSelectionHandlerDelay));
    list().getAndResetNavigatedBy();
    ASSERT_EQ(list().numberOfRowsSelected(), 0u);
  }

  ~MainWindowTest() override { kui::Application::shared().setActive(true); }

  kestrun::MainWindowController& controller() const {
    return *kestrun::MainWindowController::createdMainWindowController();
  }
  kestrun::InboxViewController& list() const { return *controller().inboxViewController(); }
  kestrun::EmailThreadViewController& conversation() const {
    return *kestrun::EmailThreadViewController::instance();
  }
  std::string id(size_t row) const { return items_.at(row).itemID(); }
  // The items the conversation view was asked to show, in order, from its log lines.
  std::vector<std::string> shownItems() const {
    static constexpr std::string_view kPrefix = "Displaying item ";
    std::vector<std::string> ids;
    for (const std::string& message : logged_->messages(kui::LogLevel::kInfo)) {
      if (message.starts_with(kPrefix)) ids.push_back(message.substr(kPrefix.size()));
    }
    return ids;
  }

  // Selects the rows of the ids, as the user does, without running the delayed handler.
  void select(const std::vector<std::string>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) list().selectRowWithItemID(ids[i], i > 0);
    list().selectionDidChange();
  }
  // Lets the rows' triage slides (0.27 s) end, which runs the inbox's data calls, then what is due
  // on the main queue: the bridge's finished blocks.
  void runMainQueue() {
    loop_->advance(std::chrono::milliseconds(300));
    loop_->drain();
  }
  // Whether the store shows the item in `state` (the core applies changes on its own thread).
  static bool becomes(const std::string& itemID, kestrun::ItemState state) {
    return kestrun_test::wait_until([&] {
      std::optional<kestrun::Item> item = kestrun::Api::itemWithID(itemID);
      return item && item->state() == state;
    });
  }
  static bool becomes(const std::string& itemID, int32_t state) {
    return becomes(itemID, static_cast<kestrun::ItemState>(state));
  }
  // Queues a change behind every bridge call made so far and waits for its finished block: the
  // store then shows every earlier call, a stray one included.
  void roundTrip() {
    kestrun_test::FinishedRecorder behind;
    kestrun::Api::readEmailWithID("no-such-email", behind.block());
    ASSERT_TRUE(drain_until([&] { return behind.calls() > 0; }));
  }
  // The changes that wait for the server's answer.
  static int unansweredChanges() {
    return kestrun_test::BridgeProbe::core().number_of_unacknowledged_changes();
  }
  // Waits until no more changes wait for the server's answer than `before` (read before making
  // them) and the answers are applied: no late answer stores an earlier state of an item again.
  // Relative, since a change of the shell's own may wait longer.
  void awaitServerAnswers(int before) {
    ASSERT_TRUE(kestrun_test::wait_until([before] { return unansweredChanges() <= before; }));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
  }
  static int32_t stateOf(const std::string& itemID) {
    std::optional<kestrun::Item> item = kestrun::Api::itemWithID(itemID);
    return item ? kestrun::toInt(item->state()) : -1;
  }
  // Whether the inbox's row of the item has a view that shows (or, with `shown` false, no longer
  // shows) a pending suggestion; false while the row has no view, so that neither wait passes on a
  // row not shown. The row's view, not its item: the list reads a row's item from the store, which
  // shows a change before the list has had the live update that redraws the row and presents the
  // selection again.
  bool rowShowsSuggestion(const std::string& itemID, bool shown = true) const {
    std::shared_ptr<kestrun::ItemCellView> view = list().itemRowViewWithID(itemID, true);
    return view && view->displayedItemID() == itemID && view->inAutoSwipeState() == shown;
  }

  std::vector<kestrun::Item> items_;
};

}  // namespace shell_test
